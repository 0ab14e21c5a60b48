/*
 * Reads and writes the key–value rows of the service_settings table, and keeps random secrets
 * there that are created once and reused afterwards.
 */
#include "db/service_settings.hpp"

#include <sodium.h>

#include <vector>

namespace murvane::service::db {

std::optional<std::string> get_setting(Database& db, std::string_view key) {
  return db.with_connection([&](Database& conn) -> std::optional<std::string> {
    auto stmt = conn.prepare("SELECT value FROM service_settings WHERE key = ?");
    stmt.bind(1, key);
    // A missing row gives nullopt, so callers can tell an unset key from one set to an empty
    // value.
    if (!stmt.step()) return std::nullopt;
    return stmt.column_text(0);
  });
}

void set_setting(Database& db, std::string_view key, std::string_view value) {
  db.with_connection([&](Database& conn) {
    // Upsert: a new key is inserted, and an existing key has its value replaced.
    conn.prepare(
            "INSERT INTO service_settings (key, value) VALUES (?, ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
  });
}

std::string base64url_encode(const unsigned char* data, std::size_t size) {
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length libsodium reports leaves room for a terminating NUL, so the string is then cut back
  // to the text actually written; 32 input bytes give 43 characters.
  std::string out(sodium_base64_ENCODED_LEN(size, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, variant);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string get_or_create_secret(Database& db, std::string_view key, std::size_t bytes) {
  // libsodium must be initialised before randombytes_buf is used.
  if (sodium_init() < 0) throw DatabaseError("random source unavailable");
  std::string secret;
  // The lookup and the insert share one transaction, so an existing value is found before any new
  // one is written.
  db.transaction([&](Database& tx) {
    auto select = tx.prepare("SELECT value FROM service_settings WHERE key = ?");
    select.bind(1, key);
    // A stored value is returned as it is, whatever `bytes` this call asks for.
    if (select.step()) {
      secret = select.column_text(0);
      return;
    }
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    secret = base64url_encode(raw.data(), raw.size());
    // The raw bytes are wiped once encoded; only the encoded text remains, in `secret`.
    sodium_memzero(raw.data(), raw.size());
    tx.prepare("INSERT INTO service_settings (key, value) VALUES (?, ?)")
        .bind(1, key)
        .bind(2, secret)
        .run();
  });
  return secret;
}

}  // namespace murvane::service::db
