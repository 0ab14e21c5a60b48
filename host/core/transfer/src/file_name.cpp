/*
 * Turns an arbitrary name, possibly invalid UTF-8, into one file name component. Invalid sequences
 * are replaced, the text is decoded to code points, outer white space is trimmed, control and
 * bidirectional controls are dropped, and path and reserved punctuation becomes '_'. Outer dots
 * and white space are then trimmed and the rest re-encoded. A name whose part before the last dot
 * is a reserved device name gets a leading '_', and a name with nothing left becomes
 * kFallbackFileName. target_path_to_string gives a path's native text with invalid UTF-8 replaced.
 */
#include "murvane/transfer/file_name.h"

#include <array>
#include <cstdint>
#include <vector>

#include "murvane/url/percent_encoding.h"

namespace murvane::transfer {
namespace {

// Decodes valid UTF-8 (callers replace invalid sequences first).
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    // The lead byte picks the sequence length and keeps only its payload bits. For "ö" (C3 B6),
    // 0xC3 gives length 2 and cp 0x03, and the continuation makes (0x03 << 6) | 0x36 = 0xF6.
    if (lead >= 0xF0) {
      length = 4;
      cp = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    }
    // The size bound stops a cut-off sequence at the end of the text; i still advances by the full
    // length, so the outer loop ends there too.
    for (std::size_t j = 1; j < length && i + j < text.size(); ++j) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

// The inverse of decode: 0xF6 is below 0x800, so it gives 0xC0 | 0x03 and 0x80 | 0x36, which is C3
// B6 again.
void encode(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Covers C0 controls, DEL and C1 controls. U+0085 is both white space and a control, so it is
// trimmed at the ends and dropped inside the name.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Embedding, override and isolate controls can make "exe.txt" display as
// "txt.exe"; they never belong in a saved file's name.
bool is_bidi_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Both '/' and '\\' are in this set, so a result never holds a path separator.
bool is_replaced(char32_t c) {
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr std::array<std::string_view, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Only ASCII letters are upper-cased, and the length must match exactly, so "Com1" matches while
// "COM10" does not.
bool is_reserved_device_name(std::string_view stem) {
  for (std::string_view reserved : kReservedNames) {
    if (stem.size() != reserved.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < stem.size() && same; ++i) {
      char c = stem[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      same = c == reserved[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
  // Replacing invalid sequences first meets decode's precondition.
  const std::vector<char32_t> input = decode(url::utf8_replace_invalid(name));

  // This first trim removes white space only. In "\x01 .hidden" the leading control is not white
  // space, so it survives here and is dropped in the loop below; the second trim then removes " ."
  // and leaves "hidden".
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && is_white_space(input[begin])) ++begin;
  while (end > begin && is_white_space(input[end - 1])) --end;

  std::vector<char32_t> kept;
  kept.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = input[i];
    if (is_control(c) || is_bidi_control(c)) continue;
    kept.push_back(is_replaced(c) ? U'_' : c);
  }

  // The second trim also removes dots, so "." and ".." can never remain, and "..name. ." becomes
  // "name".
  const auto is_trimmed = [](char32_t c) { return c == U'.' || is_white_space(c); };
  begin = 0;
  end = kept.size();
  while (begin < end && is_trimmed(kept[begin])) ++begin;
  while (end > begin && is_trimmed(kept[end - 1])) --end;
  if (begin == end) return std::string(kFallbackFileName);

  std::string result;
  result.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) encode(result, kept[i]);

  // With no dot, rfind gives npos and substr keeps the whole text as the stem. "con.tar.gz" has
  // the stem "con.tar" and stays unchanged, while "lpt9.log" has the stem "lpt9" and becomes
  // "_lpt9.log".
  const std::size_t last_dot = result.rfind('.');
  const std::string_view stem = std::string_view(result).substr(0, last_dot);
  if (is_reserved_device_name(stem)) return '_' + result;
  return result;
}

std::string target_path_to_string(const std::filesystem::path& path) {
  return url::utf8_replace_invalid(path.native());
}

}  // namespace murvane::transfer
