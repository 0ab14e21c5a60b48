/*
 * Matches request paths against route patterns and runs the chosen handler. add parses a pattern
 * into literal and {placeholder} segments and keeps routes ordered so literals are tried first.
 * match splits and percent-decodes the path and picks the first route whose segments and method
 * match; otherwise it collects the methods that would match, for a 405. dispatch builds on match:
 * HEAD falls back to GET, unmatched paths go to the fallback or a 404, and every exception becomes
 * a JSON error response. body_limit_for lets the server pick a body limit from the same match
 * before reading the body.
 */
#include "http/router.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "http/api_error.hpp"
#include "http/url.hpp"
#include "log.hpp"

namespace murvane::service::http {

// Example: "/users/a%20b/" gives ["users", "a b", ""], and "/" gives one empty segment. A segment
// that percent_decode rejects, or that decodes to a slash like %2F, makes the whole path
// unmatched, so encoded slashes cannot change the segment count.
std::optional<std::vector<std::string>> split_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    auto decoded = percent_decode(path.substr(start, end - start));
    if (!decoded || decoded->find('/') != std::string::npos) return std::nullopt;
    parts.push_back(std::move(*decoded));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Pattern "/users/{userId}" yields the literal users and the placeholder userId; "{}" is too short
// and stays literal, and a trailing slash adds an empty literal segment.
void Router::add(bhttp::verb method, std::string_view pattern, Handler handler,
                 RouteOptions options) {
  if (pattern.empty() || pattern.front() != '/') {
    throw std::invalid_argument("route pattern must start with '/': " + std::string(pattern));
  }
  Route route{method, {}, std::move(handler), options};
  std::size_t start = 1;
  while (true) {
    const auto slash = pattern.find('/', start);
    std::string_view text = pattern.substr(start, slash - start);
    const bool is_param = text.size() > 2 && text.front() == '{' && text.back() == '}';
    route.segments.push_back(
        {std::string(is_param ? text.substr(1, text.size() - 2) : text), is_param});
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  routes_.push_back(std::move(route));
  // Literal segments sort before placeholders so "/users/me" beats
  // "/users/{userId}" regardless of the order routes were added in.
  std::stable_sort(routes_.begin(), routes_.end(), [](const Route& a, const Route& b) {
    const std::size_t n = std::min(a.segments.size(), b.segments.size());
    for (std::size_t i = 0; i < n; ++i) {
      // At the first position where one route has a placeholder and the other a literal, the
      // literal route goes first; otherwise stable_sort keeps the order of adding.
      if (a.segments[i].is_param != b.segments[i].is_param) return !a.segments[i].is_param;
    }
    return false;
  });
}

void Router::set_fallback(Handler handler) { fallback_ = std::move(handler); }

std::optional<PathParams> Router::match_segments(const Route& route,
                                                 const std::vector<std::string>& parts) {
  // Segment counts must be equal. Placeholders match any non-empty decoded segment and store it
  // under their name, while literals must match byte for byte.
  if (route.segments.size() != parts.size()) return std::nullopt;
  PathParams params;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Segment& segment = route.segments[i];
    if (segment.is_param) {
      if (parts[i].empty()) return std::nullopt;
      params.emplace(segment.text, parts[i]);
    } else if (segment.text != parts[i]) {
      return std::nullopt;
    }
  }
  return params;
}

// The first route in sorted order whose segments and method both match wins, and allowed is
// emptied. A route whose segments match under another method adds that method once, e.g. [GET,
// DELETE], which dispatch turns into a 405.
Router::Match Router::match(bhttp::verb method, std::string_view path) const {
  Match result;
  const auto parts = split_path(path);
  if (!parts) return result;
  for (const Route& route : routes_) {
    auto params = match_segments(route, *parts);
    if (!params) continue;
    if (route.method == method) {
      result.handler = &route.handler;
      result.options = route.options;
      result.params = std::move(*params);
      result.allowed.clear();
      return result;
    }
    if (std::find(result.allowed.begin(), result.allowed.end(), route.method) ==
        result.allowed.end()) {
      result.allowed.push_back(route.method);
    }
  }
  return result;
}

std::size_t Router::body_limit_for(bhttp::verb method, std::string_view target) const {
  const auto match_result = match(method, split_target(target).path);
  // A request that matches no route, method included, gets kDefaultBodyLimit.
  return match_result.handler ? match_result.options.max_body_bytes : kDefaultBodyLimit;
}

namespace {
// HEAD answers with the GET response's headers and no body.
Response strip_body_for_head(Response response) {
  // The string body is emptied while Content-Length keeps its size, e.g. a 120-byte JSON body
  // becomes an empty body with Content-Length 120. An already empty body is left as it is.
  if (auto* text = std::get_if<StringResponse>(&response)) {
    const auto size = text->body().size();
    if (size > 0) {
      text->body().clear();
      text->content_length(size);
    }
    return response;
  }
  // A file response keeps its header but becomes a string response with the file's size as
  // Content-Length, so the file itself is not sent.
  auto& file = std::get<FileResponse>(response);
  const auto size = file.body().size();
  StringResponse head{std::move(file.base())};
  head.content_length(size);
  return head;
}

// Allowed methods GET and DELETE give the header Allow: GET, DELETE and the metadata {"allowed":
// ["GET", "DELETE"]}.
StringResponse method_not_allowed(const std::vector<bhttp::verb>& allowed, unsigned version) {
  std::string allow;
  auto list = nlohmann::json::array();
  for (const auto method : allowed) {
    const std::string name(bhttp::to_string(method));
    if (!allow.empty()) allow += ", ";
    allow += name;
    list.push_back(name);
  }
  StringResponse response =
      error_response(ApiError(bhttp::status::method_not_allowed, codes::kMethodNotAllowed,
                              "This method is not allowed for this resource.", {{"allowed", list}}),
                     version);
  response.set(bhttp::field::allow, allow);
  return response;
}
}  // namespace

Response Router::dispatch(const Request& request, const tcp::endpoint& remote) const {
  const auto [path, query] = split_target(request.target());
  const bool is_head = request.method() == bhttp::verb::head;
  Response response = [&]() -> Response {
    try {
      Match found = match(request.method(), path);
      // A HEAD request with no route of its own is served by the GET handler, and its body is
      // removed below.
      if (!found.handler && is_head) {
        Match as_get = match(bhttp::verb::get, path);
        if (as_get.handler) found = std::move(as_get);
      }
      if (found.handler) {
        const RequestContext context{request, path, query, found.params, remote};
        return (*found.handler)(context);
      }
      // A path that matches under other methods answers 405 before the fallback is tried.
      if (!found.allowed.empty()) return method_not_allowed(found.allowed, request.version());
      if (fallback_) {
        const PathParams none;
        // The fallback sees the request with an empty set of path parameters.
        const RequestContext context{request, path, query, none, remote};
        return fallback_(context);
      }
      throw not_found_error();
    } catch (const ApiError& error) {
      return error_response(error, request.version());
    } catch (const std::exception& error) {
      // Other exceptions are logged and fall through to the generic 500 below, so their message
      // never reaches the client.
      log_line(std::string("request handler failed: ") + error.what());
    } catch (...) {
      log_line("request handler failed with an unknown exception");
    }
    return error_response(ApiError(bhttp::status::internal_server_error, codes::kUnexpected,
                                   "An unexpected error occurred."),
                          request.version());
  }();
  // Applied after error handling, so error answers to a HEAD request lose their body too.
  if (is_head) return strip_body_for_head(std::move(response));
  return response;
}

}  // namespace murvane::service::http
