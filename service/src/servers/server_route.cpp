/*
 * Carries out the checks behind ServerCall::read and ServerCall::write, and registers the server
 * routes. add_server_route turns a ServerRoute into rest::RouteNeeds: sign-in required, the path's
 * {...Id} names as the ids to check, and authentication through the services. The handler then
 * receives a ServerCall built from the inputs. open_server finds the caller's Viewer, then checks
 * the declared right and then the target, in that order.
 */
#include "servers/server_route.hpp"

#include "http/api_error.hpp"

namespace murvane::service::servers {

namespace {

[[noreturn]] void throw_self_action() {
  throw http::ApiError(http::bhttp::status::forbidden, "servers.forbidden",
                       "You cannot do this to yourself.", {{"reason", "self"}});
}

// The target must be a member, or the request gets 404. Someone other than the caller must be
// outranked; the caller themself passes unless the route is OtherMember.
void require_target(db::Database& db, const Viewer& viewer, const std::string& target_id,
                    Target target) {
  const bool self = target_id == viewer.user_id;
  if (!is_member(db, viewer.server.id, target_id)) {
    throw http::ApiError(http::bhttp::status::not_found, "moderation.member_not_found",
                         "The member was not found.");
  }
  if (target == Target::OtherMember && self) throw_self_action();
  if (!self) require_outranks(db, viewer, target_id);
}

}  // namespace

Viewer ServerCall::open_server(db::Database& db) const {
  auto viewer = require_viewer(db, server_id(), user_id());
  if (route_.right) require_right(viewer, *route_.right);
  if (route_.target != Target::None) require_target(db, viewer, target_id(), route_.target);
  return viewer;
}

// Keeps each {...} name that ends in Id: /api/servers/{serverId}/members/{userId}/roles gives
// [serverId, userId].
std::vector<std::string> path_ids(std::string_view pattern) {
  std::vector<std::string> ids;
  std::size_t at = 0;
  while ((at = pattern.find('{', at)) != std::string_view::npos) {
    const auto end = pattern.find('}', at);
    const auto name = pattern.substr(at + 1, end - at - 1);
    if (name.ends_with("Id")) ids.emplace_back(name);
    at = end;
  }
  return ids;
}

void add_server_route(http::Router& router, ServerServices& services, ServerRoute route,
                      ServerHandler handler) {
  rest::RouteNeeds needs{.method = route.method,
                         .path = route.path,
                         .signed_in = true,
                         .ids = path_ids(route.path),
                         .json_body = route.json_body,
                         .max_body_bytes = route.max_body_bytes};
  rest::add_route(
      router, std::move(needs),
      [&services](const http::Request& request) { return services.authenticate(request); },
      [&services, route = std::move(route),
       handler = std::move(handler)](const rest::RouteInputs& inputs) {
        return handler(ServerCall(inputs, services, route));
      });
}

}  // namespace murvane::service::servers
