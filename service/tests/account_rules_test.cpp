/*
 * Unit tests, run without a server, for the username and e-mail rules, the user-agent device
 * labels, the per-key rate limiter and the command-line options that feed the account settings.
 */
#include "accounts/account_rules.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "cli_options.hpp"
#include "rest/rate_limiter.hpp"
#include "service_app.hpp"

namespace murvane::service {
namespace {

TEST(AccountRules, UsernamePattern) {
  // Accepted names use lowercase letters, digits and the separators dot, underscore and hyphen
  // between other characters, up to 32 characters; the rejected list adds a 2-character name, a
  // 33-character name, capitals, doubled or edge separators and non-ASCII.
  for (const char* good : {"ada", "a.b", "a_b-c.d", "abc123", "007", "a-1", "x.y.z",
                           "abcdefghijklmnopqrstuvwxyz012345"}) {
    EXPECT_TRUE(accounts::is_valid_username(good)) << good;
  }
  for (const char* bad : {"", "ab", "Ada", "a..b", "a._b", ".ab", "ab.", "_ab", "ab-", "a b", "a@b",
                          "abcdefghijklmnopqrstuvwxyz0123456", "ädä", "a/b"}) {
    EXPECT_FALSE(accounts::is_valid_username(bad)) << bad;
  }
}

TEST(AccountRules, EmailShape) {
  for (const char* good :
       {"ada@example.org", "a.b+tag@mail.example.co.uk", "x@a-b.io", "UPPER@EXAMPLE.ORG"}) {
    EXPECT_TRUE(accounts::is_valid_email(good)) << good;
  }
  for (const char* bad :
       {"", "ada", "@example.org", "ada@", "ada@localhost", "a@@b.org", "a b@example.org",
        "ada@exa mple.org", "ada@-example.org", "ada@example-.org", "ada@example..org",
        ".ada@example.org", "a..da@example.org", "ada@example.org.", "a<b>@example.org"}) {
    EXPECT_FALSE(accounts::is_valid_email(bad)) << bad;
  }
  // A 65-character local part is refused even though the address is otherwise well formed.
  EXPECT_FALSE(accounts::is_valid_email(std::string(65, 'a') + "@example.org"));
}

TEST(AccountRules, DeviceLabels) {
  const struct {
    const char* agent;
    const char* label;
  } cases[] = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0.0.0 Safari/537.36 Edg/120.0",
       "Edge on Windows"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "Version/17.2 Safari/605.1.15",
       "Safari on macOS"},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36",
       "Murvane desktop on Linux"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile "
       "Safari/604.1",
       "Safari on iOS"},
      {"curl/8.0", ""},
      {"", ""},
  };
  // Unrecognized or empty agents give an empty label, and an embedded web engine string gets the
  // desktop-app label although it also names a browser.
  for (const auto& c : cases) EXPECT_EQ(accounts::device_label(c.agent), c.label) << c.agent;
}

TEST(RateLimiter, BucketsRefillAtTheirRate) {
  rest::RateLimiter limiter;
  const rest::RateLimit limit{2, 60};  // two at once, then one a second
  // Only a base time: every later call passes t0 plus an offset, so the refill arithmetic is
  // checked without sleeping.
  const auto t0 = rest::RateLimiter::Clock::now();
  // take_at returns 0 when a token is taken and otherwise the seconds to wait, so EXPECT_FALSE
  // means allowed.
  EXPECT_FALSE(limiter.take_at("a", limit, t0));
  EXPECT_FALSE(limiter.take_at("a", limit, t0));
  // The burst of two is spent and one token comes back per second, so the wait is 1.
  EXPECT_EQ(limiter.take_at("a", limit, t0), 1);
  EXPECT_FALSE(limiter.take_at("b", limit, t0)) << "buckets are per key";
  // Half a second later the wait still reads 1, so partial seconds round up.
  EXPECT_EQ(limiter.take_at("a", limit, t0 + std::chrono::milliseconds(500)), 1);
  EXPECT_FALSE(limiter.take_at("a", limit, t0 + std::chrono::milliseconds(1001)));
  // The token taken at 1001 ms emptied the bucket again, so 1 ms later is refused.
  EXPECT_TRUE(limiter.take_at("a", limit, t0 + std::chrono::milliseconds(1002)));

  const rest::RateLimit slow{1, 6};  // one every ten seconds
  EXPECT_FALSE(limiter.take_at("s", slow, t0));
  // At 6 per minute a token takes ten seconds; four seconds later, 6 remain.
  EXPECT_EQ(limiter.take_at("s", slow, t0), 10);
  EXPECT_EQ(limiter.take_at("s", slow, t0 + std::chrono::seconds(4)), 6);

  // A per-minute rate of 0 turns limiting off for that limit, whatever the burst.
  const rest::RateLimit off{1, 0};
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(limiter.take_at("off", off, t0));
}

TEST(RateLimiter, FullBucketsAreForgotten) {
  rest::RateLimiter limiter;
  const rest::RateLimit limit{5, 60};
  const auto t0 = rest::RateLimiter::Clock::now();
  // Each key takes one of its five tokens at t0.
  for (int i = 0; i < 100; ++i) limiter.take_at("k" + std::to_string(i), limit, t0);
  EXPECT_EQ(limiter.bucket_count(), 100u);
  // Five minutes at 60 per minute refills every earlier bucket, so they are dropped and only the
  // new bucket is left.
  limiter.take_at("late", limit, t0 + std::chrono::minutes(5));
  EXPECT_EQ(limiter.bucket_count(), 1u);
}

TEST(AccountOptions, CommandLineSetsTheAccountSettings) {
  // Mixes the separate-value and --name=value forms of flags.
  const char* argv[] = {"murvane-service",
                        "--access-token-ttl",
                        "5",
                        "--auth-rate-limit=0",
                        "--user-rate-limit",
                        "12",
                        "--public-url",
                        "https://chat.example.org",
                        "--mint-handoff",
                        "ada",
                        "--demo-password=pw-1"};
  std::ostringstream warnings;
  const auto parsed = parse_cli_options(static_cast<int>(std::size(argv)), argv, warnings);
  ASSERT_FALSE(parsed.error) << *parsed.error;
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(parsed.options.mint_handoff, "ada");
  EXPECT_EQ(parsed.options.demo_password, "pw-1");
  const auto settings = account_settings(parsed.options);
  EXPECT_EQ(settings.access_token_ttl, std::chrono::seconds(5));
  // 0 is accepted here and, as the limiter test shows, turns limiting off.
  EXPECT_EQ(settings.auth_per_address.per_minute, 0);
  EXPECT_EQ(settings.per_user.per_minute, 12);
  EXPECT_EQ(settings.public_url, "https://chat.example.org");

  // Each must fail to parse: a zero or non-numeric TTL, a negative rate, a URL with a refused
  // scheme and a flag given no value.
  for (const std::vector<const char*>& bad :
       {std::vector<const char*>{"x", "--access-token-ttl", "0"},
        std::vector<const char*>{"x", "--access-token-ttl", "ten"},
        std::vector<const char*>{"x", "--auth-rate-limit", "-1"},
        std::vector<const char*>{"x", "--public-url", "ftp://x"},
        std::vector<const char*>{"x", "--mint-handoff"}}) {
    EXPECT_TRUE(parse_cli_options(static_cast<int>(bad.size()), bad.data(), warnings).error)
        << bad[1];
  }
}

}  // namespace
}  // namespace murvane::service
