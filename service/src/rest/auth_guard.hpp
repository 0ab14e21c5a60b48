#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "accounts/users.hpp"
#include "auth/access_token.hpp"
#include "db/database.hpp"
#include "http/api_error.hpp"
#include "http/types.hpp"

namespace murvane::service::rest {

// Who made a request: the account and the sign-in session whose access token
// it carried.
struct AuthenticatedUser {
  std::string user_id;
  std::string session_id;
};

// Checks access tokens for every authenticated endpoint (REST routes and the
// realtime hub). A token is accepted when its signature and expiry are valid,
// its session has not been revoked and its user exists; a platform-banned
// user is refused with 403. Thread-safe; one instance lives in ServiceState.
class AuthGuard {
 public:
  AuthGuard(db::Database& db, const auth::AccessTokenCodec& codec);

  // The user of the request's `Authorization: Bearer <token>` header.
  // Throws http::ApiError:
  //   401 `auth.authentication_required` — header missing, token malformed,
  //       forged or expired, session revoked, user gone;
  //   403 `auth.platform_banned` — the account is banned platform-wide (the
  //       message contains "platform-wide", which the client acts on).
  AuthenticatedUser authenticate(const http::Request& request) const;

  // The same check for a token carried elsewhere, such as the hub's
  // `access_token` query parameter. Same errors as above.
  AuthenticatedUser authenticate_token(std::string_view token) const;

  // Nothing instead of an error (missing, invalid, revoked or banned).
  std::optional<AuthenticatedUser> try_authenticate_token(std::string_view token) const;

  const auth::AccessTokenCodec& codec() const { return codec_; }

 private:
  db::Database& db_;
  const auth::AccessTokenCodec& codec_;
};

// 403 `auth.platform_banned`, whose message contains "platform-wide".
http::ApiError platform_banned_error();

// Shorthands for handlers: the user of the request, and that user's record.
// `require_user` throws 401 `auth.authentication_required` like authenticate.
accounts::User require_user(db::Database& db, const AuthenticatedUser& who);

}  // namespace murvane::service::rest
