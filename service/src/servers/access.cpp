/*
 * Works out what a member may do on a server and refuses with 403 when they may not. find_viewer
 * loads the server, checks membership and builds the member's facts from role_standing. It then
 * derives the server permissions and a rank, and the owner gets kOwnerRank. The require_ functions
 * check these results and throw. members_with_channel_rights builds the same facts for every
 * member at once from three queries, and channel_rights answers for one viewer. Both apply the
 * channel's category override rules and its own rules through channel_permissions.
 */
#include "servers/access.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "http/api_error.hpp"

namespace murvane::service::servers {

namespace bhttp = http::bhttp;

namespace {

// One member's roles on one server: the default role's id, the OR of every matched role's
// permissions, and the member's other role ids. rank is the highest position among the non-default
// roles, and stays 0 when only the default role applies.
struct RoleStanding {
  std::string default_role_id;
  PermissionSet role_union = 0;
  std::int64_t rank = 0;
  std::vector<std::string> role_ids;
};

RoleStanding role_standing(db::Database& db, std::string_view server_id, std::string_view user_id) {
  RoleStanding standing;
  // Matches the server's default role for anyone, plus every role the member holds. The ?1
  // placeholder is used in both places.
  auto stmt = db.prepare(
      "SELECT r.id, r.position, r.permissions, r.is_system_default FROM server_roles r "
      "WHERE r.server_id = ?1 AND (r.is_system_default = 1 OR r.id IN ("
      "  SELECT role_id FROM server_member_roles WHERE server_id = ?1 AND user_id = ?2))");
  stmt.bind(1, server_id).bind(2, user_id);
  while (stmt.step()) {
    // The default role's permissions join the union, so every member starts from them.
    standing.role_union |= static_cast<PermissionSet>(stmt.column_int(2));
    if (stmt.column_int(3) != 0) {
      standing.default_role_id = stmt.column_text(0);
    } else {
      standing.role_ids.push_back(stmt.column_text(0));
      standing.rank = std::max(standing.rank, stmt.column_int(1));
    }
  }
  // Clears any stored bits that fall outside kAllPermissions.
  standing.role_union &= kAllPermissions;
  return standing;
}

[[noreturn]] void forbidden(std::string code, std::string message, nlohmann::json metadata = {}) {
  throw http::ApiError(bhttp::status::forbidden, std::move(code), std::move(message),
                       metadata.is_object() ? std::move(metadata) : nlohmann::json::object());
}

}  // namespace

std::optional<Viewer> find_viewer(db::Database& db, std::string_view server_id,
                                  std::string_view user_id) {
  auto server = find_server(db, server_id);
  // A missing server and a non-member both give nothing, and require_viewer turns both into the
  // same 404.
  if (!server || !is_member(db, server_id, user_id)) return std::nullopt;
  Viewer viewer;
  viewer.server = std::move(*server);
  viewer.user_id = std::string(user_id);
  auto standing = role_standing(db, server_id, user_id);
  viewer.facts.user_id = viewer.user_id;
  viewer.facts.is_owner = viewer.server.owner_id == user_id;
  viewer.facts.default_role_id = standing.default_role_id;
  viewer.facts.role_ids = std::move(standing.role_ids);
  viewer.facts.role_union = standing.role_union;
  viewer.permissions = server_permissions(viewer.facts);
  viewer.rank = viewer.facts.is_owner ? kOwnerRank : standing.rank;
  return viewer;
}

Viewer require_viewer(db::Database& db, std::string_view server_id, std::string_view user_id) {
  auto viewer = find_viewer(db, server_id, user_id);
  if (!viewer) {
    throw http::ApiError(bhttp::status::not_found, "moderation.server_not_found",
                         "The server was not found.");
  }
  return std::move(*viewer);
}

void require_right(const Viewer& viewer, Flag flag) {
  if (viewer.can(flag)) return;
  // kFlagNames is indexed by the flag's numeric value.
  const std::string name(kFlagNames[static_cast<std::size_t>(flag)]);
  forbidden("servers.forbidden", "You need the " + name + " permission for this.",
            {{"permission", name}});
}

void require_any_right(const Viewer& viewer, std::initializer_list<Flag> flags) {
  auto names = nlohmann::json::array();
  for (const Flag flag : flags) {
    // Passes as soon as any listed flag is held. When none is held, names lists every flag that
    // was asked for.
    if (viewer.can(flag)) return;
    names.push_back(std::string(kFlagNames[static_cast<std::size_t>(flag)]));
  }
  forbidden("servers.forbidden", "You do not have a permission needed for this.",
            {{"permissions", names}});
}

void require_owner(const Viewer& viewer) {
  if (!viewer.is_owner()) forbidden("servers.owner_only", "Only the server owner can do this.");
}

std::int64_t member_rank(db::Database& db, const ServerRow& server, std::string_view user_id) {
  if (server.owner_id == user_id) return kOwnerRank;
  return role_standing(db, server.id, user_id).rank;
}

void require_outranks(db::Database& db, const Viewer& viewer, std::string_view target_user_id) {
  // No one can target the owner, not even the owner. The owner passes any other target without a
  // rank check.
  if (target_user_id == viewer.server.owner_id) {
    forbidden("servers.rank_too_low", "The server owner cannot be the target of this action.");
  }
  if (viewer.is_owner()) return;
  // Equal rank is refused. For example, a member whose highest position is 5 can act on someone at
  // 4 but not at 5. A target with only the default role has rank 0.
  if (member_rank(db, viewer.server, target_user_id) >= viewer.rank) {
    forbidden("servers.rank_too_low",
              "You can only act on members whose highest role is below yours.");
  }
}

void require_role_manageable(const Viewer& viewer, const RoleRow& role) {
  if (viewer.is_owner()) return;
  // The default role sits below anyone whose rank is above 0. Other roles must sit strictly below
  // the viewer's rank, so rank 5 can manage position 4 but not 5.
  const bool allowed = role.is_system_default ? viewer.rank > 0 : role.position < viewer.rank;
  if (!allowed) {
    forbidden("servers.rank_too_low", "You can only manage roles below your highest role.",
              {{"roleId", role.id}});
  }
}

std::vector<std::string> members_with_channel_rights(db::Database& db, const ChannelRow& channel,
                                                     PermissionSet required) {
  const auto server = find_server(db, channel.server_id);
  if (!server) return {};

  // Roles are read once for the whole server, so each member's facts are built from these maps
  // rather than from one query per member.
  std::string default_role_id;
  PermissionSet default_rights = 0;
  std::unordered_map<std::string, PermissionSet> role_rights;
  auto roles =
      db.prepare("SELECT id, permissions, is_system_default FROM server_roles WHERE server_id = ?");
  roles.bind(1, channel.server_id);
  while (roles.step()) {
    const auto rights = static_cast<PermissionSet>(roles.column_int(1));
    if (roles.column_int(2) != 0) {
      default_role_id = roles.column_text(0);
      default_rights = rights;
    } else {
      role_rights.emplace(roles.column_text(0), rights);
    }
  }

  std::map<std::string, MemberFacts> members;
  auto member_rows = db.prepare("SELECT user_id FROM server_members WHERE server_id = ?");
  member_rows.bind(1, channel.server_id);
  while (member_rows.step()) {
    MemberFacts facts;
    facts.user_id = member_rows.column_text(0);
    facts.is_owner = facts.user_id == server->owner_id;
    facts.default_role_id = default_role_id;
    facts.role_union = default_rights;
    members.emplace(facts.user_id, std::move(facts));
  }
  auto held = db.prepare("SELECT user_id, role_id FROM server_member_roles WHERE server_id = ?");
  held.bind(1, channel.server_id);
  while (held.step()) {
    const auto member = members.find(held.column_text(0));
    const auto role = role_rights.find(held.column_text(1));
    // Skips rows for users who are not in server_members and roles that are not in role_rights,
    // which includes the default role.
    if (member == members.end() || role == role_rights.end()) continue;
    member->second.role_ids.push_back(role->first);
    member->second.role_union |= role->second;
  }

  std::vector<OverrideRule> category_rules;
  if (channel.category_id) category_rules = rules_of(db, *channel.category_id);
  const auto channel_rules = rules_of(db, channel.id);
  std::vector<std::string> holders;
  for (auto& [user_id, facts] : members) {
    // The mask is applied once per member after all roles are ORed in, as role_standing does.
    facts.role_union &= kAllPermissions;
    // channel_permissions lets the owner and Administrator through by itself.
    const PermissionSet rights = channel_permissions(facts, category_rules, channel_rules);
    // required is a set of bits, and a member is counted only when every one of them is present.
    if ((rights & required) == required) holders.push_back(user_id);
  }
  return holders;
}

PermissionSet channel_rights(db::Database& db, const Viewer& viewer, const ChannelRow& channel) {
  // The owner and Administrator get every permission without reading any override rules.
  if (viewer.is_owner() || viewer.can(Flag::Administrator)) return kAllPermissions;
  std::vector<OverrideRule> category_rules;
  if (channel.category_id) category_rules = rules_of(db, *channel.category_id);
  return channel_permissions(viewer.facts, category_rules, rules_of(db, channel.id));
}

}  // namespace murvane::service::servers
