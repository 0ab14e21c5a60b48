#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service::linkpreview {

namespace net = boost::asio;

// An address range such as 10.0.0.0/8 or fc00::/7.
struct AddressRange {
  net::ip::address network;
  unsigned prefix_length = 0;

  bool contains(const net::ip::address& address) const;
  std::string to_string() const;
};

// Parses `ADDRESS/PREFIX` (or a bare address, meaning a single host). The
// network part is masked to its prefix. Nothing when malformed.
std::optional<AddressRange> parse_address_range(std::string_view text);

// IPv4-mapped IPv6 addresses (::ffff:a.b.c.d) become the IPv4 address they
// carry; every other address is returned unchanged.
net::ip::address unmapped(const net::ip::address& address);

// Why an address may not be fetched from, or nothing for a public address.
// Refused: loopback, private (10/8, 172.16/12, 192.168/16), link-local
// (169.254/16, where cloud metadata services live), shared/CGNAT 100.64/10,
// "this network" 0/8, multicast, reserved 240/4 and broadcast, the IETF,
// benchmarking and documentation ranges; for IPv6 everything outside global
// unicast 2000::/3 (loopback, unspecified, ULA fc00::/7, link-local fe80::/10,
// multicast), Teredo and documentation prefixes, and IPv4 addresses carried
// in mapped, NAT64 or 6to4 form when the carried address is refused.
std::optional<std::string> non_public_reason(const net::ip::address& address);

// Which destinations the preview fetcher may connect to: public addresses on
// the standard web ports, plus explicitly allowed ranges on any port (for
// tests and local development only).
class AddressPolicy {
 public:
  AddressPolicy() = default;
  explicit AddressPolicy(std::vector<AddressRange> allowed,
                         std::vector<std::uint16_t> extra_ports = {});

  // True when a connection to `address`:`port` is allowed.
  bool permits(const net::ip::address& address, std::uint16_t port) const;

  const std::vector<AddressRange>& allowed() const { return allowed_; }

 private:
  std::vector<AddressRange> allowed_;
  std::vector<std::uint16_t> ports_{80, 443};
};

}  // namespace murvane::service::linkpreview
