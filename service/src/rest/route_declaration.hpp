#pragma once

// One way to declare what a REST route needs before its own rule runs, so a
// handler starts from checked inputs instead of repeating the preamble.
//
// The needs are met in a fixed order, the same for every route: the signed-in
// user (401/403), then each path id as a UUID (400 `common.invalid_id`), then
// the JSON body (400 `common.invalid_json` / `common.validation_failed`).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/router.hpp"
#include "rest/json_body.hpp"

namespace murvane::service::rest {

struct RouteNeeds {
  http::bhttp::verb method = http::bhttp::verb::get;
  std::string path = {};
  // False for the few routes that anyone may call.
  bool signed_in = true;
  // Path parameters that must be UUIDs; other parameters stay as sent.
  std::vector<std::string> ids = {};
  bool json_body = false;
  std::size_t max_body_bytes = http::kDefaultBodyLimit;
};

// The checked inputs of one request.
class RouteInputs {
 public:
  RouteInputs(const http::RequestContext& http, std::string user_id, std::optional<JsonBody> body)
      : http_(http), user_id_(std::move(user_id)), body_(std::move(body)) {}

  const http::RequestContext& http() const { return http_; }
  // The signed-in user; empty on routes that need none.
  const std::string& user_id() const { return user_id_; }
  // A path parameter by name (checked when the route lists it in `ids`).
  const std::string& param(std::string_view name) const;
  // The parsed body; only on routes that declare `json_body`.
  const JsonBody& body() const;

 private:
  const http::RequestContext& http_;
  std::string user_id_;
  std::optional<JsonBody> body_;
};

using Authenticate = std::function<std::string(const http::Request&)>;
using DeclaredHandler = std::function<http::Response(const RouteInputs&)>;

// Adds the route; `authenticate` answers the signed-in user or throws.
void add_route(http::Router& router, RouteNeeds needs, Authenticate authenticate,
               DeclaredHandler handler);

}  // namespace murvane::service::rest
