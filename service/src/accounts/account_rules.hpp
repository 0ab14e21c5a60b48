#pragma once

#include <string>
#include <string_view>

namespace murvane::service::accounts {

inline constexpr std::size_t kUsernameMin = 3;
inline constexpr std::size_t kUsernameMax = 32;
inline constexpr std::size_t kDisplayNameMax = 64;
inline constexpr std::size_t kEmailMax = 254;
inline constexpr std::size_t kPasswordMin = 8;
// Long enough for any pass phrase, short enough that hashing stays cheap.
inline constexpr std::size_t kPasswordMax = 1024;
inline constexpr std::size_t kAboutMeMax = 190;
inline constexpr std::size_t kPronounsMax = 40;

// 3-32 characters of `[a-z0-9]+([._-]?[a-z0-9]+)*`: lower-case letters and
// digits, with single separators only between them.
bool is_valid_username(std::string_view username);

// A plain address `local@domain.tld`: no spaces or controls, one '@', a
// local part of at most 64 characters, a domain of dot-separated labels of
// letters, digits and inner hyphens with at least two labels.
bool is_valid_email(std::string_view email);

// A short device description from a User-Agent ("Chrome on Windows",
// "Murvane desktop on macOS"); empty when nothing is recognised.
std::string device_label(std::string_view user_agent);

}  // namespace murvane::service::accounts
