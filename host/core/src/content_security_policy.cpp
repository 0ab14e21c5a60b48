/*
 * Parses a service origin into a lowercased scheme, a host and an optional non-default port. https
 * is accepted for any host, http only for a loopback host. From one or two origins it builds a
 * Content-Security-Policy string. The policy allows the page itself and the asset scheme, the
 * service domain with its subdomains when served over https on a name, and an optional media
 * server. In development mode it also allows localhost on any port and eval.
 */
#include "murvane/content_security_policy.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace murvane {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool is_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string_view part = host.substr(start, dot - start);
    if (part.empty() || part.size() > 3) return false;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size() || value > 255) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

// Expects a lowercased host: letters, digits, dots and hyphens only. It may not start with a dot
// or hyphen, end with a hyphen or contain "..". A trailing dot is allowed.
bool is_reg_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.front() == '-' || host.back() == '-')
    return false;
  bool previous_dot = false;
  for (const char c : host) {
    const bool dot = c == '.';
    if (dot && previous_dot) return false;
    previous_dot = dot;
    if (!(dot || c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "[::1]" || (is_ipv4(host) && host.substr(0, 4) == "127.");
}

// parse_service_origin stores a port only when it differs from the scheme default, so a default
// port is never written out.
std::string authority(const ServiceOrigin& origin, std::string_view host) {
  std::string out(host);
  if (origin.port) out += ":" + std::to_string(*origin.port);
  return out;
}

// Sources for one pair of schemes on the service domain: the domain itself and
// any subdomain of it. An IP address has no subdomains, and the plain-http
// loopback service is reached at exactly its own address.
std::vector<std::string> service_sources(const ServiceOrigin& origin,
                                         std::string_view secure_scheme,
                                         std::string_view plain_scheme) {
  const bool secure = origin.scheme == "https";
  const std::string scheme(secure ? secure_scheme : plain_scheme);
  std::vector<std::string> sources{scheme + "://" + authority(origin, origin.host)};
  if (secure && !is_ip_literal(origin.host)) {
    sources.push_back(scheme + "://" + authority(origin, "*." + origin.host));
  }
  return sources;
}

void append_directive(std::string& policy, std::string_view name,
                      const std::vector<std::string>& sources) {
  if (!policy.empty()) policy += "; ";
  policy += name;
  for (const auto& source : sources) policy += " " + source;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Any host starting with '[' counts as an IPv6 literal here; its contents are checked in
// parse_service_origin.
bool is_ip_literal(std::string_view host) {
  return is_ipv4(host) || (!host.empty() && host.front() == '[');
}

std::optional<ServiceOrigin> parse_service_origin(std::string_view text) {
  const std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  ServiceOrigin origin;
  origin.scheme = to_lower(text.substr(0, sep));
  if (origin.scheme != "https" && origin.scheme != "http") return std::nullopt;

  std::string_view rest = text.substr(sep + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty() || rest.find_first_of("/?#@\\ ") != std::string_view::npos) return std::nullopt;

  std::string_view host = rest;
  std::string_view port;
  if (rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    const std::string_view tail = rest.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return std::nullopt;
      port = tail.substr(1);
    }
    // The text between the brackets may hold only hex digits, colons and dots.
    const std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.empty() ||
        inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
      return std::nullopt;
  } else {
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
  }
  // Lowercasing comes before the name check, so "Example.COM" is accepted as "example.com".
  origin.host = to_lower(host);
  if (origin.host.front() != '[' && !is_reg_name(origin.host)) return std::nullopt;

  // A view that is still default has null data, which means there was no colon. A colon with
  // nothing after it gives non-null empty data, and that is rejected below.
  if (port.data() != nullptr) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 ||
        value > 65535)
      return std::nullopt;
    const unsigned default_port = origin.scheme == "https" ? 443 : 80;
    if (value != default_port) origin.port = static_cast<std::uint16_t>(value);
  }
  if (origin.scheme == "http" && !is_loopback(origin.host)) return std::nullopt;
  return origin;
}

std::string build_content_security_policy(const ServiceOrigin& service,
                                          std::string_view asset_scheme, PolicyMode mode,
                                          const std::optional<ServiceOrigin>& media) {
  const bool dev = mode == PolicyMode::Development;
  const std::string assets = std::string(asset_scheme) + ":";
  const auto service_http = service_sources(service, "https", "http");
  const auto service_ws = service_sources(service, "wss", "ws");
  const std::vector<std::string> local_http = {"http://localhost:*", "http://127.0.0.1:*",
                                               "https://localhost:*", "https://127.0.0.1:*"};
  const std::vector<std::string> local_ws = {"ws://localhost:*", "ws://127.0.0.1:*",
                                             "wss://localhost:*", "wss://127.0.0.1:*"};
  const std::vector<std::string> none;

  // img-src and media-src share this list; font-src is built the same way but leaves out the asset
  // scheme and blob:.
  const auto images =
      concat(concat({"'self'", assets, "data:", "blob:"}, service_http), dev ? local_http : none);
  std::string policy;
  append_directive(policy, "default-src", {"'self'", assets, "data:", "blob:"});
  append_directive(policy, "base-uri", {"'self'"});
  append_directive(policy, "form-action", {"'self'"});
  append_directive(policy, "object-src", {"'none'"});
  append_directive(policy, "frame-ancestors", {"'none'"});
  append_directive(policy, "img-src", images);
  append_directive(policy, "media-src", images);
  append_directive(policy, "font-src",
                   concat(concat({"'self'", "data:"}, service_http), dev ? local_http : none));
  append_directive(policy, "style-src", {"'self'", "'unsafe-inline'"});
  append_directive(policy, "script-src",
                   dev ? std::vector<std::string>{"'self'", "'wasm-unsafe-eval'", "'unsafe-eval'"}
                       : std::vector<std::string>{"'self'", "'wasm-unsafe-eval'"});
  append_directive(policy, "worker-src", {"'self'", "blob:"});
  // The command bridge travels over the web view's own message channel, not
  // over the network, so it needs no connect-src entry of its own.
  // Voice signals over a WebSocket to the media server and asks it over
  // HTTP why a connection failed.
  const auto media_sources =
      media ? concat(service_sources(*media, "https", "http"), service_sources(*media, "wss", "ws"))
            : none;
  append_directive(
      policy, "connect-src",
      concat(concat(concat(concat({"'self'"}, service_http), service_ws), media_sources),
             dev ? concat(local_http, local_ws) : none));
  return policy;
}

}  // namespace murvane
