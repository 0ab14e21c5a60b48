// Members: the full list, the paged directory, and moderation (mute,
// time-out, ban, kick, voice moves) with its log.

#include <charconv>

#include "auth/access_token.hpp"
#include "http/url.hpp"
#include "rest/ids.hpp"
#include "servers/route_support.hpp"

namespace murvane::service::servers::routes {

namespace {

constexpr std::int64_t kDirectoryDefaultLimit = 120;
constexpr std::int64_t kDirectoryMaxLimit = 200;
constexpr std::int64_t kTimeoutMaxMinutes = 28 * 24 * 60;
constexpr std::size_t kReasonMax = 512;

void announce_members(ServerServices& s, const std::string& server_id) {
  s.events->to_server(server_id, "ServerMembersChanged", {{"serverId", server_id}});
}

// The directory cursor is the key of the last member of a page (join time
// and user id), base64url-encoded so that clients treat it as opaque.
std::string encode_cursor(const MemberRow& last) {
  return auth::base64url("m1|" + last.joined_at + "|" + last.user_id);
}

std::pair<std::string, std::string> decode_cursor(std::string_view cursor) {
  const auto invalid = [] {
    fail(bhttp::status::bad_request, "moderation.member_list_cursor_invalid",
         "The member list cursor is not valid.");
  };
  if (cursor.size() > 256) invalid();
  const auto text = auth::base64url_decode(cursor);
  if (!text || !text->starts_with("m1|")) invalid();
  const std::string_view rest = std::string_view(*text).substr(3);
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) invalid();
  std::string joined_at(rest.substr(0, bar));
  std::string user_id(rest.substr(bar + 1));
  if (!is_uuid(user_id) || !parse_iso_time(joined_at)) invalid();
  return {std::move(joined_at), std::move(user_id)};
}

std::int64_t directory_limit(std::string_view query) {
  const auto text = http::query_param(query, "limit");
  if (!text || text->empty()) return kDirectoryDefaultLimit;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) {
    rest::fail_validation("limit", "type", "limit must be a whole number.");
  }
  if (value < 1) {
    rest::fail_validation("limit", "range", "limit must be at least 1.", {{"min", 1}});
  }
  // Larger pages are cut to the largest there is.
  return std::min<std::int64_t>(value, kDirectoryMaxLimit);
}

// The member acted upon, who must exist in the server (404 otherwise).
void require_target_member(db::Database& db, const std::string& server_id,
                           const std::string& target_id) {
  if (!is_member(db, server_id, target_id)) {
    not_found("moderation.member_not_found", "The member was not found.");
  }
}

void require_not_self(const std::string& user_id, const std::string& target_id) {
  if (user_id == target_id) {
    fail(bhttp::status::forbidden, "servers.forbidden", "You cannot do this to yourself.",
         {{"reason", "self"}});
  }
}

// A moderation step: right, target in the server, not oneself, rank.
Viewer moderate(db::Database& db, const std::string& server_id, const std::string& user_id,
                const std::string& target_id, Flag flag) {
  auto viewer = require_viewer(db, server_id, user_id);
  require_right(viewer, flag);
  require_target_member(db, server_id, target_id);
  require_not_self(user_id, target_id);
  require_outranks(db, viewer, target_id);
  return viewer;
}

std::optional<std::string> reason_of(const rest::JsonBody& body) {
  auto reason = body.text("reason", rest::TextRule{.max_chars = kReasonMax});
  if (reason && reason->empty()) return std::nullopt;
  return reason;
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

void add_member_routes(http::Router& router, ServerServices& s) {
  router.add(bhttp::verb::get, "/api/servers/{serverId}/members",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 require_viewer(db, server_id, user_id);
                 auto list = json::array();
                 for (const auto& member : members_of(db, server_id)) {
                   list.push_back(member_json(member, s.presence));
                 }
                 return list;
               }));
             });

  router.add(bhttp::verb::get, "/api/servers/{serverId}/members/directory",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               const auto limit = directory_limit(ctx.query);
               std::optional<std::pair<std::string, std::string>> after;
               if (const auto cursor = http::query_param(ctx.query, "cursor");
                   cursor && !cursor->empty()) {
                 after = decode_cursor(*cursor);
               }
               return ok(s.db.with_connection([&](db::Database& db) {
                 require_viewer(db, server_id, user_id);
                 // One more than asked tells whether another page follows.
                 auto rows = members_of(db, server_id, after, limit + 1);
                 const bool more = static_cast<std::int64_t>(rows.size()) > limit;
                 if (more) rows.pop_back();
                 auto members = json::array();
                 for (const auto& member : rows) members.push_back(member_json(member, s.presence));
                 return json{
                     {"members", members},
                     {"nextCursor", more ? json(encode_cursor(rows.back())) : json(nullptr)}};
               }));
             });

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/members/{userId}/mute",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto target_id = path_id(ctx, "userId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const auto muted = body.boolean("isMuted");
        if (!muted) rest::fail_validation("isMuted", "required", "isMuted is required.");
        s.db.transaction([&](db::Database& db) {
          moderate(db, server_id, user_id, target_id, Flag::MuteMembers);
          db.prepare("UPDATE server_members SET is_muted = ? WHERE server_id = ? AND user_id = ?")
              .bind(1, static_cast<std::int64_t>(*muted))
              .bind(2, server_id)
              .bind(3, target_id)
              .run();
          log_moderation(db, server_id, *muted ? "member_muted" : "member_unmuted", user_id,
                         target_id, std::nullopt);
        });
        // The event names no user: it goes to the muted member only.
        s.events->to_user(target_id, "ServerMuteStateChanged",
                          {{"serverId", server_id}, {"isMuted", *muted}});
        announce_members(s, server_id);
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/members/{userId}/timeout",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto target_id = path_id(ctx, "userId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const auto now = std::chrono::system_clock::now();
        const auto invalid = [] {
          fail(bhttp::status::bad_request, "moderation.timeout_duration_invalid",
               "A time-out lasts from one minute to 28 days.");
        };
        std::chrono::system_clock::time_point until;
        if (body.has("durationMinutes")) {
          const auto& value = body.value()["durationMinutes"];
          if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
              value.get<std::int64_t>() > kTimeoutMaxMinutes) {
            invalid();
          }
          until = now + std::chrono::minutes(value.get<std::int64_t>());
        } else if (const auto text = body.text("untilUtc")) {
          const auto parsed = parse_iso_time(*text);
          if (!parsed || *parsed <= now ||
              *parsed > now + std::chrono::minutes(kTimeoutMaxMinutes)) {
            invalid();
          }
          until = *parsed;
        } else {
          invalid();
        }
        const auto reason = reason_of(body);
        const auto until_text = rest::iso_time(until);
        s.db.transaction([&](db::Database& db) {
          moderate(db, server_id, user_id, target_id, Flag::TimeoutMembers);
          db.prepare(
                "UPDATE server_members SET timed_out_until = ? WHERE server_id = ? AND "
                "user_id = ?")
              .bind(1, until_text)
              .bind(2, server_id)
              .bind(3, target_id)
              .run();
          log_moderation(db, server_id, "member_timed_out", user_id, target_id, view(reason));
        });
        s.events->to_server(
            server_id, "ServerTimeoutStateChanged",
            {{"serverId", server_id}, {"userId", target_id}, {"timedOutUntil", until_text}});
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}/members/{userId}/timeout",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               const auto target_id = path_id(ctx, "userId");
               s.db.transaction([&](db::Database& db) {
                 moderate(db, server_id, user_id, target_id, Flag::TimeoutMembers);
                 db.prepare(
                       "UPDATE server_members SET timed_out_until = NULL WHERE server_id = ? "
                       "AND user_id = ?")
                     .bind(1, server_id)
                     .bind(2, target_id)
                     .run();
                 log_moderation(db, server_id, "member_timeout_cleared", user_id, target_id,
                                std::nullopt);
               });
               s.events->to_server(
                   server_id, "ServerTimeoutStateChanged",
                   {{"serverId", server_id}, {"userId", target_id}, {"timedOutUntil", nullptr}});
               return no_content(ctx);
             });

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/members/{userId}/ban",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto target_id = path_id(ctx, "userId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const auto reason = reason_of(body);
        if (body.boolean("isActive") == false) {
          rest::fail_validation("isActive", "value",
                                "A ban is lifted with DELETE, not with isActive false.");
        }
        bool was_member = false;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::BanMembers);
          require_not_self(user_id, target_id);
          if (!user_exists(db, target_id)) {
            not_found("moderation.member_not_found", "The user was not found.");
          }
          was_member = is_member(db, server_id, target_id);
          // Users outside the server can be banned too; the owner never.
          require_outranks(db, viewer, target_id);
          if (auto ban = active_ban_id(db, server_id, target_id)) {
            auto update =
                db.prepare("UPDATE server_bans SET reason = ?, actor_id = ? WHERE id = ?");
            if (reason) {
              update.bind(1, *reason);
            } else {
              update.bind_null(1);
            }
            update.bind(2, user_id).bind(3, *ban).run();
          } else {
            auto insert = db.prepare(
                "INSERT INTO server_bans (id, server_id, user_id, reason, is_active, actor_id, "
                "created_at) VALUES (?, ?, ?, ?, 1, ?, ?)");
            insert.bind(1, rest::new_uuid()).bind(2, server_id).bind(3, target_id);
            if (reason) {
              insert.bind(4, *reason);
            } else {
              insert.bind_null(4);
            }
            insert.bind(5, user_id).bind(6, rest::now_iso()).run();
          }
          remove_member(db, server_id, target_id);
          log_moderation(db, server_id, "member_banned", user_id, target_id, view(reason));
        });
        const json args = {{"serverId", server_id}, {"userId", target_id}, {"isActive", true}};
        s.events->to_user(target_id, "ServerBanStateChanged", args);
        if (was_member) {
          s.events->drop_from_server(target_id, server_id);
          announce_members(s, server_id);
        }
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}/members/{userId}/ban",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               const auto target_id = path_id(ctx, "userId");
               s.db.transaction([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 require_right(viewer, Flag::BanMembers);
                 if (!active_ban_id(db, server_id, target_id)) {
                   not_found("moderation.member_not_found", "This user is not banned.");
                 }
                 db.prepare(
                       "UPDATE server_bans SET is_active = 0, lifted_at = ? WHERE server_id = ? "
                       "AND user_id = ? AND is_active = 1")
                     .bind(1, rest::now_iso())
                     .bind(2, server_id)
                     .bind(3, target_id)
                     .run();
                 log_moderation(db, server_id, "member_unbanned", user_id, target_id, std::nullopt);
               });
               s.events->to_user(
                   target_id, "ServerBanStateChanged",
                   {{"serverId", server_id}, {"userId", target_id}, {"isActive", false}});
               return no_content(ctx);
             });

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}/members/{userId}",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               const auto target_id = path_id(ctx, "userId");
               s.db.transaction([&](db::Database& db) {
                 moderate(db, server_id, user_id, target_id, Flag::KickMembers);
                 remove_member(db, server_id, target_id);
                 log_moderation(db, server_id, "member_kicked", user_id, target_id, std::nullopt);
               });
               s.events->to_user(target_id, "ServerRemoved", {{"serverId", server_id}});
               s.events->drop_from_server(target_id, server_id);
               announce_members(s, server_id);
               return no_content(ctx);
             });

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/members/{userId}/voice-channel",
      [&s](const http::RequestContext& ctx) -> http::Response {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto target_id = path_id(ctx, "userId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const auto channel_id = body.text("channelId");
        if (!channel_id || !is_uuid(*channel_id)) {
          fail(bhttp::status::bad_request, "moderation.move_target_channel_invalid",
               "The destination must be a voice channel.");
        }
        s.db.with_connection([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_right(viewer, Flag::MoveMembers);
          require_target_member(db, server_id, target_id);
          if (target_id != user_id) require_outranks(db, viewer, target_id);
          const auto channel = find_channel(db, server_id, *channel_id);
          if (!channel) {
            not_found("moderation.move_target_channel_not_found",
                      "The destination channel was not found.");
          }
          if (channel->type != "voice") {
            fail(bhttp::status::bad_request, "moderation.move_target_channel_invalid",
                 "The destination must be a voice channel.");
          }
        });
        // Voice rooms are not served yet, so nobody is in one to be moved.
        fail(bhttp::status::conflict, "moderation.move_target_member_not_in_voice",
             "The member is not in a voice channel.");
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::get, "/api/servers/{serverId}/bans",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 require_right(viewer, Flag::BanMembers);
                 auto stmt = db.prepare(
                     "SELECT b.id, b.user_id, u.username, u.display_name, b.reason, b.is_active, "
                     "b.lifted_at, b.created_at, a.display_name FROM server_bans b "
                     "JOIN users u ON u.id = b.user_id LEFT JOIN users a ON a.id = b.actor_id "
                     "WHERE b.server_id = ? ORDER BY b.created_at DESC, b.id");
                 stmt.bind(1, server_id);
                 auto list = json::array();
                 const auto optional = [&](int i) {
                   return stmt.column_is_null(i) ? json(nullptr) : json(stmt.column_text(i));
                 };
                 while (stmt.step()) {
                   list.push_back({{"id", stmt.column_text(0)},
                                   {"userId", stmt.column_text(1)},
                                   {"username", stmt.column_text(2)},
                                   {"displayName", stmt.column_text(3)},
                                   {"reason", optional(4)},
                                   {"isActive", stmt.column_int(5) != 0},
                                   {"liftedAt", optional(6)},
                                   {"createdAt", stmt.column_text(7)},
                                   {"actorDisplayName", optional(8)}});
                 }
                 return list;
               }));
             });

  router.add(
      bhttp::verb::get, "/api/servers/{serverId}/moderation/logs",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        return ok(s.db.with_connection([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_any_right(viewer, {Flag::ManageRoles, Flag::KickMembers, Flag::MuteMembers,
                                     Flag::BanMembers, Flag::TimeoutMembers});
          auto stmt = db.prepare(
              "SELECT l.id, l.action_type, a.display_name, t.display_name, l.reason, "
              "l.created_at FROM server_moderation_log l "
              "LEFT JOIN users a ON a.id = l.actor_id LEFT JOIN users t ON t.id = "
              "l.target_id WHERE l.server_id = ? ORDER BY l.created_at DESC, l.id LIMIT 500");
          stmt.bind(1, server_id);
          auto list = json::array();
          const auto optional = [&](int i) {
            return stmt.column_is_null(i) ? json(nullptr) : json(stmt.column_text(i));
          };
          while (stmt.step()) {
            list.push_back({{"id", stmt.column_text(0)},
                            {"actionType", stmt.column_text(1)},
                            {"actorDisplayName", optional(2)},
                            {"targetDisplayName", optional(3)},
                            {"reason", optional(4)},
                            {"createdAt", stmt.column_text(5)}});
          }
          return list;
        }));
      });
}

}  // namespace murvane::service::servers::routes
