/*
 * Decides which IP addresses a link preview may connect to. Fixed tables name IPv4 and IPv6 blocks
 * that are not public, and IPv4 embedded in IPv6 (mapped, NAT64, 6to4) is judged as the IPv4
 * address it reaches. CIDR text parses into `AddressRange` values with host bits cleared.
 * `AddressPolicy::permits` lets configured ranges through on any port, refuses any other
 * non-public address, and lets public addresses through only on a listed port.
 */
#include "linkpreview/address_policy.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace murvane::service::linkpreview {

namespace {

using Bytes4 = net::ip::address_v4::bytes_type;
using Bytes6 = net::ip::address_v6::bytes_type;

template <std::size_t N>
bool prefix_matches(const std::array<unsigned char, N>& value,
                    const std::array<unsigned char, N>& network, unsigned prefix_length) {
  for (std::size_t i = 0; i < N && prefix_length > 0; ++i) {
    const unsigned bits = std::min(prefix_length, 8u);
    // `bits` is 1 to 8 here, so the shift is 0 to 7, and the cast drops the high bits.
    const auto mask = static_cast<unsigned char>(0xFFu << (8 - bits));
    if ((value[i] & mask) != (network[i] & mask)) return false;
    prefix_length -= bits;
  }
  return true;
}

template <std::size_t N>
std::array<unsigned char, N> masked(std::array<unsigned char, N> value, unsigned prefix_length) {
  for (std::size_t i = 0; i < N; ++i) {
    const unsigned bits = std::min(prefix_length, 8u);
    value[i] &= static_cast<unsigned char>(bits == 0 ? 0 : 0xFFu << (8 - bits));
    prefix_length -= bits;
  }
  return value;
}

// One refused IPv4 block and the label reported for it.
struct V4Range {
  Bytes4 network;
  unsigned prefix;
  const char* reason;
};

// Ranges that are not reachable on the public internet, or must never be.
constexpr std::array<V4Range, 15> kRefusedV4{{
    {{0, 0, 0, 0}, 8, "this network"},
    {{10, 0, 0, 0}, 8, "private"},
    {{100, 64, 0, 0}, 10, "shared address space"},
    {{127, 0, 0, 0}, 8, "loopback"},
    {{169, 254, 0, 0}, 16, "link-local"},
    {{172, 16, 0, 0}, 12, "private"},
    {{192, 0, 0, 0}, 24, "protocol assignments"},
    {{192, 0, 2, 0}, 24, "documentation"},
    {{192, 88, 99, 0}, 24, "relay anycast"},
    {{192, 168, 0, 0}, 16, "private"},
    {{198, 18, 0, 0}, 15, "benchmarking"},
    {{198, 51, 100, 0}, 24, "documentation"},
    {{203, 0, 113, 0}, 24, "documentation"},
    {{224, 0, 0, 0}, 4, "multicast"},
    {{240, 0, 0, 0}, 4, "reserved"},  // includes the broadcast address
}};

// Returns the label of the first range that matches; nothing means the address is public.
std::optional<std::string> v4_reason(const net::ip::address_v4& address) {
  const Bytes4 bytes = address.to_bytes();
  for (const auto& range : kRefusedV4) {
    if (prefix_matches(bytes, range.network, range.prefix)) return range.reason;
  }
  return std::nullopt;
}

// Reads four bytes starting at `offset`: 12 for the last 32 bits, 2 for the address 6to4 carries
// in bytes 2 to 5.
net::ip::address_v4 v4_from(const Bytes6& bytes, std::size_t offset) {
  return net::ip::address_v4(
      Bytes4{bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]});
}

std::optional<std::string> v6_reason(const net::ip::address_v6& address) {
  const Bytes6 bytes = address.to_bytes();
  const auto in = [&bytes](const Bytes6& network, unsigned prefix) {
    return prefix_matches(bytes, network, prefix);
  };
  // IPv4 carried inside IPv6 reaches the IPv4 address: judge that one.
  if (in({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96)) {
    if (auto why = v4_reason(v4_from(bytes, 12))) return "mapped " + *why;
    return std::nullopt;
  }
  if (in({0x00, 0x64, 0xff, 0x9b}, 96)) {  // NAT64 well-known prefix
    if (auto why = v4_reason(v4_from(bytes, 12))) return "NAT64 " + *why;
    return std::nullopt;
  }
  if (in({0x20, 0x02}, 16)) {  // 6to4
    if (auto why = v4_reason(v4_from(bytes, 2))) return "6to4 " + *why;
    return std::nullopt;
  }
  if (address.is_loopback()) return "loopback";
  if (address.is_unspecified()) return "unspecified";
  if (address.is_multicast()) return "multicast";
  if (in({0xfe, 0x80}, 10)) return "link-local";
  if (in({0xfc, 0x00}, 7)) return "unique local";
  // Everything outside 2000::/3 is refused here, so the checks below only narrow global unicast
  // space.
  if (!in({0x20, 0x00}, 3)) return "not global unicast";
  if (in({0x20, 0x01, 0x00, 0x00}, 32)) return "Teredo";
  if (in({0x20, 0x01, 0x0d, 0xb8}, 32)) return "documentation";
  if (in({0x20, 0x01, 0x00, 0x02, 0x00, 0x00}, 48)) return "benchmarking";
  if (in({0x20, 0x01, 0x00, 0x10}, 28)) return "ORCHID";
  return std::nullopt;
}

}  // namespace

// Turns an IPv4-mapped IPv6 address into plain IPv4 so both spellings compare alike; other
// addresses pass through unchanged.
net::ip::address unmapped(const net::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return address;
}

// A candidate of the other family never matches, even after unmapping.
bool AddressRange::contains(const net::ip::address& candidate) const {
  const auto value = unmapped(candidate);
  if (value.is_v4() != network.is_v4()) return false;
  if (value.is_v4()) {
    return prefix_matches(value.to_v4().to_bytes(), network.to_v4().to_bytes(), prefix_length);
  }
  return prefix_matches(value.to_v6().to_bytes(), network.to_v6().to_bytes(), prefix_length);
}

std::string AddressRange::to_string() const {
  return network.to_string() + "/" + std::to_string(prefix_length);
}

std::optional<AddressRange> parse_address_range(std::string_view text) {
  const auto slash = text.find('/');
  // With no slash, `substr(0, npos)` takes the whole text.
  const std::string host(text.substr(0, slash));
  boost::system::error_code ec;
  const auto parsed = net::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  const auto address = unmapped(parsed);
  const unsigned width = address.is_v4() ? 32 : 128;
  unsigned prefix = width;
  if (slash != std::string_view::npos) {
    const auto digits = text.substr(slash + 1);
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
    if (digits.empty() || err != std::errc{} || end != digits.data() + digits.size() ||
        prefix > width) {
      return std::nullopt;
    }
  }
  if (address.is_v4()) {
    return AddressRange{net::ip::address_v4(masked(address.to_v4().to_bytes(), prefix)), prefix};
  }
  return AddressRange{net::ip::address_v6(masked(address.to_v6().to_bytes(), prefix)), prefix};
}

// Nothing means public.
std::optional<std::string> non_public_reason(const net::ip::address& address) {
  if (address.is_v4()) return v4_reason(address.to_v4());
  return v6_reason(address.to_v6());
}

AddressPolicy::AddressPolicy(std::vector<AddressRange> allowed,
                             std::vector<std::uint16_t> extra_ports)
    : allowed_(std::move(allowed)) {
  // The extra ports are appended after whatever `ports_` already holds.
  ports_.insert(ports_.end(), extra_ports.begin(), extra_ports.end());
}

// Configured ranges are checked first, so they may reach non-public addresses on any port. Other
// addresses must be public and use a listed port.
bool AddressPolicy::permits(const net::ip::address& address, std::uint16_t port) const {
  for (const auto& range : allowed_) {
    if (range.contains(address)) return true;
  }
  if (non_public_reason(address)) return false;
  return std::find(ports_.begin(), ports_.end(), port) != ports_.end();
}

}  // namespace murvane::service::linkpreview
