/*
 * Backs the hub's user directory, session standings and token check with the accounts store. Names
 * and presence come from find_user, session states come from session_statuses, and hub identities
 * come from the REST auth guard plus the token's own claims.
 */
#include "hub/account_directory.hpp"

#include "accounts/sessions.hpp"
#include "accounts/users.hpp"

namespace murvane::service::hub {

std::optional<UserIdentity> AccountDirectory::find(std::string_view user_id) const {
  const auto user = accounts::find_user(db_, user_id);
  if (!user) return std::nullopt;
  return UserIdentity{user->username, user->display_name};
}

std::string AccountDirectory::preferred_status(std::string_view user_id) const {
  const auto user = accounts::find_user(db_, user_id);
  // An unknown user reads as online, as the empty directory also answers.
  return user ? user->status : "online";
}

std::vector<SessionStanding> AccountSessions::standings(
    std::span<const std::string> session_ids) const {
  const auto statuses = accounts::session_statuses(db_, session_ids);
  std::vector<SessionStanding> standings;
  standings.reserve(statuses.size());
  // Each accounts status maps to the hub standing of the same meaning, and a banned user becomes
  // banned.
  for (const auto status : statuses) {
    switch (status) {
      case accounts::SessionStatus::live:
        standings.push_back(SessionStanding::live);
        break;
      case accounts::SessionStatus::ended:
        standings.push_back(SessionStanding::ended);
        break;
      case accounts::SessionStatus::user_banned:
        standings.push_back(SessionStanding::banned);
        break;
    }
  }
  return standings;
}

TokenAuthenticator account_authenticator(const rest::AuthGuard& guard) {
  // The guard is captured by reference, which is why it must outlive the authenticator. Both the
  // guard's check and the codec's verify must succeed; the second gives the issue and expiry times
  // in whole seconds since the clock's epoch.
  return [&guard](std::string_view token) -> std::optional<HubIdentity> {
    const auto who = guard.try_authenticate_token(token);
    if (!who) return std::nullopt;
    const auto claims = guard.codec().verify(token);
    if (!claims) return std::nullopt;
    using std::chrono::seconds;
    using std::chrono::system_clock;
    return HubIdentity{who->user_id, who->session_id,
                       system_clock::time_point(seconds(claims->issued_at)),
                       system_clock::time_point(seconds(claims->expires_at))};
  };
}

}  // namespace murvane::service::hub
