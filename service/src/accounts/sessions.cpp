/*
 * Manages sign-in sessions in auth_sessions and their refresh tokens in refresh_tokens, storing
 * only SHA-256 hashes of the tokens. create_session writes a session and its first token.
 * rotate_refresh_token marks a token rotated, extends its session and adds a successor token; when
 * a token comes back that was already rotated, it revokes the session instead. The other functions
 * read or revoke sessions through with_connection, and session_statuses classifies a batch of ids
 * with one query. Times are passed to SQL as ISO text from rest.
 */
#include "accounts/sessions.hpp"

#include <map>

#include "rest/ids.hpp"

namespace murvane::service::accounts {

namespace {

std::string later(std::chrono::seconds ttl) {
  return rest::iso_time(std::chrono::system_clock::now() + ttl);
}

// Each token row points to its session; the raw token is returned here only, so it cannot be
// recovered from the table later.
std::string add_refresh_token(db::Database& tx, std::string_view session_id,
                              const std::string& now) {
  std::string token = rest::random_token(32);
  tx.prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)")
      .bind(1, rest::sha256_hex(token))
      .bind(2, session_id)
      .bind(3, now)
      .run();
  return token;
}

}  // namespace

IssuedSession create_session(db::Database& tx, std::string_view user_id, const ClientInfo& client,
                             std::chrono::seconds ttl) {
  const std::string now = rest::now_iso();
  IssuedSession issued;
  issued.session_id = rest::new_uuid();
  tx.prepare(
        "INSERT INTO auth_sessions (id, user_id, user_agent, ip_address, created_at, "
        "last_seen_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(1, issued.session_id)
      .bind(2, user_id)
      .bind(3, client.user_agent)
      .bind(4, client.ip_address)
      .bind(5, now)
      .bind(6, now)
      .bind(7, later(ttl))
      .run();
  // Uses the same tx as the session insert, so the session and its first token commit together.
  issued.refresh_token = add_refresh_token(tx, issued.session_id, now);
  return issued;
}

RefreshResult rotate_refresh_token(db::Database& db, std::string_view token,
                                   const ClientInfo& client, std::chrono::seconds ttl) {
  RefreshResult result;
  // An empty token returns the default result: status invalid, all fields empty.
  if (token.empty()) return result;
  const std::string hash = rest::sha256_hex(token);
  // The lookup and every write below share one transaction. A return from the lambda leaves result
  // as it was set so far.
  db.transaction([&](db::Database& tx) {
    const std::string now = rest::now_iso();
    // One row gives the token's session, whether the token was already rotated, the owner, and
    // whether the session is still live at now (not revoked and not expired).
    auto find = tx.prepare(
        "SELECT t.session_id, t.rotated_at IS NOT NULL, s.user_id, "
        "       s.revoked_at IS NULL AND s.expires_at > ? "
        "FROM refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id "
        "WHERE t.token_hash = ?");
    find.bind(1, now).bind(2, hash);
    if (!find.step()) return;
    const std::string session_id = find.column_text(0);
    const bool spent = find.column_int(1) != 0;
    const std::string user_id = find.column_text(2);
    const bool live = find.column_int(3) != 0;
    // A rotated token coming back revokes its session. revoked_at IS NULL keeps an earlier
    // revocation time. The result still names the user and session, but no new token is issued.
    if (spent) {
      tx.prepare("UPDATE auth_sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
          .bind(1, now)
          .bind(2, session_id)
          .run();
      result.status = RefreshStatus::reused;
      result.user_id = user_id;
      result.session_id = session_id;
      return;
    }
    // An unrotated token whose session is revoked or expired yields invalid and changes nothing.
    if (!live) return;
    // Marking the old token rotated is what lets its later reuse be caught by the spent branch
    // above.
    tx.prepare("UPDATE refresh_tokens SET rotated_at = ? WHERE token_hash = ?")
        .bind(1, now)
        .bind(2, hash)
        .run();
    // The session's expiry moves to now plus ttl, and its client details are replaced with those
    // of the refreshing client.
    tx.prepare(
          "UPDATE auth_sessions SET last_seen_at = ?, expires_at = ?, user_agent = ?, "
          "ip_address = ? WHERE id = ?")
        .bind(1, now)
        .bind(2, later(ttl))
        .bind(3, client.user_agent)
        .bind(4, client.ip_address)
        .bind(5, session_id)
        .run();
    result.refresh_token = add_refresh_token(tx, session_id, now);
    result.status = RefreshStatus::rotated;
    result.user_id = user_id;
    result.session_id = session_id;
  });
  return result;
}

std::optional<std::string> session_of_refresh_token(db::Database& db, std::string_view token) {
  if (token.empty()) return std::nullopt;
  // Only a token not yet rotated, on a live session, matches. A spent token returns nothing here
  // and revokes nothing.
  return db.with_connection([&](db::Database& conn) -> std::optional<std::string> {
    auto stmt = conn.prepare(
        "SELECT s.id FROM refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id "
        "WHERE t.token_hash = ? AND t.rotated_at IS NULL AND s.revoked_at IS NULL "
        "AND s.expires_at > ?");
    stmt.bind(1, rest::sha256_hex(token)).bind(2, rest::now_iso());
    if (!stmt.step()) return std::nullopt;
    return stmt.column_text(0);
  });
}

std::vector<SessionInfo> list_sessions(db::Database& db, std::string_view user_id) {
  return db.with_connection([&](db::Database& conn) {
    // Ties on last_seen_at are broken by id, so the listing order is stable.
    auto stmt = conn.prepare(
        "SELECT id, user_agent, ip_address, last_seen_at, created_at FROM auth_sessions "
        "WHERE user_id = ? AND revoked_at IS NULL AND expires_at > ? "
        "ORDER BY last_seen_at DESC, id");
    stmt.bind(1, user_id).bind(2, rest::now_iso());
    std::vector<SessionInfo> sessions;
    while (stmt.step()) {
      sessions.push_back(SessionInfo{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2),
                                     stmt.column_text(3), stmt.column_text(4)});
    }
    return sessions;
  });
}

bool revoke_session(db::Database& db, std::string_view user_id, std::string_view session_id) {
  return db.with_connection([&](db::Database& conn) {
    conn.prepare(
            "UPDATE auth_sessions SET revoked_at = ? "
            "WHERE id = ? AND user_id = ? AND revoked_at IS NULL AND expires_at > ?")
        .bind(1, rest::now_iso())
        .bind(2, session_id)
        .bind(3, user_id)
        .bind(4, rest::now_iso())
        .run();
    // sqlite3_changes counts the rows changed by this connection's last statement. Because of the
    // user_id condition, another user's session id returns false.
    return sqlite3_changes(conn.handle()) > 0;
  });
}

std::vector<std::string> revoke_other_sessions(db::Database& db, std::string_view user_id,
                                               std::string_view keep_session_id) {
  return db.with_connection([&](db::Database& conn) {
    // Unlike revoke_session this does not check expires_at, so expired sessions that were never
    // revoked are also marked and returned. RETURNING yields one row per updated session.
    auto stmt = conn.prepare(
        "UPDATE auth_sessions SET revoked_at = ? "
        "WHERE user_id = ? AND id <> ? AND revoked_at IS NULL RETURNING id");
    stmt.bind(1, rest::now_iso()).bind(2, user_id).bind(3, keep_session_id);
    std::vector<std::string> revoked;
    while (stmt.step()) revoked.push_back(stmt.column_text(0));
    return revoked;
  });
}

std::vector<std::string> revoke_all_sessions(db::Database& db, std::string_view user_id) {
  // An empty keep id means every session of the user whose id is not empty is revoked.
  return revoke_other_sessions(db, user_id, "");
}

std::vector<SessionStatus> session_statuses(db::Database& db,
                                            std::span<const std::string> session_ids) {
  // Every slot starts as ended, so ids the query does not return (revoked, expired or unknown)
  // stay ended.
  std::vector<SessionStatus> statuses(session_ids.size(), SessionStatus::ended);
  if (session_ids.empty()) return statuses;
  std::string sql =
      "SELECT s.id, u.platform_banned_at IS NOT NULL FROM auth_sessions s "
      "JOIN users u ON u.id = s.user_id "
      "WHERE s.revoked_at IS NULL AND s.expires_at > ? AND s.id IN (";
  // One placeholder per id: three ids give IN (?,?,?). They are bound from index 2, because index
  // 1 holds now.
  for (std::size_t i = 0; i < session_ids.size(); ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  // Keying by id lets repeated ids in the input all receive the same status.
  std::map<std::string, SessionStatus, std::less<>> found;
  db.with_connection([&](db::Database& conn) {
    auto stmt = conn.prepare(sql);
    stmt.bind(1, rest::now_iso());
    for (std::size_t i = 0; i < session_ids.size(); ++i) {
      stmt.bind(static_cast<int>(i + 2), session_ids[i]);
    }
    while (stmt.step()) {
      found[stmt.column_text(0)] =
          stmt.column_int(1) != 0 ? SessionStatus::user_banned : SessionStatus::live;
    }
  });
  for (std::size_t i = 0; i < session_ids.size(); ++i) {
    // Results are mapped back to input positions, so the output follows the order of session_ids.
    if (const auto it = found.find(session_ids[i]); it != found.end()) statuses[i] = it->second;
  }
  return statuses;
}

}  // namespace murvane::service::accounts
