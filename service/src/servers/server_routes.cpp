// Servers themselves: list, create, read, rename, vanity code, delete, leave,
// the own mention preference, commands and read states.

#include <algorithm>
#include <array>
#include <cctype>

#include "messages/notifications.hpp"
#include "rest/ids.hpp"
#include "servers/preference_store.hpp"
#include "servers/route_support.hpp"
#include "servers/server_setup.hpp"
#include "servers/structure_store.hpp"

namespace murvane::service::servers::routes {

namespace {

// Inclusive bounds on the code after trimming, so codes of 3 and of 32 characters both pass.
constexpr std::size_t kVanityMin = 3;
constexpr std::size_t kVanityMax = 32;

// Codes that would read as the service's own pages or staff.
constexpr std::array<std::string_view, 16> kReservedVanityCodes{
    "admin", "administrator", "api",     "app",   "download", "downloads", "everyone", "here",
    "help",  "invite",        "invites", "login", "murvane",  "settings",  "support",  "www"};

// A missing name or an empty one fails with server_name_required; the length limit is left to the
// TextRule passed to body.text.
std::string server_name(const rest::JsonBody& body) {
  const auto name = body.text("name", rest::TextRule{.max_chars = kServerNameMax});
  if (!name || name->empty()) {
    fail(bhttp::status::bad_request, "moderation.server_name_required", "The server needs a name.");
  }
  return *name;
}

// The server record as this caller sees it, with their own permissions as currentUserPermissions.
json viewer_server(db::Database& db, const Viewer& viewer) {
  return server_json(db, viewer.server, viewer.permissions);
}

// A value that is not a string fails with the format error. A string is trimmed, checked and
// lower-cased one character at a time, then its length is checked, then it is compared with the
// reserved list.
std::string checked_vanity(const json& value) {
  if (!value.is_string()) {
    fail(bhttp::status::bad_request, "server.vanity_invalid_format",
         "Vanity code can only contain letters, numbers, dashes and underscores.");
  }
  std::string code(rest::trim(value.get_ref<const std::string&>()));
  for (char& c : code) {
    const auto u = static_cast<unsigned char>(c);
    // u >= 0x80 rejects any non-ASCII byte whatever isalnum says about it; 'My_Code' passes and
    // becomes 'my_code'.
    if (!(std::isalnum(u) || c == '-' || c == '_') || u >= 0x80) {
      fail(bhttp::status::bad_request, "server.vanity_invalid_format",
           "Vanity code can only contain letters, numbers, dashes and underscores.");
    }
    c = static_cast<char>(std::tolower(u));
  }
  // The length is measured after trimming, so surrounding spaces don't count toward it.
  if (code.size() < kVanityMin || code.size() > kVanityMax) {
    fail(bhttp::status::bad_request, "server.vanity_invalid_length",
         "Vanity code must be 3-32 characters.",
         {{"minLength", kVanityMin}, {"maxLength", kVanityMax}});
  }
  // The comparison happens after lower-casing, so 'Admin' is refused as well; the error's metadata
  // lists every reserved code.
  if (std::find(kReservedVanityCodes.begin(), kReservedVanityCodes.end(), code) !=
      kReservedVanityCodes.end()) {
    fail(bhttp::status::bad_request, "server.vanity_reserved", "This vanity code is reserved.",
         {{"reserved", kReservedVanityCodes}});
  }
  return code;
}

// A channel the user can see, wherever it is; 404 for anything else, so that
// hidden channels and channels of other servers look the same.
ChannelRow visible_channel(db::Database& db, std::string_view channel_id,
                           std::string_view user_id) {
  // The channel is found without knowing its server, then the caller's standing in that server. A
  // missing channel, a caller who is not a member and a caller without ViewChannel all get the
  // same 404.
  const auto channel = find_channel_anywhere(db, channel_id);
  std::optional<Viewer> viewer;
  if (channel) viewer = find_viewer(db, channel->server_id, user_id);
  if (!channel || !viewer || !has(channel_rights(db, *viewer, *channel), Flag::ViewChannel)) {
    not_found("servers.channel_not_found", "The channel was not found.");
  }
  return *channel;
}

}  // namespace

void add_server_core_routes(http::Router& router, ServerServices& s) {
  using enum bhttp::verb;

  // Uses read_db because the list spans servers; a server for which find_viewer returns nothing is
  // left out instead of failing the whole list.
  route(router, s, {.method = get, .path = "/api/servers"}, [](const ServerCall& call) {
    return ok(call.read_db([&](db::Database& db) {
      auto list = json::array();
      for (const auto& server : servers_of_user(db, call.user_id())) {
        if (auto viewer = find_viewer(db, server.id, call.user_id())) {
          list.push_back(viewer_server(db, *viewer));
        }
      }
      return list;
    }));
  });

  // The name is checked before the transaction, and the creator's Viewer is read in the same
  // transaction, so the reply carries their rights in the new server.
  route(router, s, {.method = post, .path = "/api/servers", .json_body = true},
        [](const ServerCall& call) {
          const auto name = server_name(call.body());
          json result;
          call.write_db([&](db::Database& db) {
            const auto server = create_server(db, call.user_id(), name);
            result = viewer_server(db, require_viewer(db, server.id, call.user_id()));
          });
          return created(result);
        });

  // No right is declared, so any caller whose standing open_server finds can read the server.
  route(router, s, {.method = get, .path = "/api/servers/{serverId}"}, [](const ServerCall& call) {
    return ok(call.read([&](ServerScope& in) { return viewer_server(in.db, in.viewer); }));
  });

  route(router, s,
        {.method = patch,
         .path = "/api/servers/{serverId}",
         .json_body = true,
         .right = Flag::ManageServerSettings},
        [](const ServerCall& call) {
          const auto result = call.write([&](ServerScope& in) {
            rename_server(in.db, in.server_id(), server_name(call.body()));
            // The Viewer is read again after the rename, because in.viewer still holds the server
            // row from before it.
            return viewer_server(in.db, require_viewer(in.db, in.server_id(), call.user_id()));
          });
          call.services().events->to_server(call.server_id(), "ServerUpdated",
                                            {{"serverId", call.server_id()}});
          return ok(result);
        });

  route(router, s,
        {.method = put,
         .path = "/api/servers/{serverId}/vanity",
         .json_body = true,
         .right = Flag::ManageServerSettings},
        [](const ServerCall& call) {
          const auto result = call.write([&](ServerScope& in) {
            const auto it = call.body().value().find("code");
            std::optional<std::string> code;
            // A missing or null code clears the vanity code; any other value must pass
            // checked_vanity.
            if (it != call.body().value().end() && !it->is_null()) code = checked_vanity(*it);
            // A taken code gives 409 before anything is written.
            if (code && vanity_code_taken(in.db, in.server_id(), *code)) {
              fail(bhttp::status::conflict, "server.vanity_taken",
                   "This vanity code is already taken.");
            }
            set_vanity_code(in.db, in.server_id(), code);
            return viewer_server(in.db, require_viewer(in.db, in.server_id(), call.user_id()));
          });
          call.services().events->to_server(call.server_id(), "ServerUpdated",
                                            {{"serverId", call.server_id()}});
          return ok(result);
        });

  route(router, s, {.method = delete_, .path = "/api/servers/{serverId}"},
        [](const ServerCall& call) {
          // Member ids are collected before delete_server removes the server. They are returned
          // out of the transaction so that each member is notified only after the delete has gone
          // through.
          const auto members = call.write([&](ServerScope& in) {
            require_owner(in.viewer);
            std::vector<std::string> ids;
            for (const auto& member : members_of(in.db, in.server_id())) {
              ids.push_back(member.user_id);
            }
            delete_server(in.db, in.server_id());
            return ids;
          });
          for (const auto& member : members) {
            call.services().events->to_user(member, "ServerRemoved",
                                            {{"serverId", call.server_id()}});
            call.services().events->drop_from_server(member, call.server_id());
          }
          return no_content(call);
        });

  route(router, s, {.method = delete_, .path = "/api/servers/{serverId}/membership"},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            if (in.viewer.is_owner()) {
              fail(bhttp::status::bad_request, "moderation.owner_cannot_leave",
                   "The owner cannot leave the server; delete it instead.");
            }
            remove_member(in.db, in.server_id(), call.user_id());
          });
          // After the commit the leaving user is told first and dropped from the server's events,
          // and only then do the remaining members hear about the change.
          auto& events = *call.services().events;
          events.to_user(call.user_id(), "ServerRemoved", {{"serverId", call.server_id()}});
          events.drop_from_server(call.user_id(), call.server_id());
          events.to_server(call.server_id(), "ServerMembersChanged",
                           {{"serverId", call.server_id()}});
          return no_content(call);
        });

  route(router, s,
        {.method = put, .path = "/api/servers/{serverId}/membership/mentions", .json_body = true},
        [](const ServerCall& call) {
          // An empty result fails as required; false is a valid setting, so the check tests the
          // optional and not the flag.
          const auto enabled = call.body().boolean("mentionsEnabled");
          if (!enabled) {
            rest::fail_validation("mentionsEnabled", "required", "mentionsEnabled is required.");
          }
          call.write([&](ServerScope& in) {
            set_mentions_enabled(in.db, in.server_id(), call.user_id(), *enabled);
          });
          call.services().events->to_server(call.server_id(), "ServerMembersChanged",
                                            {{"serverId", call.server_id()}});
          // The reply echoes the value just saved without reading it back.
          return ok({{"userId", call.user_id()}, {"mentionsEnabled", *enabled}});
        });

  route(router, s, {.method = get, .path = "/api/servers/{serverId}/commands"},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) { return commands_of(in.db, in.server_id()); }));
        });

  route(router, s, {.method = get, .path = "/api/servers/{serverId}/read-states"},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& channel : channels_of(in.db, in.server_id())) {
              // Only text channels the caller can view get a read state; every other channel is
              // skipped.
              if (channel.type != "text") continue;
              if (!has(channel_rights(in.db, in.viewer, channel), Flag::ViewChannel)) continue;
              list.push_back(messages::channel_read_state(in.db, channel, call.user_id()));
            }
            return list;
          }));
        });

  // This path has no serverId, so the route uses write_db and visible_channel instead of opening a
  // server.
  route(router, s,
        {.method = put, .path = "/api/channels/{channelId}/read-state", .json_body = true},
        [](const ServerCall& call) {
          const auto message_id = call.body().text("lastReadMessageId");
          if (message_id) require_uuid(*message_id, "lastReadMessageId");
          // The read time is taken once, before the transaction opens.
          const auto read_at = rest::now_iso();
          json state;
          call.write_db([&](db::Database& db) {
            // The state is read back after saving, in the same transaction, so the reply shows
            // what was stored.
            const auto channel = visible_channel(db, call.id("channelId"), call.user_id());
            save_read_state(db, channel.id, call.user_id(), message_id, read_at);
            state = messages::channel_read_state(db, channel, call.user_id());
          });
          return ok(state);
        });

  // The caller's own notification level and mute of a channel they can see.
  const auto channel_preference = [](const ServerCall& call, bool is_mute) {
    const auto& body = call.body();
    ChannelPreferenceChange change;
    // A mute request always sets set_mute; muted_until is filled only when mutedUntil is given and
    // parses.
    if (is_mute) {
      change.set_mute = true;
      if (const auto text = body.text("mutedUntil", rest::TextRule{.max_chars = 40})) {
        const auto until = parse_iso_time(*text);
        if (!until) {
          rest::fail_validation("mutedUntil", "format",
                                "mutedUntil must be an ISO 8601 time in UTC or null.");
        }
        // Re-formatted through rest::iso_time, so the stored text has one layout whatever form the
        // client sent.
        change.muted_until = rest::iso_time(*until);
      }
    } else {
      change.level = body.required_text("level", rest::TextRule{.max_chars = 20});
      static constexpr std::array<std::string_view, 4> kLevels{"Default", "AllMessages",
                                                               "MentionsOnly", "Nothing"};
      // Levels are matched exactly, case included, so 'default' is refused.
      if (std::find(kLevels.begin(), kLevels.end(), *change.level) == kLevels.end()) {
        rest::fail_validation("level", "value",
                              "level must be Default, AllMessages, MentionsOnly or Nothing.");
      }
    }
    json result;
    // The channel's visibility is checked in the same transaction as the change.
    call.write_db([&](db::Database& db) {
      const auto channel = visible_channel(db, call.id("channelId"), call.user_id());
      result = change_channel_preference(db, channel.id, call.user_id(), change);
    });
    return ok(result);
  };
  // Both routes share channel_preference; the flag decides whether the body is read as a mute or
  // as a level.
  route(router, s,
        {.method = put,
         .path = "/api/channels/{channelId}/notification-preference",
         .json_body = true},
        [channel_preference](const ServerCall& call) { return channel_preference(call, false); });
  route(router, s, {.method = put, .path = "/api/channels/{channelId}/mute", .json_body = true},
        [channel_preference](const ServerCall& call) { return channel_preference(call, true); });
}

}  // namespace murvane::service::servers::routes
