/*
 * Declares the row structs of the server tables and the functions that read and write them.
 * Optional fields hold nullable columns, and numbers and flags default to zero or false, except
 * mentions_enabled, which defaults to true. Lookups return an empty optional when nothing matches,
 * and lists come back in a fixed order. The writers bind their arguments as given and never check
 * that the referenced server, user or role exists.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "servers/permissions.hpp"

namespace murvane::service::servers {

// Rows of the server tables. Functions here run plain statements; callers
// hold the connection (Database::with_connection or transaction).

struct ServerRow {
  std::string id;
  std::string name;
  std::string owner_id;
  std::optional<std::string> icon_url;
  std::optional<std::string> background_url;
  std::optional<std::string> vanity_code;
  std::string created_at;
};

// Positions are 0 for the default role and 1..n for the rest after normalise_role_positions, and
// roles_of lists larger positions first.
struct RoleRow {
  std::string id;
  std::string server_id;
  std::string name;
  std::optional<std::string> color_hex;
  std::int64_t position = 0;
  // Holds only bits inside kAllPermissions when read through roles_of or find_role.
  PermissionSet permissions = 0;
  bool display_separately = false;
  bool mentionable = false;
  bool is_system_default = false;
};

struct CategoryRow {
  std::string id;
  std::string server_id;
  std::string name;
  std::int64_t position = 0;
};

// The position counts within the channel's category, or within the top-level sequence shared with
// categories when category_id is empty.
struct ChannelRow {
  std::string id;
  std::string server_id;
  std::optional<std::string> category_id;
  std::string name;
  std::optional<std::string> topic;
  std::string type;
  std::int64_t position = 0;
  std::int64_t slowmode_seconds = 0;
};

struct MemberRow {
  std::string server_id;
  std::string user_id;
  std::string username;
  std::string display_name;
  std::optional<std::string> nickname;
  std::optional<std::string> avatar_url;
  // Filled from the user's own users.status column, not from live presence.
  std::string preferred_status;
  bool is_muted = false;
  bool is_text_muted = false;
  std::optional<std::string> timed_out_until;
  // True unless the stored flag is 0 when read through find_member or members_of.
  bool mentions_enabled = true;
  std::string joined_at;
  std::vector<std::string> role_ids;  // without the default role
};

std::optional<ServerRow> find_server(db::Database& db, std::string_view server_id);
// Matches the vanity_code column exactly; there is no case folding in the query.
std::optional<ServerRow> find_server_by_vanity(db::Database& db, std::string_view code);
// The servers the user belongs to, oldest membership first.
std::vector<ServerRow> servers_of_user(db::Database& db, std::string_view user_id);
// Returns 0 for a server with no members, and for an unknown server id.
std::int64_t member_count(db::Database& db, std::string_view server_id);

// Roles in role order: position descending, then name.
std::vector<RoleRow> roles_of(db::Database& db, std::string_view server_id);
std::optional<RoleRow> find_role(db::Database& db, std::string_view server_id,
                                 std::string_view role_id);

std::vector<CategoryRow> categories_of(db::Database& db, std::string_view server_id);
std::optional<CategoryRow> find_category(db::Database& db, std::string_view server_id,
                                         std::string_view category_id);
// Uncategorised channels come first, then the others grouped by category id, each ordered by
// position.
std::vector<ChannelRow> channels_of(db::Database& db, std::string_view server_id);
std::optional<ChannelRow> find_channel(db::Database& db, std::string_view server_id,
                                       std::string_view channel_id);
// A channel by id alone, for the /channels/{id} routes.
std::optional<ChannelRow> find_channel_anywhere(db::Database& db, std::string_view channel_id);

bool is_member(db::Database& db, std::string_view server_id, std::string_view user_id);
std::optional<MemberRow> find_member(db::Database& db, std::string_view server_id,
                                     std::string_view user_id);
// Members in join order; `after` (joined_at, user_id) starts after that key.
std::vector<MemberRow> members_of(db::Database& db, std::string_view server_id,
                                  std::optional<std::pair<std::string, std::string>> after = {},
                                  std::optional<std::int64_t> limit = {});
std::vector<std::string> member_role_ids(db::Database& db, std::string_view server_id,
                                         std::string_view user_id);

// Rules come in their stored order, which replace_rules sets from the vector it is given.
std::vector<OverrideRule> rules_of(db::Database& db, std::string_view surface_id);
void replace_rules(db::Database& db, std::string_view server_id, std::string_view surface_id,
                   const std::vector<OverrideRule>& rules);

// Adds the user as a member (no roles) unless already one.
void add_member(db::Database& db, std::string_view server_id, std::string_view user_id,
                std::string_view joined_at);
void remove_member(db::Database& db, std::string_view server_id, std::string_view user_id);

// The id of an active ban, or nothing when the user has no active ban on that server.
std::optional<std::string> active_ban_id(db::Database& db, std::string_view server_id,
                                         std::string_view user_id);

void log_moderation(db::Database& db, std::string_view server_id, std::string_view action,
                    std::string_view actor_id, std::optional<std::string_view> target_id,
                    std::optional<std::string_view> reason);

// Display name of a user, or nothing when unknown.
std::optional<std::string> user_display_name(db::Database& db, std::string_view user_id);
// True when a users row with this id exists.
bool user_exists(db::Database& db, std::string_view user_id);

}  // namespace murvane::service::servers
