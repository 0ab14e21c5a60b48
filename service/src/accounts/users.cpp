/*
 * Reads and writes accounts in the users table and shapes them as JSON. kUserColumns fixes the
 * column order that read_user decodes by index, and find_where appends a one-placeholder WHERE
 * clause to it for each lookup. insert_user checks the name, then the address, before inserting,
 * and throws http::ApiError on a clash. set_user_status validates a presence value before storing
 * it.
 */
#include "accounts/users.hpp"

#include <array>

#include "http/api_error.hpp"
#include "rest/ids.hpp"

namespace murvane::service::accounts {

namespace {

// Ends with a space so a WHERE clause can be appended directly. The positions here must match the
// indices read_user uses. platform_banned_at is reduced to a 0/1 flag.
constexpr std::string_view kUserColumns =
    "SELECT id, username, display_name, email, avatar_url, banner_url, about_me, pronouns, "
    "status, is_platform_admin, allow_dms_from_non_friends, platform_banned_at IS NOT NULL, "
    "created_at FROM users ";

// A NULL column becomes nullopt rather than an empty string, so an empty value and a missing one
// stay distinct.
std::optional<std::string> optional_text(const db::Statement& row, int column) {
  if (row.column_is_null(column)) return std::nullopt;
  return row.column_text(column);
}

// Column 11 is the banned flag computed in kUserColumns, not the timestamp itself.
User read_user(const db::Statement& row) {
  User user;
  user.id = row.column_text(0);
  user.username = row.column_text(1);
  user.display_name = row.column_text(2);
  user.email = row.column_text(3);
  user.avatar_url = optional_text(row, 4);
  user.banner_url = optional_text(row, 5);
  user.about_me = optional_text(row, 6);
  user.pronouns = optional_text(row, 7);
  user.status = row.column_text(8);
  user.is_platform_admin = row.column_int(9) != 0;
  user.allow_direct_messages_from_non_friends = row.column_int(10) != 0;
  user.platform_banned = row.column_int(11) != 0;
  user.created_at = row.column_text(12);
  return user;
}

// The single ? in where is bound to value. Only the first matching row is read.
std::optional<User> find_where(db::Database& db, std::string_view where, std::string_view value) {
  return db.with_connection([&](db::Database& conn) -> std::optional<User> {
    auto stmt = conn.prepare(std::string(kUserColumns) + std::string(where));
    stmt.bind(1, value);
    if (!stmt.step()) return std::nullopt;
    return read_user(stmt);
  });
}

// Absent optionals become JSON null rather than missing keys, so the client always receives every
// field.
nlohmann::json text_or_null(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<User> find_user(db::Database& db, std::string_view user_id) {
  return find_where(db, "WHERE id = ?", user_id);
}

std::optional<User> find_user_by_username(db::Database& db, std::string_view username) {
  return find_where(db, "WHERE username = ?", username);
}

std::optional<User> find_user_by_identifier(db::Database& db, std::string_view identifier) {
  // Both columns compare with NOCASE; an '@' tells an e-mail address apart,
  // since user names cannot hold one.
  if (identifier.find('@') != std::string_view::npos) {
    return find_where(db, "WHERE email = ?", identifier);
  }
  return find_where(db, "WHERE username = ?", identifier);
}

nlohmann::json current_user_json(const User& user) {
  // platform_banned is not among these fields.
  return {
      {"id", user.id},
      {"username", user.username},
      {"displayName", user.display_name},
      {"email", user.email},
      {"avatarUrl", text_or_null(user.avatar_url)},
      {"bannerUrl", text_or_null(user.banner_url)},
      {"aboutMe", text_or_null(user.about_me)},
      {"pronouns", text_or_null(user.pronouns)},
      {"status", user.status},
      {"isPlatformAdmin", user.is_platform_admin},
      {"allowDirectMessagesFromNonFriends", user.allow_direct_messages_from_non_friends},
      {"createdAt", user.created_at},
  };
}

nlohmann::json public_user_json(const User& user) {
  return {
      {"id", user.id},
      {"username", user.username},
      {"displayName", user.display_name},
      {"avatarUrl", text_or_null(user.avatar_url)},
      {"status", user.status},
  };
}

std::string insert_user(db::Database& tx, const NewUser& user) {
  // exists runs on the caller's transaction and reports whether the query returns any row.
  const auto exists = [&](const char* sql, std::string_view value) {
    auto stmt = tx.prepare(sql);
    stmt.bind(1, value);
    return stmt.step();
  };
  // The username is checked first, so a request that clashes on both name and address gets
  // auth.username_taken.
  if (exists("SELECT 1 FROM users WHERE username = ?", user.username)) {
    throw http::ApiError(http::bhttp::status::conflict, "auth.username_taken",
                         "This username is already taken.", {{"field", "username"}});
  }
  if (exists("SELECT 1 FROM users WHERE email = ?", user.email)) {
    throw http::ApiError(http::bhttp::status::conflict, "auth.email_taken",
                         "This email address is already in use.", {{"field", "email"}});
  }
  // The id is made here rather than by the database and returned, so the caller can use it in the
  // same transaction.
  std::string id = rest::new_uuid();
  tx.prepare(
        "INSERT INTO users (id, username, display_name, email, password_hash, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, id)
      .bind(2, user.username)
      .bind(3, user.display_name)
      .bind(4, user.email)
      .bind(5, user.password_hash)
      .bind(6, rest::now_iso())
      .run();
  return id;
}

bool is_presence(std::string_view status) {
  // Matching is exact and case-sensitive: "Online" is rejected.
  static constexpr std::array<std::string_view, 4> kValues{"online", "idle", "dnd", "offline"};
  for (const auto value : kValues) {
    if (status == value) return true;
  }
  return false;
}

bool set_user_status(db::Database& db, std::string_view user_id, std::string_view status) {
  // Validation runs before a connection is taken, so a bad value never reaches the database.
  if (!is_presence(status)) {
    throw http::ApiError(http::bhttp::status::bad_request, "common.validation_failed",
                         "status must be online, idle, dnd or offline.",
                         {{"field", "status"}, {"reason", "value"}});
  }
  return db.with_connection([&](db::Database& conn) {
    conn.prepare("UPDATE users SET status = ? WHERE id = ?").bind(1, status).bind(2, user_id).run();
    // SQLite counts a matched row even when the status is unchanged, so resending the same value
    // still returns true. Zero means no user has that id.
    return sqlite3_changes(conn.handle()) > 0;
  });
}

}  // namespace murvane::service::accounts
