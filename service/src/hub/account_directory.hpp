#pragma once

#include "db/database.hpp"
#include "hub/access_policy.hpp"
#include "hub/hub_service.hpp"
#include "hub/session_watch.hpp"
#include "rest/auth_guard.hpp"

namespace murvane::service::hub {

// Names and chosen presence of users, read from the accounts table.
class AccountDirectory final : public UserDirectory {
 public:
  explicit AccountDirectory(db::Database& db) : db_(db) {}
  std::optional<UserIdentity> find(std::string_view user_id) const override;
  std::string preferred_status(std::string_view user_id) const override;

 private:
  db::Database& db_;
};

// Sessions as the accounts tables know them: live, ended (revoked, expired,
// gone) or of a platform-banned user.
class AccountSessions final : public SessionDirectory {
 public:
  explicit AccountSessions(db::Database& db) : db_(db) {}
  std::vector<SessionStanding> standings(std::span<const std::string> session_ids) const override;

 private:
  db::Database& db_;
};

// Authenticates hub connections as the REST routes are authenticated, and
// adds the session and the lifetime of the token. `guard` must outlive it.
TokenAuthenticator account_authenticator(const rest::AuthGuard& guard);

}  // namespace murvane::service::hub
