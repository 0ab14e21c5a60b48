/*
 * Unit tests for the token code: base64url round trips and rejected text, access tokens issued and
 * verified at fixed times, refusal of forged, altered and malformed tokens, Bearer header parsing,
 * and the constructor's key-length check.
 */
#include "auth/access_token.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace murvane::service::auth {
namespace {

using std::chrono::seconds;
// A 32-byte key, long enough to pass the check that rejects "short" below.
const std::string kKey(32, 'k');

TEST(Base64Url, RoundTripsEveryLength) {
  std::string bytes;
  // Covers lengths 0 through 39, so every remainder of length modulo 3 is round-tripped many
  // times; i * 37 varies the byte values.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(base64url_decode(base64url(bytes)), bytes) << i;
    bytes += static_cast<char>(i * 37);
  }
  // The expected text contains - and _ and no '=' padding.
  EXPECT_EQ(base64url("\xfb\xff"), "-_8");
}

TEST(Base64Url, RejectsMalformedText) {
  for (const char* text : {"a", "ab=c", "a b", "ab+/", "-_9"}) {
    EXPECT_FALSE(base64url_decode(text).has_value()) << text;
  }
}

TEST(AccessToken, IssuedTokenVerifiesUntilItExpires) {
  const AccessTokenCodec codec(kKey, seconds(900));
  const auto now = AccessTokenCodec::Clock::now();
  const std::string token = codec.issue_at("user-1", "session-1", now);
  // 899 seconds after issue still verifies, while 900 seconds (exactly the lifetime) is refused.
  // The claims span exactly 900 seconds.
  const auto claims = codec.verify_at(token, now + seconds(899));
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->user_id, "user-1");
  EXPECT_EQ(claims->session_id, "session-1");
  EXPECT_EQ(claims->expires_at - claims->issued_at, 900);
  EXPECT_FALSE(codec.verify_at(token, now + seconds(900)));
}

TEST(AccessToken, PayloadCarriesExpiryInSeconds) {
  const AccessTokenCodec codec(kKey, seconds(60));
  const std::string token = codec.issue("u", "s");
  const auto dot1 = token.find('.');
  const auto dot2 = token.find('.', dot1 + 1);
  // The payload is the segment between the first two dots.
  const auto payload = base64url_decode(token.substr(dot1 + 1, dot2 - dot1 - 1));
  ASSERT_TRUE(payload);
  EXPECT_NE(payload->find("\"exp\":"), std::string::npos);
}

TEST(AccessToken, RefusesForgedAndMalformedTokens) {
  const AccessTokenCodec codec(kKey, seconds(900));
  const AccessTokenCodec other(std::string(32, 'x'), seconds(900));
  const std::string token = codec.issue("user-1", "s");
  std::string tampered = token;
  // Flips one bit in the payload's third character, leaving the signature unchanged.
  tampered[token.find('.') + 3] ^= 1;
  // A header announcing alg "none" with an empty signature, which must not verify.
  const std::string none_alg = base64url(R"({"alg":"none"})") + "." +
                               base64url(R"({"sub":"a","sid":"b","iat":1,"exp":99999999999})") +
                               ".";
  // Covers a different key, an altered payload, an unsigned token, two segments, empty text, an
  // extra segment and a missing signature.
  for (const std::string& bad :
       {other.issue("user-1", "s"), tampered, none_alg, std::string("a.b"), std::string(""),
        token + ".x", token.substr(0, token.rfind('.'))}) {
    EXPECT_FALSE(codec.verify(bad)) << bad;
  }
}

TEST(BearerToken, ReadsTheAuthorizationHeader) {
  EXPECT_EQ(bearer_token("Bearer abc"), "abc");
  // The scheme is matched case-insensitively, and surrounding spaces are trimmed from the token.
  EXPECT_EQ(bearer_token("bearer  abc "), "abc");
  EXPECT_FALSE(bearer_token("Basic abc"));
  EXPECT_FALSE(bearer_token("Bearer "));
  EXPECT_FALSE(bearer_token(""));
}

TEST(AccessTokenCodec, RefusesWeakKeys) {
  // A key shorter than the codec accepts throws invalid_argument at construction.
  EXPECT_THROW(AccessTokenCodec("short", seconds(60)), std::invalid_argument);
}

}  // namespace
}  // namespace murvane::service::auth
