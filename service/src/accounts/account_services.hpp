#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/passwords.hpp"
#include "accounts/users.hpp"
#include "auth/access_token.hpp"
#include "db/database.hpp"
#include "files/file_store.hpp"
#include "http/router.hpp"
#include "rest/auth_guard.hpp"
#include "rest/rate_limiter.hpp"

namespace murvane::service::accounts {

// Tunables of accounts, sessions, request limits and the file store.
struct AccountSettings {
  std::chrono::seconds access_token_ttl{900};
  std::chrono::seconds refresh_token_ttl{std::chrono::hours(24 * 30)};
  std::chrono::seconds handoff_code_ttl{180};
  // Sign-in, registration, handoff and refresh, per client address.
  rest::RateLimit auth_per_address{10, 30};
  // Other writing endpoints, per signed-in user.
  rest::RateLimit per_user{60, 240};
  // Origin the file store's addresses are built on ("http://127.0.0.1:8787").
  // Empty: filled in from the listening address once it is known.
  std::string public_url;
  // Largest avatar upload, in bytes.
  std::size_t avatar_max_bytes = 8 * 1024 * 1024;
  PasswordCost password_cost = PasswordCost::interactive;
};

// The account side of the service, built once by open_service_state and
// shared by the request handlers (and the hub, which authenticates through
// `guard`).
class AccountServices {
 public:
  AccountServices(db::Database& db, const std::filesystem::path& data_dir,
                  AccountSettings settings);

  db::Database& db;
  const AccountSettings settings;
  const auth::AccessTokenCodec codec;
  const rest::AuthGuard guard;
  files::FileStore files;
  rest::RateLimiter limiter;
  // Called after a user changed their own record (profile, presence,
  // avatar), for broadcasting. Set before the server starts.
  std::function<void(const User&)> on_user_changed;
  // Called after sign-in sessions were revoked (one, all others, or a
  // session whose spent refresh token came back), with their ids, so that
  // whatever they still hold open (hub connections) ends at once. Set before
  // the server starts.
  std::function<void(const std::vector<std::string>& session_ids)> on_sessions_revoked;
};

// Adds /api/auth/*, /api/legal/*, /api/users/me* and the file store's
// /files/* routes.
void add_account_routes(http::Router& router, AccountServices& services);

}  // namespace murvane::service::accounts
