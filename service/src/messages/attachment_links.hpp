#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace murvane::service::messages {

// Signed, expiring addresses of message attachments:
// /files/attachments/{attachmentId}?expires=<unix seconds>&signature=<mac>.
// Whoever holds one may fetch the file until it expires; a new one is
// issued each time a message is read, and on request for a download.
class AttachmentLinks {
 public:
  using Clock = std::chrono::system_clock;

  explicit AttachmentLinks(std::string key) : key_(std::move(key)) {}

  // Path and query of the address (without the origin).
  std::string path_for(std::string_view attachment_id, Clock::time_point expires) const;

  // Whether `signature` signs the attachment and `expires` (unix seconds as
  // sent) and that time has not passed at `now`.
  bool verify(std::string_view attachment_id, std::string_view expires, std::string_view signature,
              Clock::time_point now) const;

 private:
  std::string sign(std::string_view attachment_id, std::int64_t expires) const;
  std::string key_;
};

}  // namespace murvane::service::messages
