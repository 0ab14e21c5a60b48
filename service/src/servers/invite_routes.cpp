// Invites: create, list and delete them for a server; preview and join by
// code (an invite's code or the server's vanity code).

#include <cctype>

#include "rest/ids.hpp"
#include "servers/route_support.hpp"

namespace murvane::service::servers::routes {

namespace {

constexpr std::size_t kInviteCodeLength = 10;
constexpr std::int64_t kMaxInviteHours = 24 * 7;
constexpr std::int64_t kMaxInviteUses = 1000;

struct InviteRow {
  std::string id;
  std::string server_id;
  std::string code;
  std::string creator_id;
  std::optional<std::string> expires_at;
  std::optional<std::int64_t> max_uses;
  std::int64_t use_count = 0;
  std::string created_at;
};

constexpr std::string_view kInviteColumns =
    "id, server_id, code, creator_id, expires_at, max_uses, use_count, created_at";

InviteRow read_invite(const db::Statement& stmt) {
  InviteRow invite;
  invite.id = stmt.column_text(0);
  invite.server_id = stmt.column_text(1);
  invite.code = stmt.column_text(2);
  invite.creator_id = stmt.column_text(3);
  if (!stmt.column_is_null(4)) invite.expires_at = stmt.column_text(4);
  if (!stmt.column_is_null(5)) invite.max_uses = stmt.column_int(5);
  invite.use_count = stmt.column_int(6);
  invite.created_at = stmt.column_text(7);
  return invite;
}

json invite_json(db::Database& db, const InviteRow& invite) {
  const auto creator = user_display_name(db, invite.creator_id);
  return {{"id", invite.id},
          {"code", invite.code},
          {"expiresAt", invite.expires_at ? json(*invite.expires_at) : json(nullptr)},
          {"maxUses", invite.max_uses ? json(*invite.max_uses) : json(nullptr)},
          {"useCount", invite.use_count},
          {"creatorDisplayName", creator ? json(*creator) : json(nullptr)},
          {"createdAt", invite.created_at}};
}

bool code_in_use(db::Database& db, const std::string& code) {
  auto stmt = db.prepare(
      "SELECT 1 FROM server_invites WHERE code = ?1 UNION ALL "
      "SELECT 1 FROM servers WHERE vanity_code = ?1");
  stmt.bind(1, code);
  return stmt.step();
}

// What a code leads to: an invite, or a server through its vanity code.
struct Resolved {
  ServerRow server;
  std::optional<InviteRow> invite;
};

Resolved resolve_code(db::Database& db, std::string code) {
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto missing = [] { not_found("invites.not_found", "The invite was not found."); };
  if (code.empty() || code.size() > 64) missing();
  auto stmt =
      db.prepare("SELECT " + std::string(kInviteColumns) + " FROM server_invites WHERE code = ?");
  stmt.bind(1, code);
  if (stmt.step()) {
    auto invite = read_invite(stmt);
    auto server = find_server(db, invite.server_id);
    if (!server) missing();
    if (invite.expires_at && *invite.expires_at <= rest::now_iso()) {
      fail(bhttp::status::gone, "invites.expired", "This invite has expired.");
    }
    if (invite.max_uses && invite.use_count >= *invite.max_uses) {
      fail(bhttp::status::gone, "invites.max_uses_exceeded", "This invite has been used up.");
    }
    return {std::move(*server), std::move(invite)};
  }
  auto server = find_server_by_vanity(db, code);
  if (!server) missing();
  return {std::move(*server), std::nullopt};
}

}  // namespace

void add_invite_routes(http::Router& router, ServerServices& s) {
  router.add(
      bhttp::verb::post, "/api/servers/{serverId}/invites",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const bool unlimited = body.boolean("isUnlimited").value_or(false);
        std::optional<std::int64_t> hours;
        if (body.has("expiresInHours")) {
          const auto& value = body.value()["expiresInHours"];
          if (unlimited || !value.is_number_integer() || value.get<std::int64_t>() < 1 ||
              value.get<std::int64_t>() > kMaxInviteHours) {
            fail(bhttp::status::bad_request, "invites.expiry_invalid",
                 "An invite lasts 24 hours or, when unlimited, has no expiry.");
          }
          hours = value.get<std::int64_t>();
        } else if (!unlimited) {
          hours = 24;
        }
        std::optional<std::int64_t> max_uses;
        if (body.has("maxUses")) {
          const auto& value = body.value()["maxUses"];
          if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
              value.get<std::int64_t>() > kMaxInviteUses) {
            fail(bhttp::status::bad_request, "invites.max_uses_invalid",
                 "The number of uses must be between 1 and 1000.");
          }
          max_uses = value.get<std::int64_t>();
        }
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::CreateInvites);
          // Invites without end are part of managing invites.
          if (unlimited) require_right(viewer, Flag::ManageInvites);
          InviteRow invite;
          invite.id = rest::new_uuid();
          invite.server_id = server_id;
          do {
            invite.code = random_code(kInviteCodeLength);
          } while (code_in_use(db, invite.code));
          invite.creator_id = user_id;
          invite.created_at = rest::now_iso();
          if (hours) {
            invite.expires_at =
                rest::iso_time(std::chrono::system_clock::now() + std::chrono::hours(*hours));
          }
          invite.max_uses = max_uses;
          auto insert = db.prepare(
              "INSERT INTO server_invites (id, server_id, code, creator_id, expires_at, "
              "max_uses, use_count, created_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)");
          insert.bind(1, invite.id).bind(2, server_id).bind(3, invite.code).bind(4, user_id);
          if (invite.expires_at) {
            insert.bind(5, *invite.expires_at);
          } else {
            insert.bind_null(5);
          }
          if (invite.max_uses) {
            insert.bind(6, *invite.max_uses);
          } else {
            insert.bind_null(6);
          }
          insert.bind(7, invite.created_at).run();
          result = invite_json(db, invite);
        });
        return http::json_response(bhttp::status::created, result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::get, "/api/servers/{serverId}/invites",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 require_right(viewer, Flag::ManageInvites);
                 auto stmt = db.prepare("SELECT " + std::string(kInviteColumns) +
                                        " FROM server_invites WHERE server_id = ? "
                                        "ORDER BY created_at DESC, id");
                 stmt.bind(1, server_id);
                 auto list = json::array();
                 while (stmt.step()) list.push_back(invite_json(db, read_invite(stmt)));
                 return list;
               }));
             });

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}/invites/{inviteId}",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               const auto invite_id = path_id(ctx, "inviteId");
               s.db.transaction([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 require_right(viewer, Flag::ManageInvites);
                 auto stmt =
                     db.prepare("DELETE FROM server_invites WHERE id = ? AND server_id = ?");
                 stmt.bind(1, invite_id).bind(2, server_id).run();
                 if (sqlite3_changes(db.handle()) == 0) {
                   not_found("invites.not_found", "The invite was not found.");
                 }
               });
               return no_content(ctx);
             });

  router.add(bhttp::verb::get, "/api/invites/{code}", [&s](const http::RequestContext& ctx) {
    s.authenticate(ctx.request);
    const std::string code = ctx.params.find("code")->second;
    return ok(s.db.with_connection([&](db::Database& db) {
      const auto resolved = resolve_code(db, code);
      return json{{"serverId", resolved.server.id},
                  {"serverName", resolved.server.name},
                  {"serverIconUrl",
                   resolved.server.icon_url ? json(*resolved.server.icon_url) : json(nullptr)},
                  {"memberCount", member_count(db, resolved.server.id)},
                  {"useCount", resolved.invite ? resolved.invite->use_count : 0},
                  {"expiresAt", resolved.invite && resolved.invite->expires_at
                                    ? json(*resolved.invite->expires_at)
                                    : json(nullptr)}};
    }));
  });

  router.add(
      bhttp::verb::post, "/api/invites/{code}/join",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const std::string code = ctx.params.find("code")->second;
        json result;
        std::string server_id;
        s.db.transaction([&](db::Database& db) {
          const auto resolved = resolve_code(db, code);
          server_id = resolved.server.id;
          if (is_member(db, server_id, user_id)) {
            fail(bhttp::status::conflict, "invites.already_member",
                 "You are already a member of this server.", {{"serverId", server_id}});
          }
          if (active_ban_id(db, server_id, user_id)) {
            fail(bhttp::status::forbidden, "invites.server_banned",
                 "You are banned from this server.");
          }
          add_member(db, server_id, user_id, rest::now_iso());
          if (resolved.invite) {
            db.prepare("UPDATE server_invites SET use_count = use_count + 1 WHERE id = ?")
                .bind(1, resolved.invite->id)
                .run();
          }
          const auto viewer = require_viewer(db, server_id, user_id);
          result = server_json(db, viewer.server, viewer.permissions);
        });
        s.events->to_server(server_id, "ServerMembersChanged", {{"serverId", server_id}});
        return ok(result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});
}

}  // namespace murvane::service::servers::routes
