#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace murvane::service::rest {

// Canonical 36-character UUID text (hex digits in either case, hyphens at
// 8-13-18-23).
bool is_uuid(std::string_view text);
// Throws 400 `common.invalid_id` naming `field` unless `text` is a UUID.
void require_uuid(std::string_view text, std::string_view field);

// A random (version 4) UUID in canonical lower-case text form.
std::string new_uuid();

// `bytes` random bytes as base64url text without padding.
std::string random_token(std::size_t bytes = 32);

// Lower-case hex SHA-256 of `text`; how tokens and codes are stored.
std::string sha256_hex(std::string_view text);

// ISO 8601 UTC with milliseconds ("2024-01-02T03:04:05.678Z"); texts of this
// form compare in time order.
std::string iso_time(std::chrono::system_clock::time_point time);
std::string now_iso();

// Constant-time comparison of two texts.
bool equal_secrets(std::string_view a, std::string_view b);

}  // namespace murvane::service::rest
