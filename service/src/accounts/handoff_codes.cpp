/*
 * Mints and redeems one-time handoff codes, storing only the SHA-256 hash of each random code with
 * an expiry time. Redeeming looks the hash up, requires the code to be unspent and unexpired, and
 * marks it used. Minting opens its own transaction. Redeeming runs on the caller's transaction, so
 * the code is spent in the same commit as the caller's other writes.
 */
#include "accounts/handoff_codes.hpp"

#include "rest/ids.hpp"

namespace murvane::service::accounts {

std::string mint_handoff_code(db::Database& db, std::string_view user_id,
                              std::chrono::seconds ttl) {
  std::string code = rest::random_token(24);
  const auto now = std::chrono::system_clock::now();
  // The purge and the insert commit together, so the table keeps only live, unspent codes plus the
  // new one.
  db.transaction([&](db::Database& tx) {
    // Spent and expired codes are of no further use.
    tx.prepare("DELETE FROM handoff_codes WHERE expires_at <= ? OR used_at IS NOT NULL")
        .bind(1, rest::iso_time(now))
        .run();
    tx.prepare(
          "INSERT INTO handoff_codes (code_hash, user_id, created_at, expires_at) "
          "VALUES (?, ?, ?, ?)")
        .bind(1, rest::sha256_hex(code))
        .bind(2, user_id)
        .bind(3, rest::iso_time(now))
        .bind(4, rest::iso_time(now + ttl))
        .run();
  });
  return code;
}

std::optional<std::string> redeem_handoff_code(db::Database& tx, std::string_view code) {
  if (code.empty()) return std::nullopt;
  const std::string now = rest::now_iso();
  auto find = tx.prepare(
      "SELECT user_id FROM handoff_codes "
      "WHERE code_hash = ? AND used_at IS NULL AND expires_at > ?");
  find.bind(1, rest::sha256_hex(code)).bind(2, now);
  // No row means the hash is unknown, the code was already used, or it expired at or before now.
  if (!find.step()) return std::nullopt;
  std::string user_id = find.column_text(0);
  // Setting used_at makes the SELECT above fail for this code from now on.
  tx.prepare("UPDATE handoff_codes SET used_at = ? WHERE code_hash = ?")
      .bind(1, now)
      .bind(2, rest::sha256_hex(code))
      .run();
  return user_id;
}

}  // namespace murvane::service::accounts
