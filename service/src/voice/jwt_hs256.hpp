#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::voice {

// HS256 JSON Web Tokens in the form the media server speaks: room tokens the
// service hands to clients and the tokens that sign the media server's
// webhooks. Both sides share the API secret.

// `payload` signed with `secret` ({"alg":"HS256","typ":"JWT"} header).
std::string sign_hs256(std::string_view secret, const nlohmann::json& payload);

// The payload of a token signed with `secret` under HS256, whose `iss` is
// `issuer` and which is valid at `now_seconds` (`exp` required and not
// passed, `nbf` not in the future), each time allowing `leeway_seconds` of
// clock difference. Nothing for anything else: malformed, another algorithm,
// a wrong signature or issuer, expired or not yet valid.
std::optional<nlohmann::json> verify_hs256(std::string_view token, std::string_view secret,
                                           std::string_view issuer, std::int64_t now_seconds,
                                           std::int64_t leeway_seconds = 10);

// Standard base64 (with padding) of the SHA-256 digest of `bytes`.
std::string sha256_base64(std::string_view bytes);

}  // namespace murvane::service::voice
