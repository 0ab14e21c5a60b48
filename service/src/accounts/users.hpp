#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::accounts {

// An account as stored in `users`.
struct User {
  std::string id;  // canonical UUID text
  std::string username;
  std::string display_name;
  std::string email;
  std::optional<std::string> avatar_url;
  std::optional<std::string> banner_url;
  std::optional<std::string> about_me;
  std::optional<std::string> pronouns;
  std::string status = "online";  // preferred presence: online, idle, dnd or offline
  bool is_platform_admin = false;
  bool allow_direct_messages_from_non_friends = true;
  bool platform_banned = false;
  std::string created_at;
};

// Lookups. Each takes the database lock for its own statements only; call
// inside `Database::transaction` to combine them with writes.
std::optional<User> find_user(db::Database& db, std::string_view user_id);
std::optional<User> find_user_by_username(db::Database& db, std::string_view username);
// By user name or e-mail address, compared without regard to ASCII case.
std::optional<User> find_user_by_identifier(db::Database& db, std::string_view identifier);

// The signed-in user's own record as the client reads it (camel-case; the
// e-mail address is included, so send it only to that user).
nlohmann::json current_user_json(const User& user);

// What other users may see of an account: id, username, displayName,
// avatarUrl, status. `status` is the stored preference; callers that know
// the user is not connected report `offline` themselves.
nlohmann::json public_user_json(const User& user);

// A new account; the password is already hashed.
struct NewUser {
  std::string username;  // valid and lower-case
  std::string display_name;
  std::string email;
  std::string password_hash;
};

// Inserts the account inside the caller's transaction and returns its id.
// Throws http::ApiError 409 `auth.username_taken` / `auth.email_taken` when
// the name or address (compared without regard to case) is in use.
std::string insert_user(db::Database& tx, const NewUser& user);

// Presence values the service accepts.
bool is_presence(std::string_view status);

// Stores the user's preferred presence; false when the user does not exist.
// Throws http::ApiError 400 for a value that is not a presence.
bool set_user_status(db::Database& db, std::string_view user_id, std::string_view status);

}  // namespace murvane::service::accounts
