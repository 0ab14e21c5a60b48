/*
 * Small helpers shared by the REST handlers: checking and generating UUIDs, random tokens, SHA-256
 * hex digests, ISO timestamps and constant-time comparison. The random helpers draw from
 * libsodium, which ensure_sodium initialises before each draw. Hashing and comparison use OpenSSL.
 */
#include "rest/ids.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "db/service_settings.hpp"
#include "http/api_error.hpp"

namespace murvane::service::rest {

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Positions 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12 layout. Every other position
    // must be a hex digit in either case, so upper-case UUIDs pass as well.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

void require_uuid(std::string_view text, std::string_view field) {
  if (!is_uuid(text)) {
    throw http::ApiError(http::bhttp::status::bad_request, "common.invalid_id",
                         std::string(field) + " is not a valid id.",
                         {{"field", std::string(field)}});
  }
}

namespace {
void ensure_sodium() {
  // sodium_init returns 0 on first success and 1 when already initialised, so only a negative
  // result means failure, and calling it on every draw is harmless.
  if (sodium_init() < 0) throw std::runtime_error("random source unavailable");
}
}  // namespace

std::string new_uuid() {
  ensure_sodium();
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // The high nibble of byte 6 is set to 4 to mark version 4, and the top two bits of byte 8 are
  // set to 10 to mark the variant. For example, a random byte 6 of 0xA7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A hyphen before bytes 4, 6, 8 and 10 gives the 8-4-4-4-12 groups: 32 hex digits plus 4
    // hyphens makes 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

std::string random_token(std::size_t bytes) {
  ensure_sodium();
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  return db::base64url_encode(raw.data(), raw.size());
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (const unsigned char byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string iso_time(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  // This is floor division, so times before the epoch still work. For ms = -1500, seconds is -2
  // and millis is 500, giving 1969-12-31T23:59:58.500Z; plain division would give -1 and -500.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return buffer;
}

std::string now_iso() { return iso_time(std::chrono::system_clock::now()); }

bool equal_secrets(std::string_view a, std::string_view b) {
  // Texts of different lengths are refused at once, so timing can reveal only the length. Equal
  // lengths go to CRYPTO_memcmp, which takes the same time wherever the first difference lies.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace murvane::service::rest
