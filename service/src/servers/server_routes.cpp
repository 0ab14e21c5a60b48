// Servers themselves: list, create, read, rename, vanity code, delete, leave,
// the own mention preference, commands, read states and voice state.

#include <algorithm>
#include <array>
#include <cctype>

#include "messages/notifications.hpp"
#include "rest/ids.hpp"
#include "servers/route_support.hpp"
#include "servers/server_setup.hpp"

namespace murvane::service::servers::routes {

namespace {

constexpr std::size_t kVanityMin = 3;
constexpr std::size_t kVanityMax = 32;

// Codes that would read as the service's own pages or staff.
constexpr std::array<std::string_view, 16> kReservedVanityCodes{
    "admin", "administrator", "api",     "app",   "download", "downloads", "everyone", "here",
    "help",  "invite",        "invites", "login", "murvane",  "settings",  "support",  "www"};

std::string server_name(const rest::JsonBody& body) {
  const auto name = body.text("name", rest::TextRule{.max_chars = kServerNameMax});
  if (!name || name->empty()) {
    fail(bhttp::status::bad_request, "moderation.server_name_required", "The server needs a name.");
  }
  return *name;
}

json viewer_server(db::Database& db, const Viewer& viewer) {
  return server_json(db, viewer.server, viewer.permissions);
}

std::string checked_vanity(const json& value) {
  if (!value.is_string()) {
    fail(bhttp::status::bad_request, "server.vanity_invalid_format",
         "Vanity code can only contain letters, numbers, dashes and underscores.");
  }
  std::string code(rest::trim(value.get_ref<const std::string&>()));
  for (char& c : code) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '-' || c == '_') || u >= 0x80) {
      fail(bhttp::status::bad_request, "server.vanity_invalid_format",
           "Vanity code can only contain letters, numbers, dashes and underscores.");
    }
    c = static_cast<char>(std::tolower(u));
  }
  if (code.size() < kVanityMin || code.size() > kVanityMax) {
    fail(bhttp::status::bad_request, "server.vanity_invalid_length",
         "Vanity code must be 3-32 characters.",
         {{"minLength", kVanityMin}, {"maxLength", kVanityMax}});
  }
  if (std::find(kReservedVanityCodes.begin(), kReservedVanityCodes.end(), code) !=
      kReservedVanityCodes.end()) {
    fail(bhttp::status::bad_request, "server.vanity_reserved", "This vanity code is reserved.");
  }
  return code;
}

// A channel the user can see, wherever it is; 404 for anything else, so that
// hidden channels and channels of other servers look the same.
ChannelRow visible_channel(db::Database& db, std::string_view channel_id,
                           std::string_view user_id) {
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
  router.add(bhttp::verb::get, "/api/servers", [&s](const http::RequestContext& ctx) {
    const auto user_id = s.authenticate(ctx.request);
    return ok(s.db.with_connection([&](db::Database& db) {
      auto list = json::array();
      for (const auto& server : servers_of_user(db, user_id)) {
        if (auto viewer = find_viewer(db, server.id, user_id)) {
          list.push_back(viewer_server(db, *viewer));
        }
      }
      return list;
    }));
  });

  router.add(
      bhttp::verb::post, "/api/servers",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto body = rest::JsonBody::parse(ctx.request);
        const auto name = server_name(body);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto server = create_server(db, user_id, name);
          result = viewer_server(db, require_viewer(db, server.id, user_id));
        });
        return http::json_response(bhttp::status::created, result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::get, "/api/servers/{serverId}", [&s](const http::RequestContext& ctx) {
    const auto user_id = s.authenticate(ctx.request);
    const auto server_id = path_id(ctx, "serverId");
    return ok(s.db.with_connection([&](db::Database& db) {
      return viewer_server(db, require_viewer(db, server_id, user_id));
    }));
  });

  router.add(
      bhttp::verb::patch, "/api/servers/{serverId}",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::ManageServerSettings);
          const auto name = server_name(body);
          db.prepare("UPDATE servers SET name = ? WHERE id = ?")
              .bind(1, name)
              .bind(2, server_id)
              .run();
          result = viewer_server(db, require_viewer(db, server_id, user_id));
        });
        s.events->to_server(server_id, "ServerUpdated", {{"serverId", server_id}});
        return ok(result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/vanity",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::ManageServerSettings);
          const auto it = body.value().find("code");
          std::optional<std::string> code;
          if (it != body.value().end() && !it->is_null()) {
            code = checked_vanity(*it);
          }
          if (code) {
            auto owner = find_server_by_vanity(db, *code);
            auto invite = db.prepare("SELECT 1 FROM server_invites WHERE code = ?");
            invite.bind(1, *code);
            if ((owner && owner->id != server_id) || invite.step()) {
              fail(bhttp::status::conflict, "server.vanity_taken",
                   "This vanity code is already taken.");
            }
          }
          auto update = db.prepare("UPDATE servers SET vanity_code = ? WHERE id = ?");
          if (code) {
            update.bind(1, *code);
          } else {
            update.bind_null(1);
          }
          update.bind(2, server_id).run();
          result = viewer_server(db, require_viewer(db, server_id, user_id));
        });
        s.events->to_server(server_id, "ServerUpdated", {{"serverId", server_id}});
        return ok(result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               std::vector<std::string> members;
               s.db.transaction([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 require_owner(viewer);
                 for (const auto& member : members_of(db, server_id)) {
                   members.push_back(member.user_id);
                 }
                 db.prepare("DELETE FROM permission_overrides WHERE server_id = ?")
                     .bind(1, server_id)
                     .run();
                 db.prepare("DELETE FROM servers WHERE id = ?").bind(1, server_id).run();
               });
               for (const auto& member : members) {
                 s.events->to_user(member, "ServerRemoved", {{"serverId", server_id}});
                 s.events->drop_from_server(member, server_id);
               }
               return no_content(ctx);
             });

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}/membership",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               s.db.transaction([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 if (viewer.is_owner()) {
                   fail(bhttp::status::bad_request, "moderation.owner_cannot_leave",
                        "The owner cannot leave the server; delete it instead.");
                 }
                 remove_member(db, server_id, user_id);
               });
               s.events->to_user(user_id, "ServerRemoved", {{"serverId", server_id}});
               s.events->drop_from_server(user_id, server_id);
               s.events->to_server(server_id, "ServerMembersChanged", {{"serverId", server_id}});
               return no_content(ctx);
             });

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/membership/mentions",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const auto enabled = body.boolean("mentionsEnabled");
        if (!enabled)
          rest::fail_validation("mentionsEnabled", "required", "mentionsEnabled is required.");
        s.db.transaction([&](db::Database& db) {
          require_viewer(db, server_id, user_id);
          db.prepare(
                "UPDATE server_members SET mentions_enabled = ? WHERE server_id = ? AND "
                "user_id = ?")
              .bind(1, static_cast<std::int64_t>(*enabled ? 1 : 0))
              .bind(2, server_id)
              .bind(3, user_id)
              .run();
        });
        s.events->to_server(server_id, "ServerMembersChanged", {{"serverId", server_id}});
        return ok({{"userId", user_id}, {"mentionsEnabled", *enabled}});
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::get, "/api/servers/{serverId}/commands",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 require_viewer(db, server_id, user_id);
                 auto stmt = db.prepare(
                     "SELECT id, name, description, bot_display_name FROM server_commands "
                     "WHERE server_id = ? ORDER BY name, id");
                 stmt.bind(1, server_id);
                 auto list = json::array();
                 while (stmt.step()) {
                   list.push_back({{"id", stmt.column_text(0)},
                                   {"name", stmt.column_text(1)},
                                   {"description", stmt.column_text(2)},
                                   {"botDisplayName", stmt.column_text(3)}});
                 }
                 return list;
               }));
             });

  router.add(bhttp::verb::get, "/api/servers/{serverId}/read-states",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 auto list = json::array();
                 for (const auto& channel : channels_of(db, server_id)) {
                   if (channel.type != "text") continue;
                   if (!has(channel_rights(db, viewer, channel), Flag::ViewChannel)) continue;
                   list.push_back(messages::channel_read_state(db, channel, user_id));
                 }
                 return list;
               }));
             });

  router.add(
      bhttp::verb::put, "/api/channels/{channelId}/read-state",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto channel_id = path_id(ctx, "channelId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const auto message_id = body.text("lastReadMessageId");
        if (message_id) require_uuid(*message_id, "lastReadMessageId");
        const auto read_at = rest::now_iso();
        json state;
        s.db.transaction([&](db::Database& db) {
          const auto channel = visible_channel(db, channel_id, user_id);
          auto upsert = db.prepare(
              "INSERT INTO channel_read_states (channel_id, user_id, last_read_message_id, "
              "last_read_at) VALUES (?, ?, ?, ?) ON CONFLICT (channel_id, user_id) DO UPDATE "
              "SET last_read_message_id = excluded.last_read_message_id, "
              "last_read_at = excluded.last_read_at");
          upsert.bind(1, channel_id).bind(2, user_id);
          if (message_id) {
            upsert.bind(3, *message_id);
          } else {
            upsert.bind_null(3);
          }
          upsert.bind(4, read_at).run();
          state = messages::channel_read_state(db, channel, user_id);
        });
        return ok(state);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  // The caller's own notification level and mute of a channel they can see.
  const auto channel_preference = [&s](const http::RequestContext& ctx, bool is_mute) {
    const auto user_id = s.authenticate(ctx.request);
    const auto channel_id = path_id(ctx, "channelId");
    const auto body = rest::JsonBody::parse(ctx.request);
    std::optional<std::string> level;
    std::optional<std::string> muted_until;
    if (is_mute) {
      if (const auto text = body.text("mutedUntil", rest::TextRule{.max_chars = 40})) {
        const auto until = parse_iso_time(*text);
        if (!until) {
          rest::fail_validation("mutedUntil", "format",
                                "mutedUntil must be an ISO 8601 time in UTC or null.");
        }
        muted_until = rest::iso_time(*until);
      }
    } else {
      level = body.required_text("level", rest::TextRule{.max_chars = 20});
      static constexpr std::array<std::string_view, 4> kLevels{"Default", "AllMessages",
                                                               "MentionsOnly", "Nothing"};
      if (std::find(kLevels.begin(), kLevels.end(), *level) == kLevels.end()) {
        rest::fail_validation("level", "value",
                              "level must be Default, AllMessages, MentionsOnly or Nothing.");
      }
    }
    json result;
    s.db.transaction([&](db::Database& db) {
      visible_channel(db, channel_id, user_id);
      db.prepare(
            "INSERT INTO channel_notification_preferences (channel_id, user_id) VALUES (?, ?) "
            "ON CONFLICT (channel_id, user_id) DO NOTHING")
          .bind(1, channel_id)
          .bind(2, user_id)
          .run();
      if (is_mute) {
        auto update = db.prepare(
            "UPDATE channel_notification_preferences SET muted_until = ? "
            "WHERE channel_id = ? AND user_id = ?");
        if (muted_until) {
          update.bind(1, *muted_until);
        } else {
          update.bind_null(1);
        }
        update.bind(2, channel_id).bind(3, user_id).run();
      } else {
        db.prepare(
              "UPDATE channel_notification_preferences SET level = ? "
              "WHERE channel_id = ? AND user_id = ?")
            .bind(1, *level)
            .bind(2, channel_id)
            .bind(3, user_id)
            .run();
      }
      auto read = db.prepare(
          "SELECT level, muted_until FROM channel_notification_preferences "
          "WHERE channel_id = ? AND user_id = ?");
      read.bind(1, channel_id).bind(2, user_id);
      read.step();
      result = {{"channelId", channel_id},
                {"level", read.column_text(0)},
                {"mutedUntil", read.column_is_null(1) ? json(nullptr) : json(read.column_text(1))}};
    });
    return ok(result);
  };
  router.add(
      bhttp::verb::put, "/api/channels/{channelId}/notification-preference",
      [channel_preference](const http::RequestContext& ctx) {
        return channel_preference(ctx, false);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});
  router.add(
      bhttp::verb::put, "/api/channels/{channelId}/mute",
      [channel_preference](const http::RequestContext& ctx) {
        return channel_preference(ctx, true);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::get, "/api/servers/{serverId}/voice-state",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 // Nobody is in a voice room until the voice service exists;
                 // every visible voice channel is listed with its (empty)
                 // participants.
                 auto list = json::array();
                 for (const auto& channel : channels_of(db, server_id)) {
                   if (channel.type != "voice") continue;
                   if (!has(channel_rights(db, viewer, channel), Flag::ViewChannel)) continue;
                   list.push_back({{"channelId", channel.id}, {"participants", json::array()}});
                 }
                 return list;
               }));
             });
}

}  // namespace murvane::service::servers::routes
