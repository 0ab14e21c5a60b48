#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "servers/permissions.hpp"
#include "servers/store.hpp"

namespace murvane::service::servers {

// Longest names, in characters.
inline constexpr std::size_t kServerNameMax = 100;
inline constexpr std::size_t kChannelNameMax = 100;
inline constexpr std::size_t kCategoryNameMax = 100;
inline constexpr std::size_t kTopicMax = 120;
inline constexpr std::size_t kRoleNameMax = 64;
inline constexpr std::int64_t kSlowmodeMaxSeconds = 21600;

// The built-in bot whose commands every server offers.
inline constexpr std::string_view kDemoBotKey = "murvane-demo-bot";
inline constexpr std::string_view kDemoBotName = "Murvane Bot";

// Creates a server owned by `owner_id` with its default role, the owner as
// its first member, the demo bot's commands and, unless `bare`, a text and a
// voice channel in their categories. Runs inside the caller's transaction.
ServerRow create_server(db::Database& db, std::string_view owner_id, std::string_view name,
                        bool bare = false);

// Adds the next category or channel at the end of its sequence.
CategoryRow add_category(db::Database& db, std::string_view server_id, std::string_view name);
ChannelRow add_channel(db::Database& db, std::string_view server_id,
                       std::optional<std::string> category_id, std::string_view name,
                       std::string_view type, std::optional<std::string> topic);

// Adds a role just above the default role (position 1), moving the others up.
RoleRow add_role(db::Database& db, std::string_view server_id, std::string_view name,
                 PermissionSet permissions, std::optional<std::string> color_hex);

// Renumbers the non-default roles 1..n keeping their order; the default role
// stays at 0.
void normalise_role_positions(db::Database& db, std::string_view server_id);

// Gives the built-in bot's commands to a server (idempotent).
void install_demo_bot_commands(db::Database& db, std::string_view server_id);

}  // namespace murvane::service::servers
