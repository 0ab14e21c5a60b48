#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/types.hpp"

namespace murvane::service::http {

using Handler = std::function<Response(const RequestContext&)>;

struct RouteOptions {
  // Largest request body this route accepts; larger ones get 413 before the
  // body is read.
  std::size_t max_body_bytes = kDefaultBodyLimit;
};

// Maps a method and a path pattern to a handler. Patterns are absolute paths
// whose segments are literals or `{name}` placeholders, each matching exactly
// one non-empty segment ("/api/servers/{serverId}/channels"). Literal routes
// win over placeholder routes at the same position, whatever the order they
// were added in.
//
// A path that matches a route under another method answers 405 with Allow;
// a path no route matches goes to the fallback handler (the static web
// client) or answers 404. HEAD is served by the GET route without a body.
// Handlers throw ApiError to answer with an error body; any other exception
// becomes 500 `common.unexpected`.
//
// Routes are added before the server starts; dispatch is then read-only and
// safe from several threads.
class Router {
 public:
  void add(bhttp::verb method, std::string_view pattern, Handler handler,
           RouteOptions options = {});
  void set_fallback(Handler handler);

  struct Match {
    const Handler* handler = nullptr;
    RouteOptions options;
    PathParams params;
    std::vector<bhttp::verb> allowed;  // methods of routes matching the path, when none matched
  };
  Match match(bhttp::verb method, std::string_view path) const;

  std::size_t body_limit_for(bhttp::verb method, std::string_view target) const;

  Response dispatch(const Request& request, const tcp::endpoint& remote) const;

 private:
  struct Segment {
    std::string text;
    bool is_param = false;
  };
  struct Route {
    bhttp::verb method;
    std::vector<Segment> segments;
    Handler handler;
    RouteOptions options;
  };

  static std::optional<PathParams> match_segments(const Route& route,
                                                  const std::vector<std::string>& parts);

  std::vector<Route> routes_;
  Handler fallback_;
};

// Splits an encoded path into decoded segments; nothing when it is not an
// absolute path or holds a malformed escape or an encoded '/'.
std::optional<std::vector<std::string>> split_path(std::string_view path);

}  // namespace murvane::service::http
