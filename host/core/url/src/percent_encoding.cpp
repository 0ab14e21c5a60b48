/*
 * Holds compile-time lookup tables for the encode sets, each one built by adding characters to an
 * earlier set. It percent-encodes and decodes text, walks UTF-8 with one decoder that serves both
 * validation and U+FFFD replacement, and parses and writes form data. Form parsing turns '+' into
 * a space, decodes %XX and then replaces invalid UTF-8. Form serialisation writes a space as '+'
 * and escapes the form set.
 */
#include "murvane/url/percent_encoding.h"

#include <array>
#include <cstdint>

namespace murvane::url {
namespace {

using Table = std::array<bool, 128>;

// The table is taken by value, so each derived set is a copy of its base plus the given
// characters.
constexpr Table with(Table table, std::string_view chars) {
  for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr Table make_c0_control() {
  Table table{};
  for (int i = 0; i < 0x20; ++i) table[i] = true;
  table[0x7F] = true;
  return table;
}

// The tables cover ASCII only; bytes at or above 0x80 are handled before any lookup.
constexpr Table kC0 = make_c0_control();
// The fragment set builds on the C0 set directly. Query leads to special query and to path, then
// come userinfo, component and finally form.
constexpr Table kFragmentSet = with(kC0, " \"<>`");
constexpr Table kQuerySet = with(kC0, " \"#<>");
constexpr Table kSpecialQuerySet = with(kQuerySet, "'");
constexpr Table kPathSet = with(kQuerySet, "?`{}");
constexpr Table kUserinfoSet = with(kPathSet, "/:;=@[\\]^|");
constexpr Table kComponentSet = with(kUserinfoSet, "$%&+,");
constexpr Table kFormSet = with(kComponentSet, "!'()~");

const Table& table_for(EncodeSet set) {
  switch (set) {
    case EncodeSet::kC0Control:
      return kC0;
    case EncodeSet::kFragment:
      return kFragmentSet;
    case EncodeSet::kQuery:
      return kQuerySet;
    case EncodeSet::kSpecialQuery:
      return kSpecialQuerySet;
    case EncodeSet::kPath:
      return kPathSet;
    case EncodeSet::kUserinfo:
      return kUserinfoSet;
    case EncodeSet::kComponent:
      return kComponentSet;
    case EncodeSet::kFormUrlencoded:
      return kFormSet;
  }
  // Reached only for a value outside the listed enumerators.
  return kC0;
}

constexpr char kHex[] = "0123456789ABCDEF";

// Returns -1 for non-hex characters so percent_decode can test for validity.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes upper-case hex: 0xC3 becomes "%C3".
void append_escaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Walks `input` with the decoder of the Encoding Standard. Calls on_valid(begin,
// length) for each well-formed sequence and on_error() for each maximal
// ill-formed subpart. Returns false when there was any error.
template <typename Valid, typename Error>
bool decode_utf8(std::string_view input, Valid on_valid, Error on_error) {
  bool ok = true;
  std::size_t i = 0;
  while (i < input.size()) {
    const auto lead = static_cast<unsigned char>(input[i]);
    std::size_t needed = 0;
    // The lead byte narrows the first continuation's range. E0 needs at least A0 (no overlong
    // forms), ED at most 9F (no surrogates), F0 at least 90, and F4 at most 8F (nothing above
    // U+10FFFF).
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead < 0x80) {
      on_valid(i, 1);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      ok = false;
      on_error();
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j <= needed && i + j < input.size(); ++j) {
      const auto byte = static_cast<unsigned char>(input[i + j]);
      if (byte < lower || byte > upper) break;
      // Only the first continuation byte has the narrowed range; later ones use 80 to BF.
      lower = 0x80;
      upper = 0xBF;
    }
    if (j == needed + 1) {
      on_valid(i, needed + 1);
    } else {
      ok = false;
      on_error();
    }
    // On error this consumes the lead and the continuations accepted so far, but not the offending
    // byte, which is read again as a new lead. "\xE2\x82A" gives one error, then a valid 'A'.
    i += j;
  }
  return ok;
}

void append_decoded_component(std::string& out, std::string_view raw) {
  std::string bytes;
  bytes.reserve(raw.size());
  // '+' becomes a space before decoding, so "%2B" still yields a literal '+'.
  for (char c : raw) bytes += (c == '+') ? ' ' : c;
  out += utf8_replace_invalid(percent_decode(bytes));
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // Same test as percent_encode_append, for callers that escape byte by byte.
  return byte >= 0x80 || table_for(set)[byte];
}

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  const Table& table = table_for(set);
  for (char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || table[byte]) {
      append_escaped(out, byte);
    } else {
      out += c;
    }
  }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A '%' needs two hex characters after it; "%4" at the end or "%zz" are copied unchanged.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view input) {
  // The callbacks do nothing; only the returned flag matters.
  return decode_utf8(
      input, [](std::size_t, std::size_t) {}, [] {});
}

std::string utf8_replace_invalid(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  decode_utf8(
      input, [&](std::size_t begin, std::size_t length) { out += input.substr(begin, length); },
      [&] { out += "\xEF\xBF\xBD"; });
  return out;
}

FormEntries parse_form_urlencoded(std::string_view input) {
  FormEntries entries;
  while (!input.empty()) {
    const std::size_t amp = input.find('&');
    const std::string_view sequence = input.substr(0, amp);
    input = amp == std::string_view::npos ? std::string_view{} : input.substr(amp + 1);
    // Empty pieces are skipped, so "a=1&&b" yields two entries.
    if (sequence.empty()) continue;
    // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c". Without '=', the value is
    // empty.
    const std::size_t eq = sequence.find('=');
    std::string name;
    std::string value;
    append_decoded_component(name, sequence.substr(0, eq));
    if (eq != std::string_view::npos) append_decoded_component(value, sequence.substr(eq + 1));
    entries.emplace_back(std::move(name), std::move(value));
  }
  return entries;
}

std::string serialize_form_urlencoded(const FormEntries& entries) {
  std::string out;
  // For {"a b", "ç"} the output is "a+b=%C3%A7". Characters such as '*', '-', '.' and '_' are
  // outside every set and pass through unchanged.
  const auto append = [&out](std::string_view text) {
    for (char c : text) {
      if (c == ' ') {
        out += '+';
      } else if (in_encode_set(static_cast<unsigned char>(c), EncodeSet::kFormUrlencoded)) {
        append_escaped(out, static_cast<unsigned char>(c));
      } else {
        out += c;
      }
    }
  };
  for (const auto& [name, value] : entries) {
    // Each entry adds at least '=', so out is non-empty from the second entry on and the separator
    // falls between entries only.
    if (!out.empty()) out += '&';
    append(name);
    out += '=';
    append(value);
  }
  return out;
}

}  // namespace murvane::url
