#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvane {

// The origin of the chat service, a build setting ("https://chat.example.com",
// or "http://127.0.0.1:8787" for the local reference service).
struct ServiceOrigin {
  std::string scheme;  // "https" or "http", lower case
  std::string host;    // lower case; IPv6 literals keep their brackets
  std::optional<std::uint16_t> port;
};

// Parses "scheme://host[:port][/]". Anything else (paths, queries, user
// information, other schemes) is rejected. Plain http is accepted only for a
// loopback host: bearer tokens must never cross a network in the clear.
std::optional<ServiceOrigin> parse_service_origin(std::string_view text);

bool is_ip_literal(std::string_view host);

enum class PolicyMode { Production, Development };

// The content security policy of the web view. `asset_scheme` is the scheme
// under which the compiled-in client is served (without the colon). `media`
// is the origin of the media server that voice connects to, when it is not
// the service's own (another host, or another port of it).
std::string build_content_security_policy(const ServiceOrigin& service,
                                          std::string_view asset_scheme, PolicyMode mode,
                                          const std::optional<ServiceOrigin>& media = std::nullopt);

}  // namespace murvane
