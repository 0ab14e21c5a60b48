#include "messages/notifications.hpp"

#include <algorithm>
#include <chrono>
#include <set>

#include "messages/content_rules.hpp"
#include "messages/message_services.hpp"
#include "rest/ids.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;
using servers::Flag;

// Length of the message excerpt a notification carries.
constexpr std::size_t kExcerptChars = 160;

void bind_optional(db::Statement& stmt, int index, const std::optional<std::string>& value) {
  if (value) {
    stmt.bind(index, *value);
  } else {
    stmt.bind_null(index);
  }
}

json text_or_null(const db::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return nullptr;
  return stmt.column_text(column);
}

// Whether a member may be told about a message in the channel.
bool can_see(db::Database& db, const servers::ChannelRow& channel, std::string_view user_id) {
  const auto viewer = servers::find_viewer(db, channel.server_id, user_id);
  if (!viewer) return false;
  const auto rights = servers::channel_rights(db, *viewer, channel);
  return servers::has(rights, Flag::ViewChannel) && servers::has(rights, Flag::ReadMessageHistory);
}

bool mentions_enabled(db::Database& db, std::string_view server_id, std::string_view user_id) {
  auto stmt =
      db.prepare("SELECT mentions_enabled FROM server_members WHERE server_id = ? AND user_id = ?");
  stmt.bind(1, server_id).bind(2, user_id);
  return stmt.step() && stmt.column_int(0) != 0;
}

// A channel set to `Nothing`, or muted until a time still ahead, notifies
// the member of nothing.
bool channel_quieted(db::Database& db, std::string_view channel_id, std::string_view user_id) {
  auto stmt = db.prepare(
      "SELECT level, muted_until FROM channel_notification_preferences "
      "WHERE channel_id = ? AND user_id = ?");
  stmt.bind(1, channel_id).bind(2, user_id);
  if (!stmt.step()) return false;
  if (stmt.column_text(0) == "Nothing") return true;
  if (stmt.column_is_null(1)) return false;
  const auto until = servers::parse_iso_time(stmt.column_text(1));
  return until && *until > std::chrono::system_clock::now();
}

std::vector<std::string> holders_of_role(db::Database& db, std::string_view server_id,
                                         std::string_view role_id) {
  auto stmt = db.prepare(
      "SELECT user_id FROM server_member_roles WHERE server_id = ? AND role_id = ? "
      "ORDER BY user_id");
  stmt.bind(1, server_id).bind(2, role_id);
  std::vector<std::string> users;
  while (stmt.step()) users.push_back(stmt.column_text(0));
  return users;
}

}  // namespace

bool may_be_told(db::Database& db, const servers::ChannelRow& channel, std::string_view user_id) {
  return can_see(db, channel, user_id) && !channel_quieted(db, channel.id, user_id);
}

std::string insert_notification(db::Database& db, const NotificationDraft& draft) {
  const std::string id = rest::new_uuid();
  auto stmt = db.prepare(
      "INSERT INTO notifications (id, user_id, type, actor_id, server_id, channel_id, message_id, "
      "conversation_id, conversation_message_id, friendship_id, title, body, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  stmt.bind(1, id).bind(2, draft.user_id).bind(3, draft.type);
  bind_optional(stmt, 4, draft.actor_id);
  bind_optional(stmt, 5, draft.server_id);
  bind_optional(stmt, 6, draft.channel_id);
  bind_optional(stmt, 7, draft.message_id);
  bind_optional(stmt, 8, draft.conversation_id);
  bind_optional(stmt, 9, draft.conversation_message_id);
  bind_optional(stmt, 10, draft.friendship_id);
  bind_optional(stmt, 11, draft.title);
  bind_optional(stmt, 12, draft.body);
  stmt.bind(13, rest::now_iso()).run();
  return id;
}

json notification_record(db::Database& db, std::string_view notification_id) {
  auto stmt = db.prepare(
      "SELECT n.id, n.type, n.friendship_id, n.server_id, s.name, n.channel_id, c.name, "
      "n.message_id, n.conversation_id, n.conversation_message_id, n.actor_id, a.display_name, "
      "a.avatar_url, n.title, n.body, n.read_at, n.created_at, cv.name "
      "FROM notifications n "
      "LEFT JOIN servers s ON s.id = n.server_id "
      "LEFT JOIN channels c ON c.id = n.channel_id "
      "LEFT JOIN users a ON a.id = n.actor_id "
      "LEFT JOIN conversations cv ON cv.id = n.conversation_id "
      "WHERE n.id = ?");
  stmt.bind(1, notification_id);
  if (!stmt.step()) throw std::logic_error("notification_record: no such notification");
  json actor = nullptr;
  if (!stmt.column_is_null(10)) {
    actor = {{"userId", stmt.column_text(10)},
             {"displayName", text_or_null(stmt, 11)},
             {"avatarUrl", text_or_null(stmt, 12)}};
  }
  return {{"id", stmt.column_text(0)},
          {"type", stmt.column_text(1)},
          {"friendshipId", text_or_null(stmt, 2)},
          {"serverId", text_or_null(stmt, 3)},
          {"serverName", text_or_null(stmt, 4)},
          {"channelId", text_or_null(stmt, 5)},
          {"channelName", text_or_null(stmt, 6)},
          {"messageId", text_or_null(stmt, 7)},
          {"conversationId", text_or_null(stmt, 8)},
          {"conversationName", text_or_null(stmt, 17)},
          {"conversationMessageId", text_or_null(stmt, 9)},
          {"actor", std::move(actor)},
          {"title", text_or_null(stmt, 13)},
          {"body", text_or_null(stmt, 14)},
          {"isRead", !stmt.column_is_null(15)},
          {"createdAt", stmt.column_text(16)},
          {"readAt", text_or_null(stmt, 15)}};
}

// The centre's rows of a user, as a subquery: newest first, kCentreSize of them.
constexpr std::string_view kCentre =
    "(SELECT id, type, channel_id, read_at FROM notifications WHERE user_id = ?1 "
    "ORDER BY created_at DESC, rowid DESC LIMIT ?2)";

std::vector<std::string> centre_ids(db::Database& db, std::string_view user_id) {
  auto stmt = db.prepare("SELECT id FROM " + std::string(kCentre));
  stmt.bind(1, user_id).bind(2, kCentreSize);
  std::vector<std::string> ids;
  while (stmt.step()) ids.push_back(stmt.column_text(0));
  return ids;
}

std::vector<std::string> foreign_notification_ids(db::Database& db, std::string_view user_id,
                                                  const std::vector<std::string>& ids) {
  auto stmt = db.prepare("SELECT 1 FROM notifications WHERE id = ? AND user_id = ?");
  std::vector<std::string> foreign;
  for (const auto& id : ids) {
    stmt.reset();
    stmt.bind(1, id).bind(2, user_id);
    if (!stmt.step()) foreign.push_back(id);
  }
  return foreign;
}

json notification_counts(db::Database& db, std::string_view user_id) {
  auto unread =
      db.prepare("SELECT COUNT(*) FROM " + std::string(kCentre) + " n WHERE n.read_at IS NULL");
  unread.bind(1, user_id).bind(2, kCentreSize);
  unread.step();
  auto tags = db.prepare("SELECT n.channel_id, COUNT(*) FROM " + std::string(kCentre) +
                         " n JOIN channels c ON c.id = n.channel_id "
                         "WHERE n.read_at IS NULL AND n.type IN ('user_tagged', 'role_tagged') "
                         "GROUP BY n.channel_id ORDER BY n.channel_id");
  tags.bind(1, user_id).bind(2, kCentreSize);
  auto counts = json::array();
  while (tags.step()) {
    counts.push_back({{"channelId", tags.column_text(0)}, {"count", tags.column_int(1)}});
  }
  return {{"unreadCount", unread.column_int(0)}, {"channelTagCounts", std::move(counts)}};
}

std::vector<Delivery> notify_for_message(db::Database& db, const servers::Viewer& author,
                                         const servers::ChannelRow& channel,
                                         std::string_view message_id, std::string_view content,
                                         const std::optional<MessageRow>& reply_target) {
  std::vector<std::pair<std::string, std::string_view>> targets;  // user, type
  std::set<std::string, std::less<>> seen{author.user_id};
  const auto consider = [&](const std::string& user_id, std::string_view type, bool is_mention) {
    if (seen.contains(user_id)) return;
    if (is_mention && !mentions_enabled(db, channel.server_id, user_id)) return;
    if (channel_quieted(db, channel.id, user_id)) return;
    if (!can_see(db, channel, user_id)) return;
    seen.insert(user_id);
    targets.emplace_back(user_id, type);
  };

  const auto mentions = find_mentions(content);
  for (const auto& user_id : mentions.user_ids) consider(user_id, kUserTagged, true);
  const bool may_mention_any = author.is_owner() || author.can(Flag::Administrator);
  for (const auto& role_id : mentions.role_ids) {
    const auto role = servers::find_role(db, channel.server_id, role_id);
    if (!role || role->is_system_default) continue;
    if (!role->mentionable && !may_mention_any) continue;
    for (const auto& user_id : holders_of_role(db, channel.server_id, role_id)) {
      consider(user_id, kRoleTagged, true);
    }
  }
  if (reply_target && !reply_target->bot_name && !reply_target->is_deleted()) {
    consider(reply_target->author_id, kReplyReceived, false);
  }

  std::vector<Delivery> deliveries;
  const std::string body = excerpt(content, kExcerptChars);
  for (const auto& [user_id, type] : targets) {
    NotificationDraft draft;
    draft.user_id = user_id;
    draft.type = std::string(type);
    draft.actor_id = author.user_id;
    draft.server_id = channel.server_id;
    draft.channel_id = channel.id;
    draft.message_id = std::string(message_id);
    if (!body.empty()) draft.body = body;
    deliveries.push_back({user_id, insert_notification(db, draft)});
  }
  return deliveries;
}

void announce(MessageServices& services, const std::vector<Delivery>& deliveries) {
  if (deliveries.empty()) return;
  std::vector<std::pair<std::string, json>> created;
  std::set<std::string> users;
  services.db.with_connection([&](db::Database& db) {
    for (const auto& delivery : deliveries) {
      created.emplace_back(delivery.user_id, notification_record(db, delivery.notification_id));
      users.insert(delivery.user_id);
    }
  });
  for (const auto& [user_id, record] : created) {
    services.to_user(user_id, "NotificationCreated", record);
  }
  announce_counts(services, std::vector<std::string>(users.begin(), users.end()));
}

void announce_counts(MessageServices& services, const std::vector<std::string>& user_ids) {
  for (const auto& user_id : user_ids) {
    const auto counts = services.db.with_connection(
        [&](db::Database& db) { return notification_counts(db, user_id); });
    services.to_user(user_id, "NotificationCountsUpdated", counts);
  }
}

json channel_read_state(db::Database& db, const servers::ChannelRow& channel,
                        std::string_view user_id) {
  json state = {{"channelId", channel.id},  {"unreadCount", 0},
                {"firstUnreadAt", nullptr}, {"firstUnreadMessageId", nullptr},
                {"lastReadAt", nullptr},    {"lastReadMessageId", nullptr}};
  std::optional<std::int64_t> after_seq;
  std::optional<std::string> after_time;
  auto read = db.prepare(
      "SELECT r.last_read_message_id, r.last_read_at, m.seq FROM channel_read_states r "
      "LEFT JOIN channel_messages m ON m.id = r.last_read_message_id AND m.channel_id = "
      "r.channel_id "
      "WHERE r.channel_id = ? AND r.user_id = ?");
  read.bind(1, channel.id).bind(2, user_id);
  if (read.step()) {
    if (!read.column_is_null(0)) state["lastReadMessageId"] = read.column_text(0);
    if (!read.column_is_null(1)) {
      state["lastReadAt"] = read.column_text(1);
      after_time = read.column_text(1);
    }
    if (!read.column_is_null(2)) after_seq = read.column_int(2);
  }
  if (!after_seq && !after_time) {
    // Never read: what arrived since the user joined counts.
    auto joined =
        db.prepare("SELECT joined_at FROM server_members WHERE server_id = ? AND user_id = ?");
    joined.bind(1, channel.server_id).bind(2, user_id);
    if (joined.step()) after_time = joined.column_text(0);
  }
  std::string where =
      "FROM channel_messages WHERE channel_id = ? AND author_id <> ? AND deleted_at IS NULL ";
  where += after_seq ? "AND seq > ?" : "AND created_at > ?";
  auto count = db.prepare("SELECT COUNT(*) " + where);
  auto first = db.prepare("SELECT id, created_at " + where + " ORDER BY seq LIMIT 1");
  for (auto* stmt : {&count, &first}) {
    stmt->bind(1, channel.id).bind(2, user_id);
    if (after_seq) {
      stmt->bind(3, *after_seq);
    } else {
      stmt->bind(3, after_time.value_or(""));
    }
  }
  count.step();
  state["unreadCount"] = count.column_int(0);
  if (first.step()) {
    state["firstUnreadMessageId"] = first.column_text(0);
    state["firstUnreadAt"] = first.column_text(1);
  }
  return state;
}

}  // namespace murvane::service::messages
