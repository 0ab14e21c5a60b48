#pragma once

// Statements that change a server's structure (roles, channels, categories,
// the server record) on behalf of its routes. Callers hold the connection and
// have checked rights and rank.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "servers/store.hpp"

namespace murvane::service::servers {

// Roles.
void update_role(db::Database& db, const RoleRow& role);
// Deletes a non-default role, its surface rules, and closes the gap it left.
void delete_role(db::Database& db, std::string_view server_id, std::string_view role_id);
void set_role_position(db::Database& db, std::string_view role_id, std::int64_t position);
void give_member_role(db::Database& db, std::string_view server_id, std::string_view user_id,
                      std::string_view role_id);
void take_member_role(db::Database& db, std::string_view server_id, std::string_view user_id,
                      std::string_view role_id);

// Channels and categories.
void update_channel(db::Database& db, const ChannelRow& channel);
void delete_channel(db::Database& db, std::string_view channel_id);
void rename_category(db::Database& db, std::string_view category_id, std::string_view name);
// Deletes a category; its channels move to the end of the top level, keeping
// their order.
void delete_category(db::Database& db, std::string_view server_id, std::string_view category_id);
void set_category_position(db::Database& db, std::string_view category_id, std::int64_t position);
void place_channel(db::Database& db, std::string_view channel_id,
                   const std::optional<std::string>& category_id, std::int64_t position);

// The server record.
void rename_server(db::Database& db, std::string_view server_id, std::string_view name);
void set_vanity_code(db::Database& db, std::string_view server_id,
                     const std::optional<std::string>& code);
// True when the code is some invite's code or another server's vanity code.
bool vanity_code_taken(db::Database& db, std::string_view server_id, std::string_view code);
// Deletes the server with everything in it.
void delete_server(db::Database& db, std::string_view server_id);
void set_mentions_enabled(db::Database& db, std::string_view server_id, std::string_view user_id,
                          bool enabled);

}  // namespace murvane::service::servers
