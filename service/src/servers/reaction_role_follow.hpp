#pragma once

// Reactions that grant roles: a reaction added on a bound message with the
// bound emoji gives the reacting member the role, removing it takes the role
// away.

#include <functional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::servers {

// Applies the bindings of the reaction inside the caller's transaction and
// announces each server whose member roles changed. A binding acts only while
// its binder is still a member who reaches the role.
void follow_reaction_roles(db::Database& db, std::string_view message_id, std::string_view user_id,
                           std::string_view kind, std::string_view key, bool added);

// Where role changes made by reactions on `db` are announced; the server
// routes set it when they are added for that database. Announced while the
// reaction's transaction holds the connection, so a reader asking at once
// waits for the commit.
using RoleChangeAnnouncer = std::function<void(const std::string& server_id)>;
void set_reaction_role_announcer(const db::Database& db, RoleChangeAnnouncer announcer);

}  // namespace murvane::service::servers
