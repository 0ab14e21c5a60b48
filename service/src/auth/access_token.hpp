#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::auth {

// Claims carried by an access token: who it is for, which sign-in session
// issued it, and when it expires (seconds since the epoch).
struct AccessClaims {
  std::string user_id;
  std::string session_id;
  std::int64_t issued_at = 0;
  std::int64_t expires_at = 0;
};

// Signs and checks access tokens: HS256 JSON Web Tokens whose payload holds
// `sub` (user id), `sid` (session id), `iat` and `exp`. The key is a secret
// of the data directory, never a constant.
class AccessTokenCodec {
 public:
  using Clock = std::chrono::system_clock;

  AccessTokenCodec(std::string signing_key, std::chrono::seconds lifetime);

  std::string issue(std::string_view user_id, std::string_view session_id) const;
  std::string issue_at(std::string_view user_id, std::string_view session_id,
                       Clock::time_point now) const;

  // The claims of a well-formed token with a valid signature that has not
  // expired at `now`; nothing otherwise (forged, malformed, wrong algorithm,
  // expired).
  std::optional<AccessClaims> verify(std::string_view token) const;
  std::optional<AccessClaims> verify_at(std::string_view token, Clock::time_point now) const;

  std::chrono::seconds lifetime() const { return lifetime_; }

 private:
  std::string key_;
  std::chrono::seconds lifetime_;
};

// Base64url without padding, and its inverse (nothing on malformed input).
std::string base64url(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

// The bearer token of an `Authorization: Bearer <token>` header value.
std::optional<std::string_view> bearer_token(std::string_view authorization);

}  // namespace murvane::service::auth
