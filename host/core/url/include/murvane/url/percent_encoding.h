// Percent-encoding sets and the application/x-www-form-urlencoded format.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murvane::url {

// Each set contains the previous one plus a few characters, except kFragment,
// which branches off kC0Control.
enum class EncodeSet {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

// Whether a byte is percent-encoded under `set`. Bytes >= 0x80 always are.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` (UTF-8 bytes) to `out`, percent-encoding every byte in `set`.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);

// Decodes %XX sequences; a '%' not followed by two hex digits stays as is.
std::string percent_decode(std::string_view input);

// Returns `input` with invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_replace_invalid(std::string_view input);
bool is_valid_utf8(std::string_view input);

using FormEntries = std::vector<std::pair<std::string, std::string>>;

// Parses a query string (without its leading '?') into name/value pairs.
FormEntries parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const FormEntries& entries);

}  // namespace murvane::url
