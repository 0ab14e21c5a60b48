// Roles: list, create, edit, delete, reorder, and the roles of a member.

#include <algorithm>
#include <set>

#include "servers/route_support.hpp"
#include "servers/server_setup.hpp"
#include "servers/structure_store.hpp"

namespace murvane::service::servers::routes {

namespace {

// Counts every role row roles_of returns, the default role included, since the reorder check
// expects the default role among them; creating stops at this count.
constexpr std::size_t kMaxRoles = 250;

// Every caller sends this after call.write has returned, so a request that failed a check, and
// threw, broadcasts nothing.
void announce_roles(ServerServices& s, const std::string& server_id) {
  s.events->to_server(server_id, "ServerRolesChanged", {{"serverId", server_id}});
}

// The lookup is scoped to the given server, so a role id from another server gets the same 404 as
// an unknown id.
RoleRow require_role(db::Database& db, const std::string& server_id, const std::string& role_id) {
  auto role = find_role(db, server_id, role_id);
  if (!role) not_found("servers.role_not_found", "The role was not found.");
  return std::move(*role);
}

// Managing roles at all needs ManageRoles and, for anyone but the owner, a
// role of one's own.
void require_role_manager(const Viewer& viewer) {
  require_right(viewer, Flag::ManageRoles);
  // A rank of 0 or below counts as holding no role of one's own; the owner passes whatever the
  // rank.
  if (!viewer.is_owner() && viewer.rank <= 0) {
    fail(bhttp::status::forbidden, "servers.rank_too_low",
         "You need a role of your own to manage roles.");
  }
}

// Needs exactly '#' and six hex digits of either case: #a1B2c3 passes, #abc fails on length and
// #12345g fails on the last digit.
bool valid_color(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The first entry that is not a UUID string ends the request with 400 naming the field. Order and
// duplicates are kept as sent, and each caller decides what they mean.
std::vector<std::string> id_list(const json* list, const char* field) {
  std::vector<std::string> ids;
  for (const auto& entry : *list) {
    if (!entry.is_string() || !is_uuid(entry.get_ref<const std::string&>())) {
      fail(bhttp::status::bad_request, "common.invalid_id",
           std::string(field) + " must hold valid ids.", {{"field", field}});
    }
    ids.push_back(entry.get<std::string>());
  }
  return ids;
}

// The position each role takes in a new order (first = most senior); the
// default role always stays lowest. 400 `servers.role_order_invalid` unless
// every role is named exactly once.
std::vector<std::pair<RoleRow, std::int64_t>> new_role_positions(
    const std::vector<RoleRow>& roles, const std::vector<std::string>& ids) {
  // fail throws, so each call to invalid ends the function right there.
  const auto invalid = [](std::string reason, std::string message) {
    fail(bhttp::status::bad_request, "servers.role_order_invalid", std::move(message),
         {{"reason", std::move(reason)}});
  };
  std::set<std::string> given(ids.begin(), ids.end());
  // A set smaller than the list means some id repeats; [a, a, b] gives a set of two against a list
  // of three.
  if (given.size() != ids.size()) invalid("duplicate", "A role is named twice.");
  // With no repeats, equal sizes plus every role being in the set prove that the list names
  // exactly the server's roles.
  if (ids.size() != roles.size()) invalid("omitted", "Every role must be named once.");
  for (const auto& role : roles) {
    if (!given.contains(role.id)) invalid("omitted", "Every role must be named once.");
  }
  std::vector<const RoleRow*> ordered;
  // find_if cannot reach end here, because the checks above proved that each id is one of the
  // roles.
  for (const auto& id : ids) {
    const auto it = std::find_if(roles.begin(), roles.end(),
                                 [&](const RoleRow& role) { return role.id == id; });
    // The default role is dropped at this point, so it never receives a new position.
    if (!it->is_system_default) ordered.push_back(&*it);
  }
  std::vector<std::pair<RoleRow, std::int64_t>> positions;
  // Positions count down from the number of non-default roles: for the order [a, b, c], a gets 3,
  // b gets 2 and c gets 1, so the first id is the most senior.
  const auto count = static_cast<std::int64_t>(ordered.size());
  for (std::int64_t i = 0; i < count; ++i) {
    positions.emplace_back(*ordered[static_cast<std::size_t>(i)], count - i);
  }
  return positions;
}

}  // namespace

// Registers the role routes. Each route that changes data runs its checks and writes in one write
// transaction and broadcasts only after that transaction returns.
void add_role_routes(http::Router& router, ServerServices& s) {
  using enum bhttp::verb;

  // No right is declared, so any member of the server can list its roles.
  route(router, s, {.method = get, .path = "/api/servers/{serverId}/roles"},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& role : roles_of(in.db, in.server_id()))
              list.push_back(role_json(role));
            return list;
          }));
        });

  // The body is an empty object; anything in it is ignored.
  route(router, s, {.method = post, .path = "/api/servers/{serverId}/roles", .json_body = true},
        [](const ServerCall& call) {
          // The count is read inside the same write as the insert.
          const auto result = call.write([&](ServerScope& in) {
            require_role_manager(in.viewer);
            if (roles_of(in.db, in.server_id()).size() >= kMaxRoles) {
              fail(bhttp::status::bad_request, "servers.role_limit",
                   "This server has the largest number of roles allowed.");
            }
            // Every new role gets the fixed name 'new role'; renaming it takes a PATCH afterwards.
            return role_json(add_role(in.db, in.server_id(), "new role", 0, std::nullopt));
          });
          announce_roles(call.services(), call.server_id());
          return created(result);
        });

  route(router, s,
        {.method = patch, .path = "/api/servers/{serverId}/roles/{roleId}", .json_body = true},
        [](const ServerCall& call) {
          const auto& body = call.body();
          const auto result = call.write([&](ServerScope& in) {
            const auto& viewer = in.viewer;
            // The role is looked up before the rights checks, so an unknown role id gives 404 even
            // to a caller without ManageRoles.
            auto role = require_role(in.db, in.server_id(), call.id("roleId"));
            require_role_manager(viewer);
            require_role_manageable(viewer, role);
            if (body.has("permissions")) {
              const auto permissions = from_json_list(body.value()["permissions"]);
              if (!permissions) {
                rest::fail_validation("permissions", "value",
                                      "permissions must be a list of permission names.");
              }
              // Nobody grants a right they do not hold.
              const PermissionSet added = *permissions & ~role.permissions;
              // added holds only the rights the role lacks now, so resending rights it already has
              // passes. Example: role {A}, request {A, B}, caller holding {A} gives added {B}, and
              // the 403 names B. Removing rights is not limited this way.
              if (!viewer.is_owner() && (added & ~viewer.permissions)) {
                fail(bhttp::status::forbidden, "servers.forbidden",
                     "You can only grant permissions you hold yourself.",
                     {{"permissions", to_json_list(added & ~viewer.permissions)}});
              }
              // The list replaces the whole set, so any right left out of the list is removed from
              // the role.
              role.permissions = *permissions;
            }
            if (role.is_system_default) {
              // The default role keeps its name, has no colour and is never
              // shown separately or mentioned; only its permissions change.
              const auto name = body.text("name", rest::TextRule{.max_chars = kRoleNameMax});
              // Sending back the current name is accepted, so a client can resend the whole record
              // for the default role without an error.
              if (name && *name != role.name) {
                fail(bhttp::status::bad_request, "servers.role_system_default",
                     "The default role cannot be renamed.");
              }
            } else {
              // An absent name key leaves the name unchanged; a present key must pass
              // required_text.
              if (body.has("name")) {
                role.name = body.required_text("name", rest::TextRule{.max_chars = kRoleNameMax});
              }
              // Checked with contains, so whenever the key is present the colour is replaced by
              // what body.text returns, and an empty result clears the colour.
              if (body.value().contains("colorHex")) {
                const auto color = body.text("colorHex", rest::TextRule{.max_chars = 7});
                if (color && !valid_color(*color)) {
                  rest::fail_validation("colorHex", "format",
                                        "colorHex must be # and six hexadecimal digits.");
                }
                role.color_hex = color;
                // The colour is stored in upper case, so #a1b2c3 is saved and returned as #A1B2C3.
                if (role.color_hex) {
                  std::transform(role.color_hex->begin(), role.color_hex->end(),
                                 role.color_hex->begin(),
                                 [](char c) { return static_cast<char>(std::toupper(c)); });
                }
              }
              if (auto value = body.boolean("displaySeparately")) role.display_separately = *value;
              if (auto value = body.boolean("mentionable")) role.mentionable = *value;
            }
            // Non-default roles are written only after every field has passed its checks, so a bad
            // colour leaves a valid new name unsaved too.
            update_role(in.db, role);
            return role_json(role);
          });
          announce_roles(call.services(), call.server_id());
          return ok(result);
        });

  route(router, s, {.method = delete_, .path = "/api/servers/{serverId}/roles/{roleId}"},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            // The default-role check runs before require_role_manageable, so trying to delete the
            // default role always gives role_system_default and never a rank error.
            const auto role = require_role(in.db, in.server_id(), call.id("roleId"));
            require_role_manager(in.viewer);
            if (role.is_system_default) {
              fail(bhttp::status::bad_request, "servers.role_system_default",
                   "The default role cannot be deleted.");
            }
            require_role_manageable(in.viewer, role);
            delete_role(in.db, in.server_id(), role.id);
          });
          announce_roles(call.services(), call.server_id());
          return no_content(call);
        });

  route(router, s,
        {.method = put, .path = "/api/servers/{serverId}/roles/order", .json_body = true},
        [](const ServerCall& call) {
          // The list is parsed and its ids are checked before the transaction opens, so malformed
          // input never reaches the database.
          const json* list = call.body().array("roleIds", kMaxRoles + 1);
          if (!list) rest::fail_validation("roleIds", "required", "roleIds is required.");
          const auto ids = id_list(list, "roleIds");
          call.write([&](ServerScope& in) {
            require_role_manager(in.viewer);
            // The default role has to be named as well, because every role must appear, but its
            // position is never written.
            const auto positions = new_role_positions(roles_of(in.db, in.server_id()), ids);
            // Every move is checked before any position is written. A refused move therefore
            // leaves all positions as they were, so the order is never half applied.
            for (const auto& [role, position] : positions) {
              // Roles at or above one's own rank must stay where they are.
              if (!in.viewer.is_owner() && role.position >= in.viewer.rank &&
                  role.position != position) {
                fail(bhttp::status::forbidden, "servers.rank_too_low",
                     "You can only move roles below your highest role.", {{"roleId", role.id}});
              }
            }
            // The new positions are written only after all the checks above have passed.
            for (const auto& [role, position] : positions) {
              set_role_position(in.db, role.id, position);
            }
          });
          announce_roles(call.services(), call.server_id());
          return no_content(call);
        });

  route(router, s,
        {.method = put,
         .path = "/api/servers/{serverId}/members/{userId}/roles",
         .json_body = true,
         .right = Flag::ManageRoles,
         .target = Target::MemberOrSelf},
        [](const ServerCall& call) {
          // This list allows at most kMaxRoles ids, one fewer than the reorder list.
          const json* list = call.body().array("roleIds", kMaxRoles);
          if (!list) rest::fail_validation("roleIds", "required", "roleIds is required.");
          const auto ids = id_list(list, "roleIds");
          call.write([&](ServerScope& in) {
            // The declared ManageRoles right and the MemberOrSelf target have already been checked
            // when write opened the server; this adds the rule about holding a role of one's own.
            require_role_manager(in.viewer);
            const auto& target_id = call.target_id();
            // Held in a set, so a repeated id counts once and the order of the list does not
            // matter.
            const std::set<std::string> wanted(ids.begin(), ids.end());
            const auto held_list = member_role_ids(in.db, in.server_id(), target_id);
            const std::set<std::string> held(held_list.begin(), held_list.end());
            // Every wanted role is validated before anything changes. Roles the member already
            // holds skip the manageability check, so a member keeps a role that the caller could
            // not hand out.
            for (const auto& id : wanted) {
              const auto role = find_role(in.db, in.server_id(), id);
              if (!role) {
                fail(bhttp::status::bad_request, "servers.role_not_found",
                     "A role in the list was not found.", {{"roleId", id}});
              }
              if (role->is_system_default) {
                fail(bhttp::status::bad_request, "servers.role_system_default",
                     "The default role is held by everyone and cannot be assigned.");
              }
              if (!held.contains(id)) require_role_manageable(in.viewer, *role);
            }
            // Each role being taken away must pass require_role_manageable, and the removals
            // happen inside the same transaction.
            for (const auto& id : held) {
              if (wanted.contains(id)) continue;
              require_role_manageable(in.viewer, require_role(in.db, in.server_id(), id));
              take_member_role(in.db, in.server_id(), target_id, id);
            }
            // New roles are given only after every removal has passed, in the same transaction.
            for (const auto& id : wanted) {
              if (!held.contains(id)) give_member_role(in.db, in.server_id(), target_id, id);
            }
          });
          // A change to a member's roles alters the member list, not the role list, so this route
          // sends ServerMembersChanged.
          call.services().events->to_server(call.server_id(), "ServerMembersChanged",
                                            {{"serverId", call.server_id()}});
          return no_content(call);
        });
}

}  // namespace murvane::service::servers::routes
