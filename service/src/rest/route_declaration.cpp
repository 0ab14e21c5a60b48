/*
 * Wraps a handler in the checks its RouteNeeds declare and registers the result with the router.
 * On each request the wrapper authenticates, validates the path ids and parses the body, in that
 * order, and then hands RouteInputs to the handler. RouteInputs throws logic_error when a handler
 * asks for a path parameter or body that its route does not have.
 */
#include "rest/route_declaration.hpp"

#include <stdexcept>

#include "http/api_error.hpp"
#include "rest/ids.hpp"

namespace murvane::service::rest {

const std::string& RouteInputs::param(std::string_view name) const {
  const auto it = http_.params.find(name);
  if (it == http_.params.end()) {
    throw std::logic_error("route has no path parameter " + std::string(name));
  }
  return it->second;
}

const JsonBody& RouteInputs::body() const {
  if (!body_) throw std::logic_error("route did not declare a JSON body");
  return *body_;
}

void add_route(http::Router& router, RouteNeeds needs, Authenticate authenticate,
               DeclaredHandler handler) {
  const auto method = needs.method;
  const std::string path = needs.path;
  // Only the body limit reaches the router as an option; the other needs are checked inside the
  // wrapper.
  const http::RouteOptions options{.max_body_bytes = needs.max_body_bytes};
  router.add(
      method, path,
      [needs = std::move(needs), authenticate = std::move(authenticate),
       handler = std::move(handler)](const http::RequestContext& ctx) {
        std::string user_id;
        if (needs.signed_in) user_id = authenticate(ctx.request);
        // The find result is dereferenced without a check, so every name in ids has to be a
        // parameter of the route's path.
        for (const auto& name : needs.ids) require_uuid(ctx.params.find(name)->second, name);
        std::optional<JsonBody> body;
        if (needs.json_body) body = JsonBody::parse(ctx.request);
        return handler(RouteInputs(ctx, std::move(user_id), std::move(body)));
      },
      options);
}

}  // namespace murvane::service::rest
