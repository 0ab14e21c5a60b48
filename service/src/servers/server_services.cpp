/*
 * Registers the server route groups on one router, handing each group the same ServerServices
 * reference, so all of them work against the same database, authentication and collaborators.
 */
#include "servers/server_services.hpp"

#include "servers/route_support.hpp"

namespace murvane::service::servers {

void add_server_routes(http::Router& router, ServerServices& services) {
  routes::add_server_core_routes(router, services);
  routes::add_channel_routes(router, services);
  routes::add_role_routes(router, services);
  routes::add_member_routes(router, services);
  routes::add_invite_routes(router, services);
  routes::add_appearance_routes(router, services);
  routes::add_reaction_role_routes(router, services);
}

}  // namespace murvane::service::servers
