#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::servers {

// Canonical 36-character UUID text (hex digits in either case, hyphens at
// 8-13-18-23).
bool is_uuid(std::string_view text);

// Throws 400 `common.invalid_id` naming `field` unless `text` is a UUID.
void require_uuid(std::string_view text, std::string_view field);

// Parses ISO 8601 UTC text ("2024-01-02T03:04:05Z", optional fraction);
// nothing for anything else.
std::optional<std::chrono::system_clock::time_point> parse_iso_time(std::string_view text);

// `length` random characters from [a-z0-9], for invite codes.
std::string random_code(std::size_t length);

}  // namespace murvane::service::servers
