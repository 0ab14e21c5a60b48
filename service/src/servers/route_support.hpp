/*
 * Holds the helpers that the server route files share: JSON and empty responses, errors thrown as
 * http::ApiError, path ids checked as UUIDs, and route registration through add_server_route. fail
 * is noreturn, so handlers use it to stop early with a status, a code, a message and metadata. The
 * add_*_routes declarations list the route groups.
 */
#pragma once

// Helpers shared by the server route files.

#include <string>
#include <string_view>

#include "http/api_error.hpp"
#include "http/router.hpp"
#include "rest/json_body.hpp"
#include "servers/access.hpp"
#include "servers/ids.hpp"
#include "servers/records.hpp"
#include "servers/server_route.hpp"
#include "servers/server_services.hpp"

namespace murvane::service::servers::routes {

namespace bhttp = http::bhttp;
using json = nlohmann::json;

inline constexpr std::string_view kApi = "/api/servers";
// The same 64 KiB as the default max_body_bytes of ServerRoute.
inline constexpr std::size_t kSmallBody = 64 * 1024;

// The path parameter `name`, checked to be a UUID (400 `common.invalid_id`).
inline std::string path_id(const http::RequestContext& ctx, std::string_view name) {
  // The result of find is dereferenced without a check, so name must be a parameter of the matched
  // route.
  const std::string& value = ctx.params.find(name)->second;
  require_uuid(value, name);
  return value;
}

inline http::Response no_content(const http::RequestContext& ctx) {
  // The response copies the request's HTTP version and is marked no-store; prepare_payload sets
  // the length headers for the empty body.
  http::StringResponse response{bhttp::status::no_content, ctx.request.version()};
  response.set(bhttp::field::cache_control, "no-store");
  response.prepare_payload();
  return response;
}

inline http::Response no_content(const ServerCall& call) { return no_content(call.http()); }

inline http::Response created(const json& body) {
  return http::Response(http::json_response(bhttp::status::created, body));
}

// Shorthand for declaring a route of the server groups.
inline void route(http::Router& router, ServerServices& services, ServerRoute declaration,
                  ServerHandler handler) {
  add_server_route(router, services, std::move(declaration), std::move(handler));
}

inline http::Response ok(const json& body) { return http::json_response(bhttp::status::ok, body); }

// Metadata defaults to an empty object, so every error built here carries a JSON object.
[[noreturn]] inline void fail(bhttp::status status, std::string code, std::string message,
                              json metadata = json::object()) {
  throw http::ApiError(status, std::move(code), std::move(message), std::move(metadata));
}

// Always throws through fail, with status 404.
inline void not_found(std::string code, std::string message) {
  fail(bhttp::status::not_found, std::move(code), std::move(message));
}

// The route groups; each adds its routes.
void add_server_core_routes(http::Router& router, ServerServices& services);
void add_channel_routes(http::Router& router, ServerServices& services);
void add_role_routes(http::Router& router, ServerServices& services);
void add_member_routes(http::Router& router, ServerServices& services);
void add_invite_routes(http::Router& router, ServerServices& services);
void add_appearance_routes(http::Router& router, ServerServices& services);
void add_reaction_role_routes(http::Router& router, ServerServices& services);

}  // namespace murvane::service::servers::routes
