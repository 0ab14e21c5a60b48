// Roles: list, create, edit, delete, reorder, and the roles of a member.

#include <algorithm>
#include <set>

#include "servers/route_support.hpp"
#include "servers/server_setup.hpp"

namespace murvane::service::servers::routes {

namespace {

constexpr std::size_t kMaxRoles = 250;

void announce_roles(ServerServices& s, const std::string& server_id) {
  s.events->to_server(server_id, "ServerRolesChanged", {{"serverId", server_id}});
}

RoleRow require_role(db::Database& db, const std::string& server_id, const std::string& role_id) {
  auto role = find_role(db, server_id, role_id);
  if (!role) not_found("servers.role_not_found", "The role was not found.");
  return std::move(*role);
}

// Managing roles at all needs ManageRoles and, for anyone but the owner, a
// role of one's own.
void require_role_manager(const Viewer& viewer) {
  require_right(viewer, Flag::ManageRoles);
  if (!viewer.is_owner() && viewer.rank <= 0) {
    fail(bhttp::status::forbidden, "servers.rank_too_low",
         "You need a role of your own to manage roles.");
  }
}

bool valid_color(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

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

}  // namespace

void add_role_routes(http::Router& router, ServerServices& s) {
  router.add(bhttp::verb::get, "/api/servers/{serverId}/roles",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               return ok(s.db.with_connection([&](db::Database& db) {
                 require_viewer(db, server_id, user_id);
                 auto list = json::array();
                 for (const auto& role : roles_of(db, server_id)) list.push_back(role_json(role));
                 return list;
               }));
             });

  router.add(
      bhttp::verb::post, "/api/servers/{serverId}/roles",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        // The body is an empty object; anything in it is ignored.
        rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_role_manager(viewer);
          if (roles_of(db, server_id).size() >= kMaxRoles) {
            fail(bhttp::status::bad_request, "servers.role_limit",
                 "This server has the largest number of roles allowed.");
          }
          result = role_json(add_role(db, server_id, "new role", 0, std::nullopt));
        });
        announce_roles(s, server_id);
        return http::json_response(bhttp::status::created, result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::patch, "/api/servers/{serverId}/roles/{roleId}",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto role_id = path_id(ctx, "roleId");
        const auto body = rest::JsonBody::parse(ctx.request);
        json result;
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          auto role = require_role(db, server_id, role_id);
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
            if (!viewer.is_owner() && (added & ~viewer.permissions)) {
              fail(bhttp::status::forbidden, "servers.forbidden",
                   "You can only grant permissions you hold yourself.",
                   {{"permissions", to_json_list(added & ~viewer.permissions)}});
            }
            role.permissions = *permissions;
          }
          if (role.is_system_default) {
            // The default role keeps its name, has no colour and is never
            // shown separately or mentioned; only its permissions change.
            const auto name = body.text("name", rest::TextRule{.max_chars = kRoleNameMax});
            if (name && *name != role.name) {
              fail(bhttp::status::bad_request, "servers.role_system_default",
                   "The default role cannot be renamed.");
            }
          } else {
            if (body.has("name")) {
              role.name = body.required_text("name", rest::TextRule{.max_chars = kRoleNameMax});
            }
            if (body.value().contains("colorHex")) {
              const auto color = body.text("colorHex", rest::TextRule{.max_chars = 7});
              if (color && !valid_color(*color)) {
                rest::fail_validation("colorHex", "format",
                                      "colorHex must be # and six hexadecimal digits.");
              }
              role.color_hex = color;
              if (role.color_hex) {
                std::transform(role.color_hex->begin(), role.color_hex->end(),
                               role.color_hex->begin(),
                               [](char c) { return static_cast<char>(std::toupper(c)); });
              }
            }
            if (auto value = body.boolean("displaySeparately")) role.display_separately = *value;
            if (auto value = body.boolean("mentionable")) role.mentionable = *value;
          }
          auto update = db.prepare(
              "UPDATE server_roles SET name = ?, color_hex = ?, permissions = ?, "
              "display_separately = ?, mentionable = ? WHERE id = ?");
          update.bind(1, role.name);
          if (role.color_hex) {
            update.bind(2, *role.color_hex);
          } else {
            update.bind_null(2);
          }
          update.bind(3, static_cast<std::int64_t>(role.permissions))
              .bind(4, static_cast<std::int64_t>(role.display_separately))
              .bind(5, static_cast<std::int64_t>(role.mentionable))
              .bind(6, role.id)
              .run();
          result = role_json(role);
        });
        announce_roles(s, server_id);
        return ok(result);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(bhttp::verb::delete_, "/api/servers/{serverId}/roles/{roleId}",
             [&s](const http::RequestContext& ctx) {
               const auto user_id = s.authenticate(ctx.request);
               const auto server_id = path_id(ctx, "serverId");
               const auto role_id = path_id(ctx, "roleId");
               s.db.transaction([&](db::Database& db) {
                 const auto viewer = require_viewer(db, server_id, user_id);
                 const auto role = require_role(db, server_id, role_id);
                 require_role_manager(viewer);
                 if (role.is_system_default) {
                   fail(bhttp::status::bad_request, "servers.role_system_default",
                        "The default role cannot be deleted.");
                 }
                 require_role_manageable(viewer, role);
                 db.prepare(
                       "DELETE FROM permission_overrides WHERE target_type = 'Role' AND "
                       "target_id = ?")
                     .bind(1, role_id)
                     .run();
                 db.prepare("DELETE FROM server_roles WHERE id = ?").bind(1, role_id).run();
                 normalise_role_positions(db, server_id);
               });
               announce_roles(s, server_id);
               return no_content(ctx);
             });

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/roles/order",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const json* list = body.array("roleIds", kMaxRoles + 1);
        if (!list) rest::fail_validation("roleIds", "required", "roleIds is required.");
        const auto ids = id_list(list, "roleIds");
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          require_role_manager(viewer);
          const auto roles = roles_of(db, server_id);
          const auto invalid = [](std::string reason, std::string message) {
            fail(bhttp::status::bad_request, "servers.role_order_invalid", std::move(message),
                 {{"reason", std::move(reason)}});
          };
          std::set<std::string> given(ids.begin(), ids.end());
          if (given.size() != ids.size()) invalid("duplicate", "A role is named twice.");
          if (ids.size() != roles.size()) invalid("omitted", "Every role must be named once.");
          for (const auto& role : roles) {
            if (!given.contains(role.id)) invalid("omitted", "Every role must be named once.");
          }
          // First is the most senior. The default role always stays lowest.
          std::vector<std::string> ordered;
          for (const auto& id : ids) {
            const auto it = std::find_if(roles.begin(), roles.end(),
                                         [&](const RoleRow& role) { return role.id == id; });
            if (!it->is_system_default) ordered.push_back(id);
          }
          const auto count = static_cast<std::int64_t>(ordered.size());
          for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t position = count - i;
            const auto& role = *std::find_if(roles.begin(), roles.end(), [&](const RoleRow& r) {
              return r.id == ordered[static_cast<std::size_t>(i)];
            });
            // Roles at or above one's own rank must stay where they are.
            if (!viewer.is_owner() && role.position >= viewer.rank && role.position != position) {
              fail(bhttp::status::forbidden, "servers.rank_too_low",
                   "You can only move roles below your highest role.", {{"roleId", role.id}});
            }
            db.prepare("UPDATE server_roles SET position = ? WHERE id = ?")
                .bind(1, position)
                .bind(2, role.id)
                .run();
          }
        });
        announce_roles(s, server_id);
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/members/{userId}/roles",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.authenticate(ctx.request);
        const auto server_id = path_id(ctx, "serverId");
        const auto target_id = path_id(ctx, "userId");
        const auto body = rest::JsonBody::parse(ctx.request);
        const json* list = body.array("roleIds", kMaxRoles);
        if (!list) rest::fail_validation("roleIds", "required", "roleIds is required.");
        const auto ids = id_list(list, "roleIds");
        s.db.transaction([&](db::Database& db) {
          const auto viewer = require_viewer(db, server_id, user_id);
          if (!is_member(db, server_id, target_id)) {
            not_found("moderation.member_not_found", "The member was not found.");
          }
          require_role_manager(viewer);
          if (target_id != user_id) require_outranks(db, viewer, target_id);
          const std::set<std::string> wanted(ids.begin(), ids.end());
          const auto held_list = member_role_ids(db, server_id, target_id);
          const std::set<std::string> held(held_list.begin(), held_list.end());
          for (const auto& id : wanted) {
            const auto role = find_role(db, server_id, id);
            if (!role) {
              fail(bhttp::status::bad_request, "servers.role_not_found",
                   "A role in the list was not found.", {{"roleId", id}});
            }
            if (role->is_system_default) {
              fail(bhttp::status::bad_request, "servers.role_system_default",
                   "The default role is held by everyone and cannot be assigned.");
            }
            if (!held.contains(id)) require_role_manageable(viewer, *role);
          }
          for (const auto& id : held) {
            if (wanted.contains(id)) continue;
            require_role_manageable(viewer, require_role(db, server_id, id));
            db.prepare(
                  "DELETE FROM server_member_roles WHERE server_id = ? AND user_id = ? AND "
                  "role_id = ?")
                .bind(1, server_id)
                .bind(2, target_id)
                .bind(3, id)
                .run();
          }
          for (const auto& id : wanted) {
            if (held.contains(id)) continue;
            db.prepare(
                  "INSERT INTO server_member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)")
                .bind(1, server_id)
                .bind(2, target_id)
                .bind(3, id)
                .run();
          }
        });
        s.events->to_server(server_id, "ServerMembersChanged", {{"serverId", server_id}});
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});
}

}  // namespace murvane::service::servers::routes
