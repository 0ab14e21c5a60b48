/*
 * Reads and writes the friendship, block and user rows with prepared statements bound by position,
 * turning result rows into UserCard and FriendshipRow values. Every query that shows other users
 * shares one card column list and one reader, so a card fills five columns from a given index and
 * any extra columns follow at index 5. A pair of users is addressed through user_low and
 * user_high, the smaller and larger id in byte order. That is how the schema's unique pair key
 * keeps one row per pair whichever user asked.
 */
#include "social/social_store.hpp"

#include <algorithm>

#include "rest/ids.hpp"

namespace murvane::service::social {

namespace {

// Columns of a UserCard, read by read_card from `first` on.
constexpr std::string_view kCardColumns =
    "u.id, u.username, u.display_name, u.avatar_url, u.status";

UserCard read_card(const db::Statement& stmt, int first) {
  // Fields follow the order of kCardColumns: with first = 0, id is column 0, username 1, display
  // name 2, avatar 3 and stored status 4.
  UserCard card{stmt.column_text(first), stmt.column_text(first + 1), stmt.column_text(first + 2),
                std::nullopt, stmt.column_text(first + 4)};
  // The avatar stays nullopt when the column is NULL rather than becoming an empty string.
  if (!stmt.column_is_null(first + 3)) card.avatar_url = stmt.column_text(first + 3);
  return card;
}

std::optional<UserCard> find_card_where(db::Database& db, std::string_view condition,
                                        std::string_view value) {
  // `condition` is spliced into the SQL text and only fixed strings from this file are passed; the
  // looked-up value is bound as the one parameter.
  auto stmt = db.prepare("SELECT " + std::string(kCardColumns) + " FROM users u WHERE " +
                         std::string(condition) + " AND u.platform_banned_at IS NULL");
  stmt.bind(1, value);
  if (!stmt.step()) return std::nullopt;
  return read_card(stmt, 0);
}

constexpr std::string_view kFriendshipColumns =
    "id, requester_id, addressee_id, status, created_at, responded_at";

FriendshipRow read_friendship(const db::Statement& stmt) {
  // Indexes follow kFriendshipColumns; responded_at is NULL until answer_request stamps it.
  FriendshipRow row{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2),
                    stmt.column_text(3), stmt.column_text(4), std::nullopt};
  if (!stmt.column_is_null(5)) row.responded_at = stmt.column_text(5);
  return row;
}

// Wildcards of LIKE taken literally (escaped with '\').
std::string like_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<UserCard> find_user(db::Database& db, std::string_view user_id) {
  return find_card_where(db, "u.id = ?", user_id);
}

std::optional<UserCard> find_user_by_username(db::Database& db, std::string_view username) {
  // The column's NOCASE collation makes this case-insensitive.
  return find_card_where(db, "u.username = ?", username);
}

std::optional<FriendshipRow> find_friendship(db::Database& db, std::string_view friendship_id) {
  auto stmt =
      db.prepare("SELECT " + std::string(kFriendshipColumns) + " FROM friendships WHERE id = ?");
  stmt.bind(1, friendship_id);
  if (!stmt.step()) return std::nullopt;
  return read_friendship(stmt);
}

std::optional<FriendshipRow> friendship_between(db::Database& db, std::string_view a,
                                                std::string_view b) {
  auto stmt = db.prepare("SELECT " + std::string(kFriendshipColumns) +
                         " FROM friendships WHERE user_low = ? AND user_high = ?");
  // min and max on string_view compare bytes, the same order insert_request stores, so
  // friendship_between(a, b) and (b, a) find the same row: "b1" and "a9" give low "a9", high "b1".
  stmt.bind(1, std::min(a, b)).bind(2, std::max(a, b));
  if (!stmt.step()) return std::nullopt;
  return read_friendship(stmt);
}

std::string insert_request(db::Database& db, std::string_view requester_id,
                           std::string_view addressee_id) {
  const auto low = std::min(requester_id, addressee_id);
  const auto high = std::max(requester_id, addressee_id);
  // Clearing the pair's row first keeps the UNIQUE (user_low, user_high) key from refusing the
  // insert; it removes any row of the pair, whatever its status.
  db.prepare("DELETE FROM friendships WHERE user_low = ? AND user_high = ?")
      .bind(1, low)
      .bind(2, high)
      .run();
  const std::string id = rest::new_uuid();
  db.prepare(
        "INSERT INTO friendships (id, requester_id, addressee_id, user_low, user_high, status, "
        "created_at) VALUES (?, ?, ?, ?, ?, 'pending', ?)")
      .bind(1, id)
      .bind(2, requester_id)
      .bind(3, addressee_id)
      .bind(4, low)
      .bind(5, high)
      .bind(6, rest::now_iso())
      .run();
  return id;
}

void answer_request(db::Database& db, std::string_view friendship_id, std::string_view status) {
  // Matches on id alone without looking at the current status, so whether the request is still
  // pending is settled before this call.
  db.prepare("UPDATE friendships SET status = ?, responded_at = ? WHERE id = ?")
      .bind(1, status)
      .bind(2, rest::now_iso())
      .bind(3, friendship_id)
      .run();
}

void delete_friendship(db::Database& db, std::string_view friendship_id) {
  db.prepare("DELETE FROM friendships WHERE id = ?").bind(1, friendship_id).run();
}

bool is_blocked(db::Database& db, std::string_view blocker_id, std::string_view blocked_id) {
  auto stmt = db.prepare("SELECT 1 FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?");
  stmt.bind(1, blocker_id).bind(2, blocked_id);
  // True when a row exists; the order matters, since is_blocked(a, b) asks whether a blocked b,
  // not the reverse.
  return stmt.step();
}

void insert_block(db::Database& db, std::string_view blocker_id, std::string_view blocked_id) {
  // The primary key (blocker_id, blocked_id) makes a second insert of the same block fail rather
  // than add a row.
  db.prepare("INSERT INTO user_blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)")
      .bind(1, blocker_id)
      .bind(2, blocked_id)
      .bind(3, rest::now_iso())
      .run();
}

void delete_block(db::Database& db, std::string_view blocker_id, std::string_view blocked_id) {
  db.prepare("DELETE FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?")
      .bind(1, blocker_id)
      .bind(2, blocked_id)
      .run();
}

std::vector<FriendEntry> friends_of(db::Database& db, std::string_view user_id) {
  // The pair's direct conversation, keyed as the conversation store keys it
  // (the two ids in byte order, joined by a colon).
  auto stmt = db.prepare("SELECT " + std::string(kCardColumns) +
                         ", f.id, f.responded_at, c.id FROM friendships f "
                         "JOIN users u ON u.id = CASE WHEN f.requester_id = ?1 "
                         "THEN f.addressee_id ELSE f.requester_id END "
                         "LEFT JOIN conversations c ON c.type = 'direct' AND c.direct_key = "
                         "CASE WHEN ?1 < u.id THEN ?1 || ':' || u.id ELSE u.id || ':' || ?1 END "
                         "WHERE (f.requester_id = ?1 OR f.addressee_id = ?1) "
                         "AND f.status = 'accepted' ORDER BY u.display_name, u.username");
  // ?1 appears four times in the SQL, so this one bind covers every use. For user "b" and friend
  // "a" the direct key is "a:b".
  stmt.bind(1, user_id);
  std::vector<FriendEntry> entries;
  while (stmt.step()) {
    // Columns 5 to 7 are the friendship id, responded_at as `since`, and the direct conversation
    // id, which is NULL when the pair has none.
    FriendEntry entry{read_card(stmt, 0), stmt.column_text(5), stmt.column_text(6), std::nullopt};
    if (!stmt.column_is_null(7)) entry.direct_conversation_id = stmt.column_text(7);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<RequestEntry> pending_requests(db::Database& db, std::string_view user_id,
                                           bool incoming) {
  // `incoming` picks the joined side: the requester of rows addressed to the user, or the
  // addressee of rows the user sent. f.id breaks ties between requests stamped at the same time,
  // so the order is stable.
  auto stmt = db.prepare(
      "SELECT " + std::string(kCardColumns) + ", f.id, f.created_at FROM friendships f " +
      (incoming ? "JOIN users u ON u.id = f.requester_id WHERE f.addressee_id = ? "
                : "JOIN users u ON u.id = f.addressee_id WHERE f.requester_id = ? ") +
      "AND f.status = 'pending' ORDER BY f.created_at DESC, f.id");
  stmt.bind(1, user_id);
  std::vector<RequestEntry> entries;
  while (stmt.step()) {
    // RequestEntry holds the friendship id first, so column 5 is read before the card.
    entries.push_back({stmt.column_text(5), read_card(stmt, 0), stmt.column_text(6)});
  }
  return entries;
}

std::vector<BlockEntry> blocks_of(db::Database& db, std::string_view user_id, bool by_user) {
  // As in pending_requests, the flag picks the join: by_user lists the blocked users, otherwise
  // the blockers.
  auto stmt =
      db.prepare("SELECT " + std::string(kCardColumns) + ", b.created_at FROM user_blocks b " +
                 (by_user ? "JOIN users u ON u.id = b.blocked_id WHERE b.blocker_id = ? "
                          : "JOIN users u ON u.id = b.blocker_id WHERE b.blocked_id = ? ") +
                 "ORDER BY b.created_at DESC, u.username");
  stmt.bind(1, user_id);
  std::vector<BlockEntry> entries;
  while (stmt.step()) entries.push_back({read_card(stmt, 0), stmt.column_text(5)});
  return entries;
}

std::vector<std::string> friend_ids(db::Database& db, std::string_view user_id) {
  // The CASE returns the other side of each accepted row, whichever side the user is on.
  auto stmt = db.prepare(
      "SELECT CASE WHEN requester_id = ?1 THEN addressee_id ELSE requester_id END "
      "FROM friendships WHERE (requester_id = ?1 OR addressee_id = ?1) AND status = 'accepted'");
  stmt.bind(1, user_id);
  std::vector<std::string> ids;
  while (stmt.step()) ids.push_back(stmt.column_text(0));
  return ids;
}

std::vector<UserCard> search_users(db::Database& db, std::string_view searcher_id,
                                   std::string_view query, std::size_t limit) {
  // ?2 is the escaped query used for exact and prefix ranking, ?3 wraps it in % for the contains
  // filter, ?4 is the limit. For "ann", user "ann" ranks 0, "Annabel" 2 and "joann" 4. An empty
  // query makes ?3 "%%", which matches every other visible user, up to the limit. Only blocks set
  // by the found user against the searcher hide them; users the searcher blocked still appear.
  const std::string exact = like_escaped(query);
  auto stmt =
      db.prepare("SELECT " + std::string(kCardColumns) +
                 " FROM users u WHERE u.id <> ?1 AND u.platform_banned_at IS NULL "
                 "AND (u.username LIKE ?3 ESCAPE '\\' OR u.display_name LIKE ?3 ESCAPE '\\') "
                 "AND NOT EXISTS (SELECT 1 FROM user_blocks b WHERE b.blocker_id = u.id "
                 "AND b.blocked_id = ?1) "
                 "ORDER BY CASE "
                 "WHEN u.username LIKE ?2 ESCAPE '\\' THEN 0 "
                 "WHEN u.display_name LIKE ?2 ESCAPE '\\' THEN 1 "
                 "WHEN u.username LIKE ?2 || '%' ESCAPE '\\' THEN 2 "
                 "WHEN u.display_name LIKE ?2 || '%' ESCAPE '\\' THEN 3 "
                 "ELSE 4 END, u.username COLLATE NOCASE LIMIT ?4");
  stmt.bind(1, searcher_id)
      .bind(2, exact)
      .bind(3, "%" + exact + "%")
      .bind(4, static_cast<std::int64_t>(limit));
  std::vector<UserCard> found;
  while (stmt.step()) found.push_back(read_card(stmt, 0));
  return found;
}

}  // namespace murvane::service::social
