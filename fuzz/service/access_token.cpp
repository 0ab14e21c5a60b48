// Access tokens from Authorization headers and hub connection requests: the
// bearer scheme, base64url and the token's header and claims. Tokens signed
// with the key under test reach the claims reader, which a forged signature
// never does.

#include "auth/access_token.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"

namespace auth = murvane::service::auth;

namespace {

const std::string kKey(32, 'k');

std::string sign(std::string_view input) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  FUZZ_CHECK(HMAC(EVP_sha256(), kKey.data(), static_cast<int>(kKey.size()),
                  reinterpret_cast<const unsigned char*>(input.data()), input.size(), out.data(),
                  &size) != nullptr);
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

bool lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = murvane::fuzz::as_text(data, size);
  static const auth::AccessTokenCodec codec(kKey, std::chrono::hours(1));
  const auto now = auth::AccessTokenCodec::Clock::time_point(std::chrono::seconds(1'800'000'000));

  // The header value: "Bearer" (any case), one space, the token.
  if (const auto token = auth::bearer_token(text)) {
    FUZZ_CHECK(text.size() > 7 && lower_equal(text.substr(0, 7), "bearer "));
    FUZZ_CHECK(!token->empty() && token->front() != ' ' && token->back() != ' ');
  }

  // base64url is canonical both ways.
  if (const auto decoded = auth::base64url_decode(text)) {
    FUZZ_CHECK(auth::base64url(*decoded) == text);
  }
  FUZZ_CHECK(auth::base64url_decode(auth::base64url(text)) == std::string(text));

  // An unsigned or wrongly signed token never passes.
  FUZZ_CHECK(!codec.verify_at(text, now).has_value());

  // A token we signed, with the fuzzer's header and claims.
  const auto parts = murvane::fuzz::split_at_nul(text, 2);
  const std::string header = auth::base64url(parts[0]);
  const std::string payload = auth::base64url(parts.size() > 1 ? parts[1] : std::string_view{});
  const std::string signing_input = header + "." + payload;
  const std::string token = signing_input + "." + auth::base64url(sign(signing_input));
  if (const auto claims = codec.verify_at(token, now)) {
    const auto json = nlohmann::json::parse(parts[1]);
    FUZZ_CHECK(json.at("sub") == claims->user_id && json.at("sid") == claims->session_id);
    FUZZ_CHECK(claims->expires_at > 1'800'000'000);
  }
  return 0;
}
