/*
 * Turns typed or redirect-supplied http(s) addresses into scheme, lower-case host, port and
 * percent-encoded target, and resolves references against a base. parse_web_address cleans the
 * input, checks the scheme, skips the slashes, and splits the authority at the first '/', '\\',
 * '?' or '#'. It then checks host and port, removes dot segments from the path and encodes path
 * and query. resolve_reference builds no WebAddress itself: it rewrites each reference form into
 * an absolute string and parses that, so redirect targets pass the same checks as user input.
 */
#include "linkpreview/web_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace murvane::service::linkpreview {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Trims ASCII white space and control characters at both ends and drops
// tabs and line breaks inside, as browsers do with typed addresses.
std::string clean_input(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// The scheme of an absolute reference ("http" from "HTTP://..."), or nothing.
std::optional<std::string> scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  // Example: "example.com:8080/x" counts as having the scheme "example.com", so parse_web_address
  // refuses it instead of reading a host and port.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  return lower(text.substr(0, colon));
}

bool valid_host_name(std::string_view host) {
  // 253 is the longest DNS name; only letters, digits, '-', '.' and '_' pass, so any non-ASCII
  // byte is refused.
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  });
}

// Only a real IPv6 address: "[.]" or "[1.2.3.4]" would be written back
// without brackets as some other host.
bool valid_ipv6_literal(std::string_view host) {
  // 45 characters is the longest textual IPv6 form, one ending in an IPv4 part.
  if (host.empty() || host.size() > 45) return false;
  // inet_pton stops at a NUL byte; anything past it would go out unchecked.
  if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return false;
  const std::string text(host);
  in6_addr address{};
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Percent-encodes what may not stand in a request target as it is.
std::string encode_target(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, space, DEL and above, and some delimiters become %XX in upper-case hex, so a
    // space gives "%20"; '%' itself is kept, so existing escapes pass through unchanged.
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
        c == '}' || c == '|' || c == '^') {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Removes "." and ".." segments from an absolute path.
std::string remove_dot_segments(std::string_view path) {
  // Walks the segments after the leading '/'; ".." drops the last kept segment but never climbs
  // above the root, and a final "." or ".." leaves a trailing slash. Example: "/a/b/../c/." gives
  // "/a/c/".
  std::vector<std::string_view> kept;
  std::size_t start = 1;  // after the leading '/'
  bool trailing_slash = false;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    const auto segment = path.substr(start, end - start);
    const bool last = slash == std::string_view::npos;
    if (segment == ".") {
      trailing_slash = last;
    } else if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      trailing_slash = last;
    } else {
      kept.push_back(segment);
      trailing_slash = false;
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& segment : kept) {
    out += '/';
    out += segment;
  }
  // An empty result, as from "/..", becomes "/".
  if (out.empty() || trailing_slash) out += '/';
  return out;
}

}  // namespace

std::string WebAddress::authority() const {
  // Example: host "::1" over https with port 8443 gives "[::1]:8443"; with port 443 the port would
  // be left out.
  std::string out = host_is_ipv6_literal() ? "[" + host + "]" : host;
  const std::uint16_t default_port = is_https() ? 443 : 80;
  if (port != default_port) out += ":" + std::to_string(port);
  return out;
}

std::string WebAddress::to_string() const { return scheme + "://" + authority() + target; }

std::optional<WebAddress> parse_web_address(std::string_view input) {
  const std::string text = clean_input(input);
  const auto scheme = scheme_of(text);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  std::string_view rest = std::string_view(text).substr(scheme->size() + 1);
  // Browsers accept any number of slashes (and backslashes) here.
  std::size_t slashes = 0;
  while (slashes < rest.size() && (rest[slashes] == '/' || rest[slashes] == '\\')) ++slashes;
  // With no slash after the colon the input is refused, so "http:example.com" gives nothing.
  if (slashes == 0) return std::nullopt;
  rest.remove_prefix(slashes);

  const auto authority_end = rest.find_first_of("/\\?#");
  const std::string_view authority = rest.substr(0, authority_end);
  std::string_view after =
      authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  // Any '@' refuses the whole address instead of splitting off a user part, so nothing before an
  // '@' can pass for the host.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  WebAddress address;
  address.scheme = *scheme;
  std::string_view host;
  std::string_view port_text;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    if (!valid_ipv6_literal(host)) return std::nullopt;
    // After ']' only ":port" may follow; "[::1]x" is refused.
    const auto tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return std::nullopt;
      has_port = true;
      port_text = tail.substr(1);
    }
  } else {
    // Without brackets the first colon starts the port, so an unbracketed IPv6 address leaves a
    // host that fails the name check.
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(colon + 1);
    }
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);  // "example.com."
    if (!valid_host_name(host)) return std::nullopt;
  }
  address.host = lower(host);
  address.port = address.is_https() ? 443 : 80;
  if (has_port && !port_text.empty()) {
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (ec != std::errc{} || end != port_text.data() + port_text.size() || value == 0 ||
        value > 65535) {
      return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(value);
  }

  if (const auto hash = after.find('#'); hash != std::string_view::npos) {
    after = after.substr(0, hash);
  }
  const auto query_start = after.find('?');
  std::string path(after.substr(0, query_start));
  // Only the path turns backslashes into slashes; the query keeps them as they are.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) path = "/";
  // Dot segments are removed before encoding, and encoded dots such as "%2e" are not decoded, so
  // they stay ordinary segments.
  address.target = encode_target(remove_dot_segments(path));
  if (query_start != std::string_view::npos) {
    address.target += encode_target(after.substr(query_start));
  }
  return address;
}

std::optional<WebAddress> resolve_reference(const WebAddress& base, std::string_view input) {
  const std::string reference = clean_input(input);
  if (reference.empty()) return std::nullopt;
  if (scheme_of(reference)) return parse_web_address(reference);
  if (reference.starts_with("//") || reference.starts_with("\\\\")) {
    return parse_web_address(base.scheme + ":" + reference);
  }
  const std::string origin = base.scheme + "://" + base.authority();
  if (reference.front() == '/' || reference.front() == '\\') {
    return parse_web_address(origin + reference);
  }
  const std::string_view base_target = base.target;
  const std::string_view base_path = base_target.substr(0, base_target.find('?'));
  if (reference.front() == '?')
    return parse_web_address(origin + std::string(base_path) + reference);
  if (reference.front() == '#') return parse_web_address(origin + std::string(base_target));
  // For a path without '/', rfind gives npos, npos + 1 wraps to 0, and the directory is empty.
  const auto directory = base_path.substr(0, base_path.rfind('/') + 1);
  return parse_web_address(origin + std::string(directory) + reference);
}

}  // namespace murvane::service::linkpreview
