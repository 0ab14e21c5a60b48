/*
 * Reads and writes the conversation and membership rows on a connection the caller holds; none of
 * these functions takes the lock or opens a transaction. Rows come back through one column list
 * and `read_row`, and a direct pair is found by its ordered key. Creating a conversation inserts
 * the row and then its members. Both creating a conversation and `touch` set `activity` above
 * every value in the table, and the list order follows that counter. `summary` assembles the
 * client's view from three queries: the row, the members and the newest live message.
 */
#include "conversations/conversation_store.hpp"

#include <algorithm>

#include "rest/ids.hpp"

namespace murvane::service::conversations {

namespace {

using json = nlohmann::json;

// `column_text` yields "" for NULL, so the null check keeps an absent value apart from an empty
// one.
std::optional<std::string> optional_text(const db::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return std::nullopt;
  return stmt.column_text(column);
}

json text_or_null(const db::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return nullptr;
  return stmt.column_text(column);
}

// The trailing space lets a WHERE clause be appended; the column order must match the indices in
// `read_row`.
constexpr std::string_view kColumns =
    "SELECT id, type, name, owner_id, updated_at FROM conversations ";

// Name and owner may be NULL: a direct conversation has no owner, and a deleted owner becomes NULL
// through ON DELETE SET NULL.
ConversationRow read_row(const db::Statement& stmt) {
  return ConversationRow{stmt.column_text(0), stmt.column_text(1), optional_text(stmt, 2),
                         optional_text(stmt, 3), stmt.column_text(4)};
}

// Orders the pair by plain string comparison, so ("b", "a") and ("a", "b") both give "a:b".
std::string direct_key(std::string_view a, std::string_view b) {
  return a < b ? std::string(a) + ":" + std::string(b) : std::string(b) + ":" + std::string(a);
}

}  // namespace

std::optional<ConversationRow> find_conversation(db::Database& db, std::string_view id) {
  auto stmt = db.prepare(std::string(kColumns) + "WHERE id = ?");
  stmt.bind(1, id);
  if (!stmt.step()) return std::nullopt;
  return read_row(stmt);
}

std::optional<ConversationRow> find_direct(db::Database& db, std::string_view user_a,
                                           std::string_view user_b) {
  auto stmt = db.prepare(std::string(kColumns) + "WHERE direct_key = ?");
  stmt.bind(1, direct_key(user_a, user_b));
  if (!stmt.step()) return std::nullopt;
  return read_row(stmt);
}

// Rowid order is join order, so the first id is the first member inserted.
std::vector<std::string> member_ids(db::Database& db, std::string_view conversation_id) {
  auto stmt = db.prepare(
      "SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY rowid");
  stmt.bind(1, conversation_id);
  std::vector<std::string> ids;
  while (stmt.step()) ids.push_back(stmt.column_text(0));
  return ids;
}

bool is_member(db::Database& db, std::string_view conversation_id, std::string_view user_id) {
  auto stmt =
      db.prepare("SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?");
  stmt.bind(1, conversation_id).bind(2, user_id);
  return stmt.step();
}

// Members must not be empty for a group (front() on an empty vector is undefined), and a direct
// conversation needs at least two (at() throws). A second direct conversation for the same pair
// fails on the UNIQUE `direct_key`. The activity subquery puts the new row above all others; on an
// empty table COALESCE makes it 1.
std::string insert_conversation(db::Database& db, std::string_view type,
                                const std::optional<std::string>& name,
                                const std::vector<std::string>& members) {
  const auto id = rest::new_uuid();
  const auto now = rest::now_iso();
  auto insert = db.prepare(
      "INSERT INTO conversations (id, type, name, owner_id, direct_key, created_at, updated_at, "
      "activity) VALUES (?, ?, ?, ?, ?, ?, ?, "
      "(SELECT COALESCE(MAX(activity), 0) + 1 FROM conversations))");
  insert.bind(1, id).bind(2, type);
  if (name) {
    insert.bind(3, *name);
  } else {
    insert.bind_null(3);
  }
  // Any type other than kGroup takes the direct path; the CHECK constraint rejects types other
  // than 'direct' and 'group'.
  if (type == kGroup) {
    insert.bind(4, members.front()).bind_null(5);
  } else {
    insert.bind_null(4).bind(5, direct_key(members.at(0), members.at(1)));
  }
  insert.bind(6, now).bind(7, now).run();
  // The group's owner is members.front(), and it is inserted first, so it also holds the lowest
  // rowid.
  add_members(db, id, members);
  return id;
}

// INSERT OR IGNORE skips users already in the conversation, keeping their original `joined_at` and
// place in the order; duplicates in the list collapse to one row. All rows share one time stamp,
// and an empty list inserts nothing.
void add_members(db::Database& db, std::string_view conversation_id,
                 const std::vector<std::string>& user_ids) {
  auto insert = db.prepare(
      "INSERT OR IGNORE INTO conversation_members (conversation_id, user_id, joined_at) "
      "VALUES (?, ?, ?)");
  const auto now = rest::now_iso();
  for (const auto& user_id : user_ids) {
    // The statement ran to completion on the previous pass and must be reset before it takes new
    // bindings.
    insert.reset();
    insert.bind(1, conversation_id).bind(2, user_id).bind(3, now).run();
  }
}

// Clearing `direct_key` frees the pair to open a new direct conversation; members, name and
// history stay as they are.
void make_group(db::Database& db, std::string_view conversation_id, std::string_view owner_id) {
  db.prepare(
        "UPDATE conversations SET type = 'group', owner_id = ?, direct_key = NULL WHERE id = ?")
      .bind(1, owner_id)
      .bind(2, conversation_id)
      .run();
}

void set_name(db::Database& db, std::string_view conversation_id,
              const std::optional<std::string>& name) {
  auto update = db.prepare("UPDATE conversations SET name = ? WHERE id = ?");
  if (name) {
    update.bind(1, *name);
  } else {
    update.bind_null(1);
  }
  update.bind(2, conversation_id).run();
}

// `?1` serves both time columns. MAX(activity) + 1 over the whole table lifts this row strictly
// above every other: with a highest value of 7, it becomes 8. The row itself exists, so MAX is
// never NULL here.
void touch(db::Database& db, std::string_view conversation_id, std::string_view at,
           bool by_message) {
  db.prepare(by_message ? "UPDATE conversations SET updated_at = ?1, last_message_at = ?1, "
                          "activity = (SELECT MAX(activity) + 1 FROM conversations) WHERE id = ?2"
                        : "UPDATE conversations SET updated_at = ?1, "
                          "activity = (SELECT MAX(activity) + 1 FROM conversations) WHERE id = ?2")
      .bind(1, at)
      .bind(2, conversation_id)
      .run();
}

std::vector<std::string> conversation_ids_of(db::Database& db, std::string_view user_id) {
  auto stmt = db.prepare(
      "SELECT c.id FROM conversation_members m JOIN conversations c ON c.id = m.conversation_id "
      "WHERE m.user_id = ? ORDER BY c.activity DESC, c.id");
  stmt.bind(1, user_id);
  std::vector<std::string> ids;
  while (stmt.step()) ids.push_back(stmt.column_text(0));
  return ids;
}

// Throws when the conversation is missing, so callers pass an id they already found. Column 5 is
// read beyond the five that `read_row` uses.
json summary(db::Database& db, std::string_view conversation_id, const PresenceOf& presence) {
  auto head = db.prepare(
      "SELECT id, type, name, owner_id, updated_at, last_message_at FROM conversations "
      "WHERE id = ?");
  head.bind(1, conversation_id);
  if (!head.step()) throw std::logic_error("summary: no such conversation");
  const auto row = read_row(head);
  const json last_message_at = text_or_null(head, 5);

  auto members = json::array();
  auto people = db.prepare(
      "SELECT u.id, u.username, u.display_name, u.avatar_url, u.status "
      "FROM conversation_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.conversation_id = ? ORDER BY m.rowid");
  people.bind(1, conversation_id);
  while (people.step()) {
    const std::string user_id = people.column_text(0);
    // Status comes from `presence` when one is set, else from the stored value. `isOwner` compares
    // an optional owner, so nobody is owner of a direct conversation.
    members.push_back({{"userId", user_id},
                       {"username", people.column_text(1)},
                       {"displayName", people.column_text(2)},
                       {"avatarUrl", text_or_null(people, 3)},
                       {"status", presence ? presence(user_id) : people.column_text(4)},
                       {"isOwner", row.owner_id == user_id}});
  }

  json last = nullptr;
  // The LEFT JOIN keeps messages whose author row is gone; deleted messages are skipped, and `seq`
  // picks the newest.
  auto newest = db.prepare(
      "SELECT m.id, m.author_id, u.display_name, u.avatar_url, u.username, m.content, "
      "m.created_at FROM channel_messages m LEFT JOIN users u ON u.id = m.author_id "
      "WHERE m.channel_id = ? AND m.place_kind = 'conversation' AND m.deleted_at IS NULL "
      "ORDER BY m.seq DESC LIMIT 1");
  newest.bind(1, conversation_id);
  if (newest.step()) {
    json name = text_or_null(newest, 2);
    // A missing display name, as when the author row is gone, is shown as "Deleted user".
    if (name.is_null()) name = "Deleted user";
    last = {{"id", newest.column_text(0)},
            {"authorId", newest.column_text(1)},
            {"authorDisplayName", std::move(name)},
            {"authorAvatarUrl", text_or_null(newest, 3)},
            {"authorUsername", text_or_null(newest, 4)},
            {"content", newest.column_text(5)},
            {"createdAt", newest.column_text(6)}};
  }

  return {{"id", row.id},
          {"type", row.type},
          {"name", row.name ? json(*row.name) : json(nullptr)},
          {"members", std::move(members)},
          {"lastMessage", std::move(last)},
          {"lastMessageAt", last_message_at},
          {"updatedAt", row.updated_at}};
}

}  // namespace murvane::service::conversations
