/*
 * Checks and normalises what users send with messages: content text, mention tokens, file names,
 * web addresses and link previews, plus cutting text to a character count. Lengths count UTF-8
 * code points, and control characters other than tab and line breaks are refused. Depending on the
 * function, a failure either throws a 400 ApiError or returns nothing. accepted_link_preview
 * builds on is_web_address and the bounded preview_text, and it looks for its url in the content
 * it is handed.
 */
#include "messages/content_rules.hpp"

#include <algorithm>
#include <cctype>

#include "http/api_error.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

namespace bhttp = http::bhttp;
using json = nlohmann::json;

// Every content failure carries its reason and kMaxContentChars in the error metadata.
[[noreturn]] void content_invalid(std::string reason, std::string message) {
  throw http::ApiError(bhttp::status::bad_request, "messages.content_invalid", std::move(message),
                       {{"reason", std::move(reason)}, {"maxLength", kMaxContentChars}});
}

// Control characters other than tab, line feed and carriage return.
bool has_disallowed_controls(std::string_view text) {
  // Tab, LF and CR are removed from a copy, so the shared control check only sees the remaining
  // controls.
  std::string stripped(text);
  std::erase_if(stripped, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
  return rest::has_control_characters(stripped);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A linear search drops repeats while keeping the order of first appearance.
void add_once(std::vector<std::string>& list, std::string id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(std::move(id));
}

// Cuts UTF-8 text after `max_chars` code points; nothing when it is shorter.
std::optional<std::string> utf8_cut(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Continuation bytes are not counted. For example, "héllo" with max 2 counts 'h' as 1 and the
    // lead byte of 'é' as 2, skips its continuation, and at 'l' returns "hé", never splitting a
    // code point.
    if ((byte & 0xC0) == 0x80) continue;
    if (chars == max_chars) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::nullopt;
}

// A bounded text field of a link preview; null when absent, not text or
// holding control characters.
json preview_text(const json& preview, const char* field, std::size_t max_chars) {
  const auto it = preview.find(field);
  if (it == preview.end() || !it->is_string()) return nullptr;
  // Trimming first makes whitespace-only text count as absent.
  const std::string_view text = rest::trim(it->get_ref<const std::string&>());
  if (text.empty() || has_disallowed_controls(text)) return nullptr;
  if (auto cut = utf8_cut(text, max_chars)) return *cut;
  return std::string(text);
}

}  // namespace

std::string checked_content(const json* value) {
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) content_invalid("type", "The message content must be text.");
  const std::string_view text = rest::trim(value->get_ref<const std::string&>());
  // The limit applies to the trimmed text, so surrounding spaces do not count toward it.
  if (rest::utf8_length(text) > kMaxContentChars) {
    content_invalid("too_long", "The message is longer than " + std::to_string(kMaxContentChars) +
                                    " characters.");
  }
  if (has_disallowed_controls(text)) {
    content_invalid("control_characters", "The message holds control characters.");
  }
  return std::string(text);
}

Mentions find_mentions(std::string_view content) {
  Mentions found;
  std::size_t at = 0;
  // A token is "<@", an optional '&', exactly 36 characters and '>'. On a miss the scan moves on
  // by two bytes, so "<@<@" + uuid + ">" still finds the second token.
  while ((at = content.find("<@", at)) != std::string_view::npos) {
    std::size_t start = at + 2;
    const bool role = start < content.size() && content[start] == '&';
    if (role) ++start;
    if (start + 37 <= content.size() && content[start + 36] == '>') {
      const auto id = content.substr(start, 36);
      if (servers::is_uuid(id)) {
        add_once(role ? found.role_ids : found.user_ids, lower(id));
        at = start + 37;
        continue;
      }
    }
    at += 2;
  }
  return found;
}

std::optional<std::string> clean_file_name(std::string_view name) {
  const std::string_view trimmed = rest::trim(name);
  // Length is limited in code points, and both slash kinds are refused so the name cannot carry a
  // directory part.
  if (trimmed.empty() || rest::utf8_length(trimmed) > kMaxFileNameChars) return std::nullopt;
  if (rest::has_control_characters(trimmed)) return std::nullopt;
  if (trimmed.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  return std::string(trimmed);
}

bool is_web_address(std::string_view text) {
  if (text.size() > 2048) return false;
  const std::string head = lower(text.substr(0, 8));
  std::size_t rest_at = 0;
  if (head.starts_with("https://")) {
    rest_at = 8;
  } else if (head.starts_with("http://")) {
    rest_at = 7;
  } else {
    return false;
  }
  if (text.size() == rest_at) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

std::optional<json> accepted_link_preview(const json* value, std::string_view content) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_object()) {
    rest::fail_validation("linkPreview", "type", "linkPreview must be an object.");
  }
  const auto url = value->find("url");
  if (url == value->end() || !url->is_string()) return std::nullopt;
  const std::string& address = url->get_ref<const std::string&>();
  // The url must occur literally in the message text, so a preview cannot stand for an address the
  // message does not show.
  if (!is_web_address(address) || content.find(address) == std::string_view::npos) {
    return std::nullopt;
  }
  // An imageUrl that is not a web address becomes null instead of rejecting the whole preview.
  json image = nullptr;
  if (const auto it = value->find("imageUrl");
      it != value->end() && it->is_string() && is_web_address(it->get_ref<const std::string&>())) {
    image = *it;
  }
  // Only these five fields are kept and any other sent field is dropped; the texts are capped at
  // 300, 1000 and 200 code points.
  return json{{"url", address},
              {"title", preview_text(*value, "title", 300)},
              {"description", preview_text(*value, "description", 1000)},
              {"siteName", preview_text(*value, "siteName", 200)},
              {"imageUrl", std::move(image)}};
}

std::string excerpt(std::string_view text, std::size_t max_chars) {
  // For example, max 3 on "abcdef" gives "abc...", and the dots do not count toward the limit.
  if (auto cut = utf8_cut(text, max_chars)) return *cut + "...";
  return std::string(text);
}

}  // namespace murvane::service::messages
