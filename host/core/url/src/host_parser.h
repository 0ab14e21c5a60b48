// Host parsing for the address parser: domains (with IDNA), IPv4, IPv6 and
// opaque hosts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "murvane/url/url.h"

namespace murvane::url::detail {

struct ParsedHost {
  std::string serialized;
  HostKind kind;
};

// `is_opaque` is true for hosts of non-special schemes.
std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII with beStrict = false: UTS #46 non-transitional processing
// followed by the forbidden domain code point check.
std::optional<std::string> domain_to_ascii(std::string_view domain);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace murvane::url::detail
