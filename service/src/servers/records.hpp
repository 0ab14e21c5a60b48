#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "servers/permissions.hpp"
#include "servers/store.hpp"

namespace murvane::service::servers {

// The JSON records of the API, with the field names the client reads.

nlohmann::json server_json(db::Database& db, const ServerRow& server, PermissionSet rights);
nlohmann::json category_json(const CategoryRow& category);
nlohmann::json channel_json(const ChannelRow& channel, PermissionSet rights);
nlohmann::json role_json(const RoleRow& role);

// Live presence of a user given the stored preference (the hub knows who is
// connected).
using PresenceLookup =
    std::function<std::string(std::string_view user_id, std::string_view preferred_status)>;

nlohmann::json member_json(const MemberRow& member, const PresenceLookup& presence);
nlohmann::json override_json(const OverrideRule& rule);

}  // namespace murvane::service::servers
