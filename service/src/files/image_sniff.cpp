#include "files/image_sniff.hpp"

namespace murvane::service::files {

std::optional<std::string> sniff_image_type(std::string_view head) {
  using namespace std::string_view_literals;
  if (head.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  // JPEG: start of image followed by the first marker.
  if (head.size() >= 3 && head.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (head.starts_with("GIF87a"sv) || head.starts_with("GIF89a"sv)) return "image/gif";
  // WebP: a RIFF container whose form type is WEBP.
  if (head.size() >= 12 && head.starts_with("RIFF"sv) && head.substr(8, 4) == "WEBP"sv) {
    return "image/webp";
  }
  return std::nullopt;
}

}  // namespace murvane::service::files
