// Invites: create, list and delete them for a server; preview and join by
// code (an invite's code or the server's vanity code).

#include <cctype>

#include "rest/ids.hpp"
#include "servers/invite_store.hpp"
#include "servers/route_support.hpp"

namespace murvane::service::servers::routes {

namespace {

// Length of every generated invite code.
constexpr std::size_t kInviteCodeLength = 10;
// 168 hours: the longest expiry a request may ask for.
constexpr std::int64_t kMaxInviteHours = 24 * 7;
constexpr std::int64_t kMaxInviteUses = 1000;

// What a code leads to: an invite, or a server through its vanity code.
struct Resolved {
  ServerRow server;
  std::optional<InviteRow> invite;
};

// Codes are lower-cased first, so lookups ignore letter case. Invite codes are tried before vanity
// codes, so an invite whose code matches a vanity code wins. Empty codes and codes over 64
// characters are reported as not found without any query.
Resolved resolve_code(db::Database& db, std::string code) {
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto missing = [] { not_found("invites.not_found", "The invite was not found."); };
  if (code.empty() || code.size() > 64) missing();
  if (auto invite = find_invite_by_code(db, code)) {
    auto server = find_server(db, invite->server_id);
    // An invite whose server no longer exists is also reported as not found.
    if (!server) missing();
    return {std::move(*server), std::move(invite)};
  }
  auto server = find_server_by_vanity(db, code);
  if (!server) missing();
  return {std::move(*server), std::nullopt};
}

// Joining needs an invite that is still open. Its details stay readable
// after it closes, so that a card can say why it cannot be used.
void require_open(const InviteRow& invite) {
  // Expiry compares the stored text with now_iso() as strings; an invite whose expiry equals now
  // counts as expired.
  if (invite.expires_at && *invite.expires_at <= rest::now_iso()) {
    fail(bhttp::status::gone, "invites.expired", "This invite has expired.");
  }
  // With a limit of 5, a join at use_count 4 still passes, and the next one, at 5, gets 410.
  if (invite.max_uses && invite.use_count >= *invite.max_uses) {
    fail(bhttp::status::gone, "invites.max_uses_exceeded", "This invite has been used up.");
  }
}

// What a new invite asks for, checked before the server is opened.
struct InviteRequest {
  bool unlimited = false;
  std::optional<std::int64_t> hours;
  std::optional<std::int64_t> max_uses;
};

InviteRequest invite_request(const rest::JsonBody& body) {
  InviteRequest request;
  // Defaults: not unlimited, so a body with neither field gives a 24-hour invite with no use
  // limit.
  request.unlimited = body.boolean("isUnlimited").value_or(false);
  if (body.has("expiresInHours")) {
    const auto& value = body.value()["expiresInHours"];
    // An expiry is refused when combined with isUnlimited, when it is not an integer, or when it
    // falls outside 1 to 168.
    if (request.unlimited || !value.is_number_integer() || value.get<std::int64_t>() < 1 ||
        value.get<std::int64_t>() > kMaxInviteHours) {
      fail(bhttp::status::bad_request, "invites.expiry_invalid",
           "An invite lasts 24 hours or, when unlimited, has no expiry.");
    }
    request.hours = value.get<std::int64_t>();
  } else if (!request.unlimited) {
    request.hours = 24;
  }
  if (body.has("maxUses")) {
    const auto& value = body.value()["maxUses"];
    if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
        value.get<std::int64_t>() > kMaxInviteUses) {
      fail(bhttp::status::bad_request, "invites.max_uses_invalid",
           "The number of uses must be between 1 and 1000.");
    }
    request.max_uses = value.get<std::int64_t>();
  }
  return request;
}

}  // namespace

void add_invite_routes(http::Router& router, ServerServices& s) {
  using enum bhttp::verb;

  route(router, s,
        {.method = post,
         .path = "/api/servers/{serverId}/invites",
         .json_body = true,
         .right = Flag::CreateInvites},
        [](const ServerCall& call) {
          const auto request = invite_request(call.body());
          const auto result = call.write([&](ServerScope& in) {
            // Invites without end are part of managing invites.
            if (request.unlimited) require_right(in.viewer, Flag::ManageInvites);
            InviteRow invite;
            invite.id = rest::new_uuid();
            invite.server_id = in.server_id();
            // Draws new codes until code_in_use reports one free, in the same write as the insert.
            do {
              invite.code = random_code(kInviteCodeLength);
            } while (code_in_use(in.db, invite.code));
            invite.creator_id = call.user_id();
            invite.created_at = rest::now_iso();
            if (request.hours) {
              // The expiry is stored as an absolute time: now plus the requested hours, as ISO
              // text.
              invite.expires_at = rest::iso_time(std::chrono::system_clock::now() +
                                                 std::chrono::hours(*request.hours));
            }
            invite.max_uses = request.max_uses;
            insert_invite(in.db, invite);
            return invite_json(in.db, invite);
          });
          return created(result);
        });

  route(router, s,
        {.method = get, .path = "/api/servers/{serverId}/invites", .right = Flag::ManageInvites},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& invite : invites_of(in.db, in.server_id())) {
              list.push_back(invite_json(in.db, invite));
            }
            return list;
          }));
        });

  route(router, s,
        {.method = delete_,
         .path = "/api/servers/{serverId}/invites/{inviteId}",
         .right = Flag::ManageInvites},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            // delete_invite is limited to this server, so another server's invite id is reported
            // as not found here.
            if (!delete_invite(in.db, in.server_id(), call.id("inviteId"))) {
              not_found("invites.not_found", "The invite was not found.");
            }
          });
          return no_content(call);
        });

  // The preview needs no right and still shows closed invites; for a vanity code, useCount comes
  // back 0 and the limit and expiry come back null.
  route(router, s, {.method = get, .path = "/api/invites/{code}"}, [](const ServerCall& call) {
    return ok(call.read_db([&](db::Database& db) {
      const auto resolved = resolve_code(db, call.id("code"));
      const auto& server = resolved.server;
      const auto& invite = resolved.invite;
      return json{
          {"serverId", server.id},
          {"serverName", server.name},
          {"serverIconUrl", server.icon_url ? json(*server.icon_url) : json(nullptr)},
          {"memberCount", member_count(db, server.id)},
          {"useCount", invite ? invite->use_count : 0},
          {"maxUses", invite && invite->max_uses ? json(*invite->max_uses) : json(nullptr)},
          {"expiresAt", invite && invite->expires_at ? json(*invite->expires_at) : json(nullptr)}};
    }));
  });

  route(router, s, {.method = post, .path = "/api/invites/{code}/join"},
        [](const ServerCall& call) {
          json result;
          std::string server_id;
          call.write_db([&](db::Database& db) {
            const auto resolved = resolve_code(db, call.id("code"));
            // Only invites are checked for being open; a vanity code always lets a user through to
            // the later checks.
            if (resolved.invite) require_open(*resolved.invite);
            server_id = resolved.server.id;
            // An existing member gets 409 with the server id; this is checked before the ban, and
            // a banned user gets 403.
            if (is_member(db, server_id, call.user_id())) {
              fail(bhttp::status::conflict, "invites.already_member",
                   "You are already a member of this server.", {{"serverId", server_id}});
            }
            if (active_ban_id(db, server_id, call.user_id())) {
              fail(bhttp::status::forbidden, "invites.server_banned",
                   "You are banned from this server.");
            }
            add_member(db, server_id, call.user_id(), rest::now_iso());
            // The use is counted only after the member is added, in the same write, so a failed
            // join does not use up the invite.
            if (resolved.invite) count_invite_use(db, resolved.invite->id);
            const auto viewer = require_viewer(db, server_id, call.user_id());
            result = server_json(db, viewer.server, viewer.permissions);
          });
          // Sent after write_db returns, so listeners see the committed member; with the hub
          // events, this event also starts the channel group audit.
          call.services().events->to_server(server_id, "ServerMembersChanged",
                                            {{"serverId", server_id}});
          return ok(result);
        });
}

}  // namespace murvane::service::servers::routes
