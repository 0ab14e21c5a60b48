/*
 * Tests the link-preview guards on outbound fetches. non_public_reason classifies single IP
 * addresses, and parse_address_range reads CIDR ranges. AddressPolicy combines both with a port
 * rule, while parse_web_address and resolve_reference normalise HTTP(S) addresses. The command
 * line supplies allowed ranges to link_preview_settings. IPv6 forms that embed an IPv4 address
 * (mapped, compatible, NAT64 and 6to4) must be judged by the embedded address.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli_options.hpp"
#include "linkpreview/address_policy.hpp"
#include "linkpreview/web_address.hpp"
#include "service_app.hpp"

namespace murvane::service::linkpreview {
namespace {

// make_address throws on bad text, so every literal in these tables must be a valid address.
net::ip::address ip(const std::string& text) { return net::ip::make_address(text); }

struct AddressCase {
  const char* address;
  bool is_public;
};

TEST(LinkPreviewAddressTest, ClassifiesAddresses) {
  const AddressCase cases[] = {
      // IPv4 public, including the neighbours of refused ranges.
      {"93.184.216.34", true},
      {"8.8.8.8", true},
      {"1.0.0.0", true},
      {"9.255.255.255", true},
      {"11.0.0.0", true},
      {"100.63.255.255", true},
      {"100.128.0.0", true},
      {"126.255.255.255", true},
      {"128.0.0.0", true},
      {"169.253.255.255", true},
      {"169.255.0.0", true},
      {"172.15.255.255", true},
      {"172.32.0.0", true},
      {"192.167.255.255", true},
      {"192.169.0.0", true},
      {"223.255.255.255", true},
      // IPv4 refused.
      {"0.0.0.0", false},
      {"0.255.255.255", false},
      {"10.0.0.1", false},
      {"10.255.255.255", false},
      {"100.64.0.0", false},
      {"100.127.255.255", false},
      {"127.0.0.1", false},
      {"127.255.255.254", false},
      {"169.254.169.254", false},  // cloud metadata
      {"169.254.0.0", false},
      {"172.16.0.0", false},
      {"172.31.255.255", false},
      {"192.168.0.1", false},
      {"192.168.255.255", false},
      {"192.0.0.170", false},
      {"192.0.2.1", false},
      {"198.18.0.1", false},
      {"198.51.100.7", false},
      {"203.0.113.9", false},
      {"224.0.0.1", false},
      {"239.255.255.250", false},
      {"240.0.0.1", false},
      {"255.255.255.255", false},
      // IPv6 public.
      {"2606:2800:220:1:248:1893:25c8:1946", true},
      {"2a00:1450:4001:80b::200e", true},
      {"2001:4860:4860::8888", true},
      {"::ffff:93.184.216.34", true},
      {"64:ff9b::808:808", true},   // NAT64 of 8.8.8.8
      {"2002:5db8:d822::1", true},  // 6to4 of 93.184.216.34
      // IPv6 refused.
      {"::", false},
      {"::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.1.2.3", false},
      {"::ffff:169.254.169.254", false},
      {"::ffff:0.0.0.0", false},
      {"::127.0.0.1", false},         // IPv4-compatible (deprecated)
      {"64:ff9b::7f00:1", false},     // NAT64 of 127.0.0.1
      {"64:ff9b::a9fe:a9fe", false},  // NAT64 of 169.254.169.254
      {"2002:7f00:1::", false},       // 6to4 of 127.0.0.1
      {"2002:c0a8:101::1", false},    // 6to4 of 192.168.1.1
      {"fc00::1", false},
      {"fd12:3456:789a::1", false},
      {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"fe80::1", false},
      {"febf:ffff::1", false},
      {"fec0::1", false},  // site-local (deprecated)
      {"ff02::1", false},
      {"ff05::1:3", false},
      {"100::1", false},  // discard
      {"2001:db8::1", false},
      {"2001::1", false},  // Teredo
      {"2001:2::1", false},
      {"2001:10::1", false},
      {"4000::1", false},  // outside global unicast
  };
  for (const auto& c : cases) {
    const auto reason = non_public_reason(ip(c.address));
    // A public address has no reason. A refused one carries its reason, printed on failure to show
    // which rule fired.
    EXPECT_EQ(!reason.has_value(), c.is_public)
        << c.address << " reason: " << reason.value_or("(public)");
  }
}

TEST(LinkPreviewAddressTest, ParsesRanges) {
  const auto loopback = parse_address_range("127.0.0.1/32");
  ASSERT_TRUE(loopback);
  // An IPv4 range also matches the IPv4-mapped IPv6 form of its addresses, but not IPv6 loopback.
  EXPECT_TRUE(loopback->contains(ip("127.0.0.1")));
  EXPECT_TRUE(loopback->contains(ip("::ffff:127.0.0.1")));  // mapped form is the same host
  EXPECT_FALSE(loopback->contains(ip("127.0.0.2")));
  EXPECT_FALSE(loopback->contains(ip("::1")));

  const auto network = parse_address_range("10.1.2.3/8");  // host bits are dropped
  ASSERT_TRUE(network);
  // Ranges are kept as network plus prefix, with the bits below the prefix cleared.
  EXPECT_EQ(network->to_string(), "10.0.0.0/8");
  EXPECT_TRUE(network->contains(ip("10.200.0.1")));
  EXPECT_FALSE(network->contains(ip("11.0.0.1")));

  const auto ula = parse_address_range("fd00::/8");
  ASSERT_TRUE(ula);
  EXPECT_TRUE(ula->contains(ip("fd12::1")));
  EXPECT_FALSE(ula->contains(ip("fc00::1")));

  const auto host = parse_address_range("::1");
  ASSERT_TRUE(host);
  // A bare address becomes a single-host range of full length.
  EXPECT_EQ(host->prefix_length, 128u);

  EXPECT_TRUE(parse_address_range("0.0.0.0/0"));
  // These are rejected: empty or missing parts, prefixes beyond 32 or 128, negative or
  // trailing-character prefixes, host names, a three-part IPv4 address and whitespace before the
  // prefix.
  for (const char* bad : {"", "/8", "10.0.0.0/", "10.0.0.0/33", "::/129", "10.0.0.0/-1",
                          "10.0.0.0/8x", "example.com/24", "10.0.0/8", "10.0.0.0/ 8"}) {
    EXPECT_FALSE(parse_address_range(bad)) << bad;
  }
}

TEST(LinkPreviewAddressTest, PolicyAllowsPublicOnWebPortsAndAllowedRangesAnywhere) {
  // A default policy permits only public addresses, and only on ports 80 and 443.
  const AddressPolicy strict;
  EXPECT_TRUE(strict.permits(ip("93.184.216.34"), 80));
  EXPECT_TRUE(strict.permits(ip("93.184.216.34"), 443));
  EXPECT_FALSE(strict.permits(ip("93.184.216.34"), 22));
  EXPECT_FALSE(strict.permits(ip("93.184.216.34"), 8080));
  EXPECT_FALSE(strict.permits(ip("127.0.0.1"), 80));
  EXPECT_FALSE(strict.permits(ip("::ffff:127.0.0.1"), 80));

  // An allowed range bypasses both the public check and the port rule, mapped forms included. An
  // extra port widens the port rule for public addresses only, so a loopback address outside the
  // range stays refused even on port 80.
  const AddressPolicy with_loopback({*parse_address_range("127.0.0.1/32")}, {8443});
  EXPECT_TRUE(with_loopback.permits(ip("127.0.0.1"), 45678));
  EXPECT_TRUE(with_loopback.permits(ip("::ffff:127.0.0.1"), 45678));
  EXPECT_FALSE(with_loopback.permits(ip("127.0.0.2"), 80));
  EXPECT_FALSE(with_loopback.permits(ip("::1"), 80));
  EXPECT_TRUE(with_loopback.permits(ip("93.184.216.34"), 8443));
}

struct AddressParseCase {
  const char* input;
  const char* expected;  // serialised, or nullptr when refused
};

TEST(LinkPreviewAddressTest, ParsesWebAddresses) {
  // Normalisation trims surrounding whitespace and lowercases the scheme and host. It drops
  // default ports, a trailing host dot and the fragment, and resolves dot segments. Spaces,
  // non-ASCII bytes, quotes and angle brackets are percent-encoded, backslashes are read as
  // slashes and tabs are removed. An empty authority is skipped, so the first path segment becomes
  // the host.
  const AddressParseCase cases[] = {
      {"https://example.com", "https://example.com/"},
      {"  HTTP://Example.COM:80/a/b?c=d#frag  ", "http://example.com/a/b?c=d"},
      {"https://example.com:443/x", "https://example.com/x"},
      {"https://example.com:8443/x", "https://example.com:8443/x"},
      {"http://example.com./", "http://example.com/"},
      {"http://[::1]:8080/p", "http://[::1]:8080/p"},
      {"http://[2001:db8::1]/", "http://[2001:db8::1]/"},
      {"http://example.com/a/./b/../c", "http://example.com/a/c"},
      {"http://example.com/a b\xC3\xA7", "http://example.com/a%20b%C3%A7"},
      {"http://example.com/p?q=\"<x>\"", "http://example.com/p?q=%22%3Cx%3E%22"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"http://exa\tmple.com/", "http://example.com/"},
      {"ftp://example.com/", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"data:text/html,hi", nullptr},
      {"example.com", nullptr},
      {"//example.com/", nullptr},
      {"http://", nullptr},
      {"http:///path", "http://path/"},  // as browsers read it
      {"http://user:pw@example.com/", nullptr},
      {"http://example.com@127.0.0.1/", nullptr},
      {"http://exa mple.com/", nullptr},
      {"http://ex%61mple.com/", nullptr},
      {"http://\xC3\xB6rnek.com/", nullptr},
      {"http://example.com:0/", nullptr},
      {"http://example.com:65536/", nullptr},
      {"http://example.com:8o/", nullptr},
      {"http://[::1/", nullptr},
      {"http://[::1]x/", nullptr},
      {"http://[v1.fe]/", nullptr},
      {"", nullptr},
  };
  // Also refused: other schemes, inputs with no scheme or no host, user info, and spaces,
  // percent-escapes or non-ASCII in the host. So are ports 0, above 65535 or not numeric, and
  // malformed bracketed hosts.
  for (const auto& c : cases) {
    const auto parsed = parse_web_address(c.input);
    if (c.expected) {
      ASSERT_TRUE(parsed) << c.input;
      EXPECT_EQ(parsed->to_string(), c.expected) << c.input;
    } else {
      EXPECT_FALSE(parsed) << c.input << " -> " << parsed->to_string();
    }
  }
  // A NUL inside the brackets must not hide what follows it from the check.
  using namespace std::string_literals;
  // The std::string literal suffix keeps the embedded NUL inside the string; a C string would end
  // at it.
  for (const auto& hidden : {"http://[::4\0\x1d:]/"s, "http://[::1\0evil]/"s}) {
    EXPECT_FALSE(parse_web_address(hidden)) << hidden.size();
  }
  // A bracketed IPv6 host is stored without brackets in host, and authority() adds them back.
  // Parsing does not judge whether the address is public.
  const auto v6 = parse_web_address("http://[::ffff:127.0.0.1]/");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host, "::ffff:127.0.0.1");
  EXPECT_EQ(v6->authority(), "[::ffff:127.0.0.1]");
}

TEST(LinkPreviewAddressTest, ResolvesReferences) {
  // The base has a non-default port, a directory and a query, so each case shows what carries
  // over. Relative paths join the base directory, and '..' stops at the root. A query-only
  // reference keeps the path, and a fragment-only one keeps path and query. A scheme-relative
  // reference keeps only the scheme, losing the port.
  const auto base = parse_web_address("https://news.example.com:8443/world/story.html?id=7");
  ASSERT_TRUE(base);
  const AddressParseCase cases[] = {
      {"/img/a.png", "https://news.example.com:8443/img/a.png"},
      {"img/a.png", "https://news.example.com:8443/world/img/a.png"},
      {"../img/a.png", "https://news.example.com:8443/img/a.png"},
      {"../../../a.png", "https://news.example.com:8443/a.png"},
      {"./a.png?x=1", "https://news.example.com:8443/world/a.png?x=1"},
      {"?page=2", "https://news.example.com:8443/world/story.html?page=2"},
      {"#top", "https://news.example.com:8443/world/story.html?id=7"},
      {"//cdn.example.net/a.png", "https://cdn.example.net/a.png"},
      {"http://other.example/a.png", "http://other.example/a.png"},
      {"  /padded.png  ", "https://news.example.com:8443/padded.png"},
      {"javascript:alert(1)", nullptr},
      {"data:image/png;base64,AAAA", nullptr},
      {"ftp://example.com/a.png", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Non-HTTP(S) results and an empty reference give nothing, with no fallback to the base.
    const auto resolved = resolve_reference(*base, c.input);
    if (c.expected) {
      ASSERT_TRUE(resolved) << c.input;
      EXPECT_EQ(resolved->to_string(), c.expected) << c.input;
    } else {
      EXPECT_FALSE(resolved) << c.input;
    }
  }
}

TEST(LinkPreviewAddressTest, AllowSettingFromTheCommandLine) {
  std::ostringstream warnings;
  const char* const argv[] = {"murvane-service", "--link-preview-allow", "127.0.0.1/32",
                              "--link-preview-allow=fd00::/8"};
  // The flag works as a separate argument or with '=' and builds up the list in order. Values are
  // checked at parse time: a host name, an oversized prefix, an empty value or a missing value all
  // make parsing fail.
  const auto parsed = parse_cli_options(4, argv, warnings);
  ASSERT_FALSE(parsed.error) << *parsed.error;
  const auto settings = link_preview_settings(parsed.options);
  ASSERT_EQ(settings.allowed_ranges.size(), 2u);
  EXPECT_EQ(settings.allowed_ranges[0].to_string(), "127.0.0.1/32");
  EXPECT_EQ(settings.allowed_ranges[1].to_string(), "fd00::/8");
  // Without the flag, no range is allowed.
  EXPECT_TRUE(link_preview_settings(CliOptions{}).allowed_ranges.empty());

  for (const char* bad : {"localhost", "127.0.0.1/40", ""}) {
    const char* const bad_argv[] = {"murvane-service", "--link-preview-allow", bad};
    EXPECT_TRUE(parse_cli_options(3, bad_argv, warnings).error) << bad;
  }
  const char* const missing[] = {"murvane-service", "--link-preview-allow"};
  EXPECT_TRUE(parse_cli_options(2, missing, warnings).error);
}

}  // namespace
}  // namespace murvane::service::linkpreview
