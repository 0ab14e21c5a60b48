/*
 * Builds and checks expiring attachment addresses. path_for turns the expiry into unix seconds and
 * appends an HMAC-SHA256 of the attachment id and those seconds, keyed with the object's key and
 * base64url-encoded. verify parses the seconds as sent and recomputes the same signature. It
 * compares the two with equal_secrets and only then checks the time. Both go through sign, so its
 * canonical text fixes exactly what a link covers.
 */
#include "messages/attachment_links.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <charconv>
#include <stdexcept>

#include "auth/access_token.hpp"
#include "rest/ids.hpp"

namespace murvane::service::messages {

namespace {
std::int64_t unix_seconds(AttachmentLinks::Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}
}  // namespace

std::string AttachmentLinks::sign(std::string_view attachment_id, std::int64_t expires) const {
  // Newlines keep the id and the expiry apart in the signed text; for example, id "x" with expiry
  // 100 signs "attachment\nx\n100".
  const std::string canonical =
      "attachment\n" + std::string(attachment_id) + "\n" + std::to_string(expires);
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
           reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), out.data(),
           &size) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return auth::base64url(std::string_view(reinterpret_cast<const char*>(out.data()), size));
}

std::string AttachmentLinks::path_for(std::string_view attachment_id,
                                      Clock::time_point expires) const {
  const auto seconds = unix_seconds(expires);
  return "/files/attachments/" + std::string(attachment_id) +
         "?expires=" + std::to_string(seconds) + "&signature=" + sign(attachment_id, seconds);
}

bool AttachmentLinks::verify(std::string_view attachment_id, std::string_view expires,
                             std::string_view signature, Clock::time_point now) const {
  std::int64_t seconds = 0;
  const auto* end = expires.data() + expires.size();
  const auto [ptr, ec] = std::from_chars(expires.data(), end, seconds);
  // Refuses an empty expiry, one that overflows int64, or one with trailing text such as "12x",
  // where from_chars stops at 'x' and ptr falls short of end.
  if (ec != std::errc() || ptr != end || expires.empty()) return false;
  if (!rest::equal_secrets(sign(attachment_id, seconds), signature)) return false;
  // A link works up to, but not including, its expiry second: when the seconds equal now, it
  // fails.
  return seconds > unix_seconds(now);
}

}  // namespace murvane::service::messages
