/*
 * Tests the Content-Security-Policy builder and the service-origin parser that feeds it.
 * parse_service_origin accepts only a bare scheme, host and optional port, and normalises case, a
 * trailing slash and a default port. build_content_security_policy turns that origin, an app
 * scheme name, a mode and an optional media-server origin into a semicolon-separated policy. The
 * tests compare policies directive by directive through directives(), so directive order is not
 * checked, but the order of sources within each directive is.
 */
#include "murvane/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace murvane {
namespace {

// Splits a policy into directive name -> source list.
std::map<std::string, std::string> directives(const std::string& policy) {
  // Each part is trimmed of leading spaces. The text up to the first space is the directive name
  // and the rest is its source list, so a repeated name would replace the earlier entry.
  std::map<std::string, std::string> out;
  std::stringstream stream(policy);
  std::string part;
  while (std::getline(stream, part, ';')) {
    const auto first = part.find_first_not_of(' ');
    part = part.substr(first);
    const auto space = part.find(' ');
    out[part.substr(0, space)] = part.substr(space + 1);
  }
  return out;
}

// On a parse failure this records a failed expectation and continues with a default-built origin,
// so one bad case does not stop the others.
ServiceOrigin origin(std::string_view text) {
  auto parsed = parse_service_origin(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(ServiceOrigin{});
}

TEST(ContentSecurityPolicy, ProductionPolicyForHttpsServiceDomain) {
  const auto policy = directives(build_content_security_policy(
      origin("https://chat.example.com"), "murvane-app", PolicyMode::Production));
  // The service host and its subdomains are allowed only for images, media, fonts and connections,
  // with wss added for connections. Scripts stay limited to 'self' plus WebAssembly compilation.
  // The app scheme appears only in default-src, img-src and media-src.
  const std::map<std::string, std::string> expected = {
      {"default-src", "'self' murvane-app: data: blob:"},
      {"base-uri", "'self'"},
      {"form-action", "'self'"},
      {"object-src", "'none'"},
      {"frame-ancestors", "'none'"},
      {"img-src",
       "'self' murvane-app: data: blob: https://chat.example.com https://*.chat.example.com"},
      {"media-src",
       "'self' murvane-app: data: blob: https://chat.example.com https://*.chat.example.com"},
      {"font-src", "'self' data: https://chat.example.com https://*.chat.example.com"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"script-src", "'self' 'wasm-unsafe-eval'"},
      {"worker-src", "'self' blob:"},
      {"connect-src",
       "'self' https://chat.example.com https://*.chat.example.com wss://chat.example.com "
       "wss://*.chat.example.com"},
  };
  EXPECT_EQ(policy, expected);
}

TEST(ContentSecurityPolicy, DevelopmentPolicyAddsLocalSourcesAndEval) {
  const auto prod = directives(build_content_security_policy(
      origin("https://chat.example.com"), "murvane-app", PolicyMode::Production));
  const auto dev = directives(build_content_security_policy(
      origin("https://chat.example.com"), "murvane-app", PolicyMode::Development));
  const std::string local =
      " http://localhost:* http://127.0.0.1:* https://localhost:* https://127.0.0.1:*";
  const std::string local_ws =
      " ws://localhost:* ws://127.0.0.1:* wss://localhost:* wss://127.0.0.1:*";
  // Development keeps every production directive and only appends to it. Images, media and fonts
  // gain loopback sources on any port, connections gain the same plus ws and wss, and scripts gain
  // 'unsafe-eval'.
  ASSERT_EQ(dev.size(), prod.size());
  for (const auto& [name, sources] : prod) {
    std::string wanted = sources;
    if (name == "img-src" || name == "media-src" || name == "font-src") wanted += local;
    if (name == "connect-src") wanted += local + local_ws;
    if (name == "script-src") wanted += " 'unsafe-eval'";
    EXPECT_EQ(dev.at(name), wanted) << name;
  }
}

TEST(ContentSecurityPolicy, ServiceSourcesFollowTheOrigin) {
  struct Case {
    std::string_view origin;
    std::string connect;
  };
  // IP hosts get no wildcard subdomain source, and plain http appears only for loopback hosts,
  // paired with ws. Scheme and host are lowercased, and a trailing slash and port 443 on https are
  // dropped. Any other port is kept on every source, including the wildcard.
  const Case cases[] = {
      {"http://127.0.0.1:8787", "'self' http://127.0.0.1:8787 ws://127.0.0.1:8787"},
      {"http://localhost:8787/", "'self' http://localhost:8787 ws://localhost:8787"},
      {"https://203.0.113.7", "'self' https://203.0.113.7 wss://203.0.113.7"},
      {"https://[2001:db8::1]:8443", "'self' https://[2001:db8::1]:8443 wss://[2001:db8::1]:8443"},
      {"HTTPS://Chat.Example.COM:443",
       "'self' https://chat.example.com https://*.chat.example.com wss://chat.example.com "
       "wss://*.chat.example.com"},
      {"https://chat.example.com:8443",
       "'self' https://chat.example.com:8443 https://*.chat.example.com:8443 "
       "wss://chat.example.com:8443 wss://*.chat.example.com:8443"},
  };
  for (const auto& c : cases) {
    const auto policy = directives(
        build_content_security_policy(origin(c.origin), "murvane-app", PolicyMode::Production));
    EXPECT_EQ(policy.at("connect-src"), c.connect) << c.origin;
  }
}

TEST(ContentSecurityPolicy, TheMediaServerMayBeReachedBesideTheService) {
  struct Case {
    std::string_view service;
    std::string_view media;
    std::string connect;
  };
  // The media origin's sources follow the same rules and are appended after the service's sources.
  const Case cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:7880",
       "'self' http://127.0.0.1:8787 ws://127.0.0.1:8787 http://127.0.0.1:7880 "
       "ws://127.0.0.1:7880"},
      {"https://chat.example.com", "https://media.example.net",
       "'self' https://chat.example.com https://*.chat.example.com wss://chat.example.com "
       "wss://*.chat.example.com https://media.example.net https://*.media.example.net "
       "wss://media.example.net wss://*.media.example.net"},
  };
  for (const auto& c : cases) {
    const auto policy = directives(build_content_security_policy(
        origin(c.service), "murvane-app", PolicyMode::Production, origin(c.media)));
    EXPECT_EQ(policy.at("connect-src"), c.connect) << c.media;
    // Nothing but connections changes.
    const auto without = directives(
        build_content_security_policy(origin(c.service), "murvane-app", PolicyMode::Production));
    for (const auto& [name, sources] : without) {
      if (name == "connect-src") continue;
      EXPECT_EQ(policy.at(name), sources) << name;
    }
  }
}

TEST(ContentSecurityPolicy, RejectsOriginsThatAreNotPlainOrigins) {
  // Each of these fails parsing: no scheme, another scheme, an empty host, a path, a query, user
  // info, a port of 0, above 65535 or empty, an empty host label, a space, an unparseable IPv6
  // literal, and plain http to any host but the loopback ones.
  const std::string_view rejected[] = {
      "",
      "chat.example.com",
      "ftp://chat.example.com",
      "https://",
      "https://chat.example.com/api",
      "https://chat.example.com?x=1",
      "https://user@chat.example.com",
      "https://chat.example.com:0",
      "https://chat.example.com:65536",
      "https://chat.example.com:",
      "https://chat..example.com",
      "https://chat example.com",
      "https://[zz::1]",
      // Plain http only to the local reference service.
      "http://chat.example.com",
      "http://192.168.1.10:8787",
  };
  for (const auto text : rejected) {
    EXPECT_FALSE(parse_service_origin(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace murvane
