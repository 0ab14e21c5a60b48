/*
 * Builds and checks compact HS256 JSON Web Tokens with OpenSSL's HMAC-SHA256, and hashes bodies
 * for the webhook check. sign_hs256 base64url-encodes the fixed header and the compact payload
 * dump, joins them with a dot and appends the base64url HMAC of that text. verify_hs256 recomputes
 * that HMAC over everything before the second dot, and only when it matches does it decode the
 * JSON and check alg, iss, exp and nbf. sha256_base64 uses standard padded base64, not base64url.
 */
#include "voice/jwt_hs256.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

#include "auth/access_token.hpp"

namespace murvane::service::voice {
namespace {

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

// Answers the raw digest bytes, as many as OpenSSL reports in size (32 for SHA-256); a null result
// from HMAC becomes an exception rather than an empty string.
std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
           &size) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// A missing claim or one of any other type gives nothing; a float is truncated toward zero, so
// 100.7 reads as 100.
std::optional<std::int64_t> integer_claim(const nlohmann::json& claims, const char* name) {
  const auto it = claims.find(name);
  if (it == claims.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // Some minters write NumericDate as a float.
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
  return std::nullopt;
}

}  // namespace

std::string sign_hs256(std::string_view secret, const nlohmann::json& payload) {
  std::string signing_input = auth::base64url(kHeader) + "." + auth::base64url(payload.dump());
  const std::string signature = auth::base64url(hmac_sha256(secret, signing_input));
  return signing_input + "." + signature;
}

std::optional<nlohmann::json> verify_hs256(std::string_view token, std::string_view secret,
                                           std::string_view issuer, std::int64_t now_seconds,
                                           std::int64_t leeway_seconds) {
  const std::size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = token.find('.', first + 1);
  // Exactly three segments are accepted: a third dot, as in a.b.c.d, rejects the token.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto signature = auth::base64url_decode(token.substr(second + 1));
  // The signature covers header and payload as sent, so it is checked before any decoding or JSON
  // parsing; the size check comes first because CRYPTO_memcmp reads expected.size() bytes from
  // both.
  const std::string expected = hmac_sha256(secret, token.substr(0, second));
  if (!signature || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  const auto header_text = auth::base64url_decode(token.substr(0, first));
  const auto payload_text = auth::base64url_decode(token.substr(first + 1, second - first - 1));
  if (!header_text || !payload_text) return std::nullopt;
  // With exceptions disabled, bad JSON parses to a discarded value, which fails the is_object
  // check below.
  const auto header = nlohmann::json::parse(*header_text, nullptr, false);
  auto claims = nlohmann::json::parse(*payload_text, nullptr, false);
  if (!header.is_object() || !claims.is_object()) return std::nullopt;
  const auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || *alg != "HS256") return std::nullopt;
  const auto iss = claims.find("iss");
  if (iss == claims.end() || !iss->is_string() || iss->get<std::string>() != issuer) {
    return std::nullopt;
  }
  const auto exp = integer_claim(claims, "exp");
  // With exp 100 and leeway 10, now 109 passes and now 110 is expired.
  if (!exp || now_seconds >= *exp + leeway_seconds) return std::nullopt;
  if (claims.contains("nbf")) {
    const auto nbf = integer_claim(claims, "nbf");
    // An nbf that is present but not a number rejects; with nbf 100 and leeway 10, now 90 passes
    // and now 89 does not.
    if (!nbf || now_seconds + leeway_seconds < *nbf) return std::nullopt;
  }
  return claims;
}

std::string sha256_base64(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  // 32 bytes encode to 44 characters plus the terminating NUL.
  std::array<unsigned char, 45> text{};
  const int size = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(size));
}

}  // namespace murvane::service::voice
