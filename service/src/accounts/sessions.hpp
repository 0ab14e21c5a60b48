#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::accounts {

// Where a sign-in came from, kept with its session.
struct ClientInfo {
  std::string user_agent;
  std::string ip_address;
};

// A new sign-in session and its first refresh token (returned once; only
// its SHA-256 hash is stored).
struct IssuedSession {
  std::string session_id;
  std::string refresh_token;
};

// Creates a session for `user_id` lasting `ttl` from now. Call inside a
// transaction together with whatever signed the user in.
IssuedSession create_session(db::Database& tx, std::string_view user_id, const ClientInfo& client,
                             std::chrono::seconds ttl);

enum class RefreshStatus {
  rotated,  // a new token was issued; the old one is spent
  invalid,  // unknown token, or its session is revoked or expired
  reused,   // a spent token came back: the session has been revoked
};

struct RefreshResult {
  RefreshStatus status = RefreshStatus::invalid;
  std::string user_id;     // set when rotated or reused
  std::string session_id;  // set when rotated, and when reused: the session just revoked
  std::string refresh_token;
};

// Trades a refresh token for a new one, extending the session by `ttl`.
// Reuse of an already rotated token is taken as theft: the whole session
// (every token descended from the same sign-in) is revoked and committed.
RefreshResult rotate_refresh_token(db::Database& db, std::string_view token,
                                   const ClientInfo& client, std::chrono::seconds ttl);

// The live session whose current refresh token this is.
std::optional<std::string> session_of_refresh_token(db::Database& db, std::string_view token);

struct SessionInfo {
  std::string id;
  std::string user_agent;
  std::string ip_address;
  std::string last_seen_at;
  std::string created_at;
};

// The user's live sessions, most recently seen first.
std::vector<SessionInfo> list_sessions(db::Database& db, std::string_view user_id);

// Revokes one of the user's live sessions; false when the user has no such
// session (another user's id included).
bool revoke_session(db::Database& db, std::string_view user_id, std::string_view session_id);

// Revokes every live session of the user except `keep_session_id`; returns
// the ids of those revoked.
std::vector<std::string> revoke_other_sessions(db::Database& db, std::string_view user_id,
                                               std::string_view keep_session_id);

// Revokes every session of the user (used by a platform ban); returns their
// ids.
std::vector<std::string> revoke_all_sessions(db::Database& db, std::string_view user_id);

enum class SessionStatus {
  live,
  ended,        // revoked, expired or unknown
  user_banned,  // live, but its user is banned platform-wide
};

// The status of each session, in order.
std::vector<SessionStatus> session_statuses(db::Database& db,
                                            std::span<const std::string> session_ids);

}  // namespace murvane::service::accounts
