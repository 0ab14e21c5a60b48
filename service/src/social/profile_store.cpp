/*
 * Runs the queries behind a profile view and private notes: servers and friends two users have in
 * common, a quick shared-server test, and note reads, upserts and deletes. Each function prepares
 * one statement on the caller's connection and maps the rows into ServerCard or UserCard values.
 */
#include "social/profile_store.hpp"

#include "rest/ids.hpp"

namespace murvane::service::social {

std::vector<ServerCard> shared_servers(db::Database& db, std::string_view a, std::string_view b) {
  // Two joins on server_members keep only servers where both users are members; with a equal to b
  // both joins hit the same row, giving that user's servers. The member count comes from a
  // correlated count per server, and ties on the case-folded name fall back to id.
  auto stmt = db.prepare(
      "SELECT s.id, s.name, s.icon_url, "
      "(SELECT COUNT(*) FROM server_members c WHERE c.server_id = s.id) "
      "FROM servers s "
      "JOIN server_members x ON x.server_id = s.id AND x.user_id = ? "
      "JOIN server_members y ON y.server_id = s.id AND y.user_id = ? "
      "ORDER BY s.name COLLATE NOCASE, s.id");
  stmt.bind(1, a).bind(2, b);
  std::vector<ServerCard> servers;
  while (stmt.step()) {
    ServerCard card{stmt.column_text(0), stmt.column_text(1), std::nullopt, stmt.column_int(3)};
    if (!stmt.column_is_null(2)) card.icon_url = stmt.column_text(2);
    servers.push_back(std::move(card));
  }
  return servers;
}

bool share_a_server(db::Database& db, std::string_view a, std::string_view b) {
  // Existence only: LIMIT 1 stops at the first common server.
  auto stmt = db.prepare(
      "SELECT 1 FROM server_members x JOIN server_members y ON y.server_id = x.server_id "
      "WHERE x.user_id = ? AND y.user_id = ? LIMIT 1");
  stmt.bind(1, a).bind(2, b);
  return stmt.step();
}

std::vector<UserCard> shared_friends(db::Database& db, std::string_view a, std::string_view b) {
  // The friends of one user: the other side of each accepted friendship.
  const auto friends_of_sql = [](int param) {
    const std::string p = "?" + std::to_string(param);
    return "SELECT CASE WHEN f.requester_id = " + p +
           " THEN f.addressee_id ELSE f.requester_id END AS id FROM friendships f "
           "WHERE f.status = 'accepted' AND (f.requester_id = " +
           p + " OR f.addressee_id = " + p + ")";
  };
  // Keeps users found in both friend lists, minus the two users themselves and anyone banned from
  // the platform.
  auto stmt = db.prepare(
      "SELECT u.id, u.username, u.display_name, u.avatar_url, u.status FROM users u "
      "WHERE u.platform_banned_at IS NULL AND u.id <> ?1 AND u.id <> ?2 "
      "AND u.id IN (" +
      friends_of_sql(1) + ") AND u.id IN (" + friends_of_sql(2) +
      ") ORDER BY u.display_name COLLATE NOCASE, u.username");
  stmt.bind(1, a).bind(2, b);
  std::vector<UserCard> people;
  while (stmt.step()) {
    UserCard card{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2), std::nullopt,
                  stmt.column_text(4)};
    if (!stmt.column_is_null(3)) card.avatar_url = stmt.column_text(3);
    people.push_back(std::move(card));
  }
  return people;
}

std::optional<std::string> find_note(db::Database& db, std::string_view author_id,
                                     std::string_view target_id) {
  auto stmt = db.prepare("SELECT content FROM user_notes WHERE author_id = ? AND target_id = ?");
  stmt.bind(1, author_id).bind(2, target_id);
  // No row means the author has no note on this target.
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

void save_note(db::Database& db, std::string_view author_id, std::string_view target_id,
               std::string_view content) {
  // Empty content deletes the row, which is how a cleared note is stored.
  if (content.empty()) {
    db.prepare("DELETE FROM user_notes WHERE author_id = ? AND target_id = ?")
        .bind(1, author_id)
        .bind(2, target_id)
        .run();
    return;
  }
  // Upsert on the (author_id, target_id) pair: a second save replaces content and updated_at in
  // the same row.
  db.prepare(
        "INSERT INTO user_notes (author_id, target_id, content, updated_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (author_id, target_id) DO UPDATE SET content = excluded.content, "
        "updated_at = excluded.updated_at")
      .bind(1, author_id)
      .bind(2, target_id)
      .bind(3, content)
      .bind(4, rest::now_iso())
      .run();
}

}  // namespace murvane::service::social
