#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::linkpreview {

// An absolute http: or https: address, split into what a fetch needs.
struct WebAddress {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case; an IPv6 literal without brackets
  std::uint16_t port = 0;
  std::string target;  // path and query, percent-encoded, starting with '/'

  bool is_https() const { return scheme == "https"; }
  bool host_is_ipv6_literal() const { return host.find(':') != std::string::npos; }
  // The Host header's value: host, bracketed when IPv6, with a non-default port.
  std::string authority() const;
  // The whole address, without any fragment.
  std::string to_string() const;
};

// Parses an absolute http(s) address. Refused (nothing): other schemes,
// credentials in the authority, empty or non-ASCII host names, characters not
// allowed in a host, bad ports. Leading and trailing white space is ignored;
// tabs and line breaks inside are dropped; spaces and non-ASCII bytes in the
// path and query are percent-encoded; the fragment is dropped.
std::optional<WebAddress> parse_web_address(std::string_view text);

// Resolves a reference (absolute, scheme-relative, absolute-path or relative)
// against `base` and parses the result as above. Nothing when the result is
// not an acceptable http(s) address.
std::optional<WebAddress> resolve_reference(const WebAddress& base, std::string_view reference);

}  // namespace murvane::service::linkpreview
