#pragma once

#include "db/database.hpp"
#include "hub/access_policy.hpp"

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

}  // namespace murvane::service::hub
