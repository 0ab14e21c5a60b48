#include "hub/account_directory.hpp"

#include "accounts/users.hpp"

namespace murvane::service::hub {

std::optional<UserIdentity> AccountDirectory::find(std::string_view user_id) const {
  const auto user = accounts::find_user(db_, user_id);
  if (!user) return std::nullopt;
  return UserIdentity{user->username, user->display_name};
}

std::string AccountDirectory::preferred_status(std::string_view user_id) const {
  const auto user = accounts::find_user(db_, user_id);
  return user ? user->status : "online";
}

}  // namespace murvane::service::hub
