/*
 * Implements HS256 JSON Web Tokens with OpenSSL's HMAC and nlohmann::json, plus unpadded base64url
 * and Bearer header parsing. issue_at encodes the fixed header and a claims object, signs the
 * header.payload text with the codec's key, and appends the encoded signature. verify_at splits
 * the token into three parts and checks the signature in constant time before parsing anything. It
 * then requires alg HS256, string sub and sid, integer iat and exp, and now before exp. The
 * variants without a time pass Clock::now().
 */
#include "auth/access_token.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace murvane::service::auth {
namespace {

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";
// The index is the 6-bit value: the standard base64 alphabet with - and _ in place of + and /.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  // EVP_MAX_MD_SIZE fits any digest; size receives the real length, 32 bytes for SHA-256.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
           &size) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// Inverse of kAlphabet. Any other character gives -1, including = padding, which the decoder
// therefore rejects.
int decode_char(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Truncates to whole seconds, the unit of iat and exp.
std::int64_t seconds_since_epoch(AccessTokenCodec::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string base64url(std::string_view bytes) {
  std::string out;
  // With no padding the length is ceil(4n/3): 5 bytes give (20+2)/3 = 7 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  // Each full group of 3 bytes packs into 24 bits and becomes four 6-bit characters.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A 1-byte tail gives 2 characters and a 2-byte tail gives 3, with zero low bits and no = added.
  // For 5 bytes: 4 characters plus 3 makes 7.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // A length of 4k+1 cannot come from whole bytes, since one character carries only 6 bits.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = decode_char(c);
    if (v < 0) return std::nullopt;
    // Older bits overflow out of the unsigned. This is harmless, because each byte is read from
    // just above the count of leftover bits.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero padding, or the text was not canonical.
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::optional<std::string_view> bearer_token(std::string_view authorization) {
  constexpr std::string_view kScheme = "Bearer ";
  // The value must be longer than the scheme, so that something can follow it.
  if (authorization.size() <= kScheme.size()) return std::nullopt;
  // The scheme's letters in any case, then exactly one space (folding case by
  // setting bit 0x20 would take a NUL for the space).
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char a = authorization[i];
    const char b = kScheme[i];
    if (a != b && !(b != ' ' && (a | 0x20) == (b | 0x20))) return std::nullopt;
  }
  // Extra spaces around the token are trimmed. A value with only spaces after the scheme yields
  // nothing.
  std::string_view token = authorization.substr(kScheme.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  if (token.empty()) return std::nullopt;
  return token;
}

AccessTokenCodec::AccessTokenCodec(std::string signing_key, std::chrono::seconds lifetime)
    : key_(std::move(signing_key)), lifetime_(lifetime) {
  // Keys shorter than 32 bytes are refused at construction, as are zero or negative lifetimes.
  if (key_.size() < 32) throw std::invalid_argument("access token key must have 32 bytes or more");
  if (lifetime_.count() <= 0) throw std::invalid_argument("access token lifetime must be positive");
}

std::string AccessTokenCodec::issue(std::string_view user_id, std::string_view session_id) const {
  return issue_at(user_id, session_id, Clock::now());
}

std::string AccessTokenCodec::issue_at(std::string_view user_id, std::string_view session_id,
                                       Clock::time_point now) const {
  const std::int64_t iat = seconds_since_epoch(now);
  const nlohmann::json payload = {
      {"sub", user_id}, {"sid", session_id}, {"iat", iat}, {"exp", iat + lifetime_.count()}};
  // The signature covers this exact encoded text, and verify_at hashes the token's own first two
  // parts rather than re-encoding them.
  std::string signing_input = base64url(kHeader) + "." + base64url(payload.dump());
  const std::string signature = base64url(hmac_sha256(key_, signing_input));
  return signing_input + "." + signature;
}

std::optional<AccessClaims> AccessTokenCodec::verify(std::string_view token) const {
  return verify_at(token, Clock::now());
}

std::optional<AccessClaims> AccessTokenCodec::verify_at(std::string_view token,
                                                        Clock::time_point now) const {
  const std::size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = token.find('.', first + 1);
  // Exactly two dots are required; any third dot makes the token malformed.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view signing_input = token.substr(0, second);
  const auto signature = base64url_decode(token.substr(second + 1));
  // Nothing from the header or payload is parsed until the HMAC matches. The size check runs
  // before CRYPTO_memcmp, whose time does not depend on where the bytes differ.
  const std::string expected = hmac_sha256(key_, signing_input);
  if (!signature || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  // The signature is ours, so the header is too; still insist on HS256.
  const auto header = base64url_decode(token.substr(0, first));
  const auto payload = base64url_decode(token.substr(first + 1, second - first - 1));
  if (!header || !payload) return std::nullopt;
  // Parsing with exceptions off yields a discarded value for invalid JSON, which the is_object
  // checks then reject.
  const auto header_json = nlohmann::json::parse(*header, nullptr, false);
  const auto claims = nlohmann::json::parse(*payload, nullptr, false);
  // `value` would throw on an `alg` that is not text.
  const auto alg = header_json.is_object() ? header_json.find("alg") : header_json.end();
  if (alg == header_json.end() || !alg->is_string() || *alg != "HS256") return std::nullopt;
  if (!claims.is_object()) return std::nullopt;
  const auto sub = claims.find("sub");
  const auto sid = claims.find("sid");
  const auto iat = claims.find("iat");
  const auto exp = claims.find("exp");
  // is_number_integer rejects floats such as 1.5 and strings, so the get<std::int64_t> calls below
  // read integers.
  if (sub == claims.end() || !sub->is_string() || sid == claims.end() || !sid->is_string() ||
      iat == claims.end() || !iat->is_number_integer() || exp == claims.end() ||
      !exp->is_number_integer()) {
    return std::nullopt;
  }
  AccessClaims result{sub->get<std::string>(), sid->get<std::string>(), iat->get<std::int64_t>(),
                      exp->get<std::int64_t>()};
  // Expiry is exclusive: with exp 1900, a token is rejected from second 1900 on. iat is not
  // compared with now.
  if (seconds_since_epoch(now) >= result.expires_at) return std::nullopt;
  return result;
}

}  // namespace murvane::service::auth
