/*
 * Turns a bearer access token into the account and session it belongs to, or refuses with an
 * http::ApiError. authenticate takes the token from the Authorization header and passes it to
 * authenticate_token. authenticate_token checks the token with the codec, then asks the database
 * whether its session is still live and whether its user is banned. try_authenticate_token runs
 * the same check but answers nothing instead of throwing, and require_user loads the account
 * record of a user who has already been checked.
 */
#include "rest/auth_guard.hpp"

#include "http/api_error.hpp"
#include "rest/ids.hpp"

namespace murvane::service::rest {

namespace {

http::ApiError authentication_required() {
  return http::ApiError(http::bhttp::status::unauthorized, "auth.authentication_required",
                        "Sign in to continue.");
}

}  // namespace

http::ApiError platform_banned_error() {
  return http::ApiError(http::bhttp::status::forbidden, "auth.platform_banned",
                        "This account is banned platform-wide.");
}

AuthGuard::AuthGuard(db::Database& db, const auth::AccessTokenCodec& codec)
    : db_(db), codec_(codec) {}

AuthenticatedUser AuthGuard::authenticate(const http::Request& request) const {
  const auto header = request.find(http::bhttp::field::authorization);
  if (header == request.end()) throw authentication_required();
  const auto token = auth::bearer_token(header->value());
  if (!token) throw authentication_required();
  return authenticate_token(*token);
}

AuthenticatedUser AuthGuard::authenticate_token(std::string_view token) const {
  const auto claims = codec_.verify(token);
  if (!claims) throw authentication_required();
  // The session must still be live: revoking a session (or a reused refresh
  // token) ends its access tokens at once, not only at their expiry.
  enum class Outcome { ok, unknown, banned };
  // A row comes back only when the session exists, belongs to the token's user, is not revoked and
  // has not expired by now_iso. The join also drops sessions whose user row is gone. Each of these
  // cases therefore lands on unknown and a 401.
  const Outcome outcome = db_.with_connection([&](db::Database& conn) {
    auto stmt = conn.prepare(
        "SELECT u.platform_banned_at IS NOT NULL FROM auth_sessions s "
        "JOIN users u ON u.id = s.user_id "
        "WHERE s.id = ? AND s.user_id = ? AND s.revoked_at IS NULL AND s.expires_at > ?");
    stmt.bind(1, claims->session_id).bind(2, claims->user_id).bind(3, now_iso());
    if (!stmt.step()) return Outcome::unknown;
    return stmt.column_int(0) != 0 ? Outcome::banned : Outcome::ok;
  });
  // Unknown is tested first, so a token without a live session gets a 401 before any ban is
  // considered.
  if (outcome == Outcome::unknown) throw authentication_required();
  if (outcome == Outcome::banned) throw platform_banned_error();
  return AuthenticatedUser{claims->user_id, claims->session_id};
}

std::optional<AuthenticatedUser> AuthGuard::try_authenticate_token(std::string_view token) const {
  try {
    return authenticate_token(token);
  } catch (const http::ApiError&) {
    return std::nullopt;
  }
}

accounts::User require_user(db::Database& db, const AuthenticatedUser& who) {
  auto user = accounts::find_user(db, who.user_id);
  // The account may have been removed after its token was checked; that also counts as not signed
  // in.
  if (!user) throw authentication_required();
  return std::move(*user);
}

}  // namespace murvane::service::rest
