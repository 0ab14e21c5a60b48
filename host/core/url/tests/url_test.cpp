/*
 * Unit tests for the URL parser and its companions: relative resolution, host kinds, a custom
 * scheme, international domain names, numeric limits, invalid UTF-8, opaque-path spaces, origins,
 * form encoding and percent encoding. Most tests run tables of literal inputs through parse and
 * compare serialised getters. href_of folds failures into a "<failure>" marker, so expected
 * rejections sit in the same tables as successes.
 */
#include "murvane/url/url.h"

#include <gtest/gtest.h>

#include <string>

#include "murvane/url/percent_encoding.h"

namespace murvane::url {
namespace {

// A failed parse becomes the text "<failure>", which no successful href can equal.
std::string href_of(std::string_view input) {
  const auto url = parse(input);
  return url ? url->href() : "<failure>";
}

TEST(UrlParse, ResolvesAgainstAParsedBase) {
  const auto base = parse("https://user@example.com:8443/a/b/c?q#f");
  ASSERT_TRUE(base.has_value());
  // "http:d" has a scheme other than the base's, so "d" becomes a host. "https:d" shares the
  // base's scheme and resolves as a relative path. Extra ".." segments stop at the root.
  const struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"d", "https://user@example.com:8443/a/b/d"},
      {"../d", "https://user@example.com:8443/a/d"},
      {"../../../../d", "https://user@example.com:8443/d"},
      {"/d", "https://user@example.com:8443/d"},
      {"?x", "https://user@example.com:8443/a/b/c?x"},
      {"#g", "https://user@example.com:8443/a/b/c?q#g"},
      {"", "https://user@example.com:8443/a/b/c?q"},
      {"//other.org/p", "https://other.org/p"},
      {"http:d", "http://d/"},
      {"https:d", "https://user@example.com:8443/a/b/d"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input, &*base);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
  // Both fail: the first because its base does not parse, the second because a relative input has
  // no base.
  EXPECT_FALSE(parse("d", "not a base").has_value());
  EXPECT_FALSE(parse("d").has_value());
}

// "0x7f.1" is read as IPv4: the hex first part gives 127, and the last part 1 fills the remaining
// three bytes, giving 127.0.0.1.
TEST(UrlParse, ReportsTheKindOfHost) {
  const struct {
    const char* input;
    HostKind kind;
    const char* hostname;
  } cases[] = {
      {"https://Example.COM/", HostKind::kDomain, "example.com"},
      {"http://0x7f.1/", HostKind::kIpv4, "127.0.0.1"},
      {"http://[0:0:0:0:0:ffff:7f00:1]/", HostKind::kIpv6, "[::ffff:7f00:1]"},
      {"murvane://auth?code=x", HostKind::kOpaque, "auth"},
      {"file:///tmp/x", HostKind::kEmpty, ""},
      {"file://localhost/tmp/x", HostKind::kEmpty, ""},
      {"mailto:a@b.c", HostKind::kNone, ""},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->host_kind(), c.kind) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
  }
}

// The deep-link forms of the custom scheme keep their host and path apart.
TEST(UrlParse, CustomSchemeAddresses) {
  const auto auth = parse("murvane://AUTH?code=%20abc%20&invite=x");
  ASSERT_TRUE(auth.has_value());
  EXPECT_EQ(auth->hostname(), "AUTH");
  EXPECT_EQ(auth->query(), "code=%20abc%20&invite=x");
  const auto invite = parse("murvane://invite///XyZ");
  ASSERT_TRUE(invite.has_value());
  EXPECT_EQ(invite->hostname(), "invite");
  EXPECT_EQ(invite->pathname(), "///XyZ");
  const auto no_slashes = parse("murvane:invite/abc");
  ASSERT_TRUE(no_slashes.has_value());
  EXPECT_FALSE(no_slashes->has_host());
  EXPECT_TRUE(no_slashes->has_opaque_path());
}

// Non-ASCII labels are mapped and converted to "xn--" form. Percent-escapes are decoded before
// mapping. Each rejected case must fail the whole parse.
TEST(UrlParse, InternationalDomainNames) {
  const struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"http://fa\xC3\x9F.ExAmPlE/", "http://xn--fa-hia.example/"},
      {"http://\xE2\x98\x83.net/", "http://xn--n3h.net/"},
      {"http://i\xE2\x9D\xA4.ws/", "http://xn--i-7iq.ws/"},
      {"http://XN--N3H.net/", "http://xn--n3h.net/"},
      {"http://\xC3\x9C"
       "BER.example/",
       "http://xn--ber-goa.example/"},
      {"http://\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3.com/", "http://abc.com/"},
      {"http://a\xE3\x80\x82"
       "b\xC3\xBC.com/",
       "http://a.xn--b-eha.com/"},
      {"http://%C3%BC.com/", "http://xn--tda.com/"},
      // ASCII labels never meet the IDNA hyphen and length rules.
      {"http://ab--c.\xC3\xBC/", "http://ab--c.xn--tda/"},
      {"http://-x-.example/", "http://-x-.example/"},
      // Rejected: bad punycode, mixed digit sets in a right-to-left label, a
      // joiner without context, undecodable percent-escapes, U+FFFD.
      {"http://xn--a.com/", "<failure>"},
      {"http://\xD9\xA0\xDB\xB1.com/", "<failure>"},
      {"http://a\xE2\x80\x8D"
       "b.com/",
       "<failure>"},
      {"http://%FF.com/", "<failure>"},
      {"http://\xEF\xBF\xBD.com/", "<failure>"},
  };
  for (const auto& c : cases) EXPECT_EQ(href_of(c.input), c.href) << c.input;
}

// 65535 is the largest port. 4294967296 is 2^32, one past the largest IPv4 value, and a fifth
// dotted part is not IPv4.
TEST(UrlParse, NumbersOutOfRange) {
  EXPECT_EQ(href_of("http://h:0080/"), "http://h/");
  EXPECT_EQ(href_of("http://h:65535/"), "http://h:65535/");
  EXPECT_EQ(href_of("http://h:65536/"), "<failure>");
  EXPECT_EQ(href_of("http://h:99999999999999999999999/"), "<failure>");
  EXPECT_EQ(href_of("http://0xffffffff/"), "http://255.255.255.255/");
  EXPECT_EQ(href_of("http://4294967296/"), "<failure>");
  EXPECT_EQ(href_of("http://999999999999999999999999999.1/"), "<failure>");
  EXPECT_EQ(href_of("http://1.2.3.4.5/"), "<failure>");
}

// Each invalid byte sequence becomes U+FFFD, which then percent-encodes as %EF%BF%BD in path,
// query and fragment alike.
TEST(UrlParse, InvalidUtf8ReadsAsReplacementCharacter) {
  EXPECT_EQ(href_of("http://example.com/a\xFF"
                    "b?c\xC3#d\xE2\x82"),
            "http://example.com/a%EF%BF%BDb?c%EF%BF%BD#d%EF%BF%BD");
}

TEST(UrlParse, OpaquePathKeepsSpacesBeforeQueryDistinct) {
  EXPECT_EQ(href_of("sc:a b ?q"), "sc:a b%20?q");
  EXPECT_EQ(href_of("sc:a b #f"), "sc:a b%20#f");
}

// A blob URL takes its origin from the inner URL for https but not for ftp. File and custom-scheme
// URLs serialise their origin as "null".
TEST(Origin, TupleAndOpaqueOrigins) {
  EXPECT_EQ(parse("https://EXAMPLE.com:443/x")->origin(), "https://example.com");
  EXPECT_EQ(parse("http://[::1]:8080/")->origin(), "http://[::1]:8080");
  EXPECT_EQ(parse("blob:https://a.example/uuid")->origin(), "https://a.example");
  EXPECT_EQ(parse("blob:ftp://a.example/uuid")->origin(), "null");
  EXPECT_EQ(parse("file:///x")->origin(), "null");
  EXPECT_EQ(parse("murvane://auth")->origin(), "null");
}

// Empty pairs are skipped, '+' decodes to a space, a name without '=' gets an empty value, and
// only the first '=' splits. Serialising turns a space into '+', keeps "*-._" and encodes '~' and
// '!'.
TEST(FormUrlencoded, ParsesAndSerialises) {
  const FormEntries entries = parse_form_urlencoded("a=1&&b=%20+x&c&=v&%C3%A7=%FF&d=1=2");
  const FormEntries expected = {
      {"a", "1"}, {"b", "  x"}, {"c", ""}, {"", "v"}, {"\xC3\xA7", "\xEF\xBF\xBD"}, {"d", "1=2"}};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(serialize_form_urlencoded({{"a b", "c&d=e"}, {"\xC3\xA7", "*-._~!"}}),
            "a+b=c%26d%3De&%C3%A7=*-._%7E%21");
}

TEST(PercentEncoding, DecodeLeavesBrokenEscapes) {
  // Escapes that are not two hex digits, such as "%zz", "%4" and a lone "%", are copied through
  // unchanged.
  EXPECT_EQ(percent_decode("%41%4a%zz%4%"), "AJ%zz%4%");
  EXPECT_EQ(percent_encode("a b/\xC3\xA7", EncodeSet::kComponent), "a%20b%2F%C3%A7");
  EXPECT_EQ(percent_encode("a b/?", EncodeSet::kPath), "a%20b/%3F");
}

}  // namespace
}  // namespace murvane::url
