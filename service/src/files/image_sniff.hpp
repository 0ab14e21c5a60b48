#pragma once

// The real type of a picture, read from its first bytes: uploads announce a
// content type, but only the bytes say what the file is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::files {

// Bytes enough to tell every type below apart.
inline constexpr std::size_t kImageSniffBytes = 16;

// "image/png", "image/jpeg", "image/gif" or "image/webp"; nothing for
// anything else (including a truncated header).
std::optional<std::string> sniff_image_type(std::string_view head);

}  // namespace murvane::service::files
