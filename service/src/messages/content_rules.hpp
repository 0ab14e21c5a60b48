#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service::messages {

// Longest message text, in characters (code points).
inline constexpr std::size_t kMaxContentChars = 4000;
// Files of one message, and the size of each.
inline constexpr std::size_t kMaxAttachments = 5;
inline constexpr std::uint64_t kMaxAttachmentBytes = 25ull * 1024 * 1024;
inline constexpr std::size_t kMaxFileNameChars = 255;

// The text of a message body's `content`: trimmed; absent or null reads as
// empty. Throws 400 `messages.content_invalid` for a non-text value, text over
// kMaxContentChars or control characters other than line breaks and tabs.
std::string checked_content(const nlohmann::json* value);

// The ids named by `<@id>` (users) and `<@&id>` (roles) tokens, lower-cased,
// each once, in order of first appearance. Tokens whose 36 characters are not
// a UUID are ignored.
struct Mentions {
  std::vector<std::string> user_ids;
  std::vector<std::string> role_ids;
};
Mentions find_mentions(std::string_view content);

// A file name as the user gave it: trimmed, 1..kMaxFileNameChars characters,
// no control characters and no path separators; nothing otherwise.
std::optional<std::string> clean_file_name(std::string_view name);

// The link preview to keep for a message: the sent record, its texts
// bounded, when its `url` is an http(s) address that occurs in `content`;
// nothing otherwise. Throws 400 `common.validation_failed` when `value` is
// given but not an object.
std::optional<nlohmann::json> accepted_link_preview(const nlohmann::json* value,
                                                    std::string_view content);

// True for an absolute http: or https: address without spaces or control
// characters, at most 2048 bytes long.
bool is_web_address(std::string_view text);

// The first `max_chars` characters of UTF-8 text, with "..." when cut.
std::string excerpt(std::string_view text, std::size_t max_chars);

}  // namespace murvane::service::messages
