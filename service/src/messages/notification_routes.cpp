// The notification centre: the list, the counts and marking as read.

#include "messages/message_access.hpp"
#include "messages/notifications.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxIdsPerRead = 200;

http::Response ok(const json& body) { return http::json_response(bhttp::status::ok, body); }

std::string signed_in(MessageServices& s, const http::RequestContext& ctx) {
  return s.guard.authenticate(ctx.request).user_id;
}

http::Response list(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = signed_in(s, ctx);
  return ok(s.db.with_connection([&](db::Database& db) {
    auto items = json::array();
    for (const auto& id : centre_ids(db, user_id)) items.push_back(notification_record(db, id));
    return items;
  }));
}

// POST /api/notifications/read with one of: {notificationIds: [...]},
// {channelId}, {conversationId}, {markAll: true}.
http::Response mark_read(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = signed_in(s, ctx);
  const auto body = rest::JsonBody::parse(ctx.request);
  std::string where;
  std::vector<std::string> values;
  if (const json* ids = body.array("notificationIds", kMaxIdsPerRead)) {
    for (const auto& id : *ids) {
      if (!id.is_string() || !servers::is_uuid(id.get_ref<const std::string&>())) {
        rest::fail_validation("notificationIds", "format", "Every notification id must be a UUID.");
      }
      values.push_back(id.get<std::string>());
    }
    if (values.empty()) return no_content(ctx);
    where = "id IN (?";
    for (std::size_t i = 1; i < values.size(); ++i) where += ", ?";
    where += ")";
  } else if (const auto channel_id = body.text("channelId")) {
    servers::require_uuid(*channel_id, "channelId");
    where = "channel_id = ?";
    values.push_back(*channel_id);
  } else if (const auto conversation_id = body.text("conversationId")) {
    servers::require_uuid(*conversation_id, "conversationId");
    where = "conversation_id = ?";
    values.push_back(*conversation_id);
  } else if (body.boolean("markAll").value_or(false)) {
    where = "1 = 1";
  } else {
    rest::fail_validation("body", "required",
                          "Name notificationIds, channelId or conversationId, or set markAll.");
  }
  int changed = 0;
  s.db.transaction([&](db::Database& db) {
    if (body.has("notificationIds")) {
      // Naming someone else's notification (or none at all) changes nothing,
      // not even the caller's own ones named beside it.
      if (const auto foreign = foreign_notification_ids(db, user_id, values); !foreign.empty()) {
        fail(bhttp::status::not_found, "notifications.not_found",
             "Some of these notifications were not found.", {{"notificationIds", foreign}});
      }
    }
    auto stmt = db.prepare(
        "UPDATE notifications SET read_at = ? WHERE user_id = ? AND "
        "read_at IS NULL AND " +
        where);
    stmt.bind(1, rest::now_iso()).bind(2, user_id);
    for (std::size_t i = 0; i < values.size(); ++i) {
      stmt.bind(static_cast<int>(i + 3), values[i]);
    }
    stmt.run();
    changed = sqlite3_changes(db.handle());
  });
  // The user's other devices follow.
  if (changed > 0) announce_counts(s, {user_id});
  return no_content(ctx);
}

}  // namespace

void add_notification_routes(http::Router& router, MessageServices& s) {
  router.add(bhttp::verb::get, "/api/notifications",
             [&s](const http::RequestContext& ctx) { return list(s, ctx); });
  router.add(bhttp::verb::get, "/api/notifications/unread-count",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = signed_in(s, ctx);
               return ok(s.db.with_connection([&](db::Database& db) {
                 return json{{"unreadCount", notification_counts(db, user_id)["unreadCount"]}};
               }));
             });
  router.add(bhttp::verb::get, "/api/notifications/channel-tag-counts",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = signed_in(s, ctx);
               return ok(s.db.with_connection([&](db::Database& db) {
                 return notification_counts(db, user_id)["channelTagCounts"];
               }));
             });
  router.add(
      bhttp::verb::post, "/api/notifications/read",
      [&s](const http::RequestContext& ctx) { return mark_read(s, ctx); },
      http::RouteOptions{.max_body_bytes = 64 * 1024});
}

}  // namespace murvane::service::messages
