/*
 * Turns the host part of an address into its serialised form and kind. Bracketed input is parsed
 * as IPv6 and rewritten in compressed lower-case form. Hosts of non-special schemes are only
 * checked for forbidden code points and C0-encoded. Other hosts are percent-decoded and passed
 * through domain_to_ascii. If the final label then looks numeric, the host must parse as IPv4 and
 * is rewritten in dotted decimal; otherwise the ASCII domain is kept. Every failure yields
 * nullopt.
 */
#include "host_parser.h"

#include <vector>

#include "murvane/url/percent_encoding.h"

namespace murvane::url::detail {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Callers check is_ascii_hex_digit first; for any other character the result has no meaning.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Values beyond this are all equally out of range, so numbers saturate here.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// Parses one dotted part of an IPv4 address in decimal, octal ("0" prefix) or
// hexadecimal ("0x" prefix).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part, as in "1..2", fails the whole address.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "0x" or "0X" selects hexadecimal, and a leading "0" followed by more digits selects octal. A
  // lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // Reached only for a bare "0x", which counts as zero.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    }
    if (digit < 0) return std::nullopt;
    // "0x7f" gives 127 and "010" gives 8.
    value = value * radix + digit;
    // Capping keeps long digit strings from overflowing 64 bits while staying above every limit
    // parse_ipv4 checks, the largest being 2^32.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

// Always returns at least one part: "" gives one empty part, and "a..b." gives "a", "", "b" and
// "".
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a host is handled as IPv4. One trailing dot is ignored, so "1.2.3.4." looks at
// "4". The last label counts if it is all digits or any valid IPv4 number, so "example.0x10"
// counts and "example.com" does not.
bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

// Opaque hosts skip domain conversion: '%' is left as typed, while C0 controls and bytes at or
// above 0x80 are percent-encoded.
std::optional<ParsedHost> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return ParsedHost{percent_encode(input, EncodeSet::kC0Control), HostKind::kOpaque};
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  // Adds C0 controls, '%' and DEL to the host set; it runs on domain_to_ascii's output, so a '%'
  // that survives decoding fails.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Accepts one to four parts, each in any radix. Every part but the last must be at most 255, and
// the last fills all remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // Only one trailing empty part is dropped, so "1.2.3.4.." still fails on the empty part.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto number = parse_ipv4_number(parts[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  const std::size_t count = parts.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part's limit depends on the count: one part allows below 2^32, two below 2^24, three
  // below 2^16 and four below 2^8. For "127.1", 1 is below 2^24 and the result is 127.0.0.1.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = last;
  // Part i goes into byte 3-i, counting from the least significant byte.
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  // The limits above keep the sum below 2^32, so the cast loses no bits.
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// The input has no brackets. compress records the piece index where "::" stood, and at() returns
// -1 past the end so reads never need a separate bounds check.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };

  // A leading ':' must be "::"; it reserves piece 0 and marks piece 1 as the compression point.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != -1) {
    if (piece_index == 8) return std::nullopt;
    // Seeing ':' at the start of a piece means the previous piece's ':' was followed by another,
    // forming "::". A second "::" fails.
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // A piece has at most four hex digits; a fifth digit falls through to the error branch below.
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(static_cast<char>(at(pointer)))) {
      value = value * 0x10 + hex_value(static_cast<char>(at(pointer)));
      ++pointer;
      ++length;
    }
    // An embedded IPv4 tail re-reads the digits just taken as hex as decimal instead. At most six
    // pieces may be used so that two are left for it.
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<char>(at(pointer)))) {
          return std::nullopt;
        }
        while (at(pointer) != -1 && is_ascii_digit(static_cast<char>(at(pointer)))) {
          const unsigned number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(pointer) == ':') {
      ++pointer;
      // A single trailing ':' with nothing after it fails.
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces written after the compression point to the end. For "1::2", [1,2,0,...] with
  // compress 1 becomes [1,0,0,0,0,0,0,2].
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  int best_start = -1;
  // Starting at 1 means only runs of two or more zeros are compressed; the strict > keeps the
  // first of equal runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // For [1,0,0,2,0,0,0,3] the run at 4 wins, giving "[1:0:0:2::3]".
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHexLower[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    // Skips the rest of the compressed run; the first non-zero piece clears the flag.
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // At index 0 both colons are written here; elsewhere the previous piece has already added
      // one.
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (piece >> shift) & 0xF;
      // Leading zero nibbles are dropped, but the last nibble always prints, so a zero piece shows
      // as "0".
      if (nibble != 0 || started || shift == 0) {
        out += kHexLower[nibble];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // Fails on "[" alone or a missing closing bracket.
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return ParsedHost{serialize_ipv6(*address), HostKind::kIpv6};
  }
  if (is_opaque) return parse_opaque_host(input);

  // Decoding comes first, so "%41" becomes "A" and then "a". Decoded bytes that are not valid
  // UTF-8 make domain_to_ascii fail.
  const std::string decoded = percent_decode(input);
  auto ascii_domain = domain_to_ascii(decoded);
  if (!ascii_domain) return std::nullopt;
  // Once the last label looks numeric there is no fallback to a domain: "1.2.3.4.5" fails because
  // it has five parts.
  if (ends_in_a_number(*ascii_domain)) {
    const auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return ParsedHost{serialize_ipv4(*address), HostKind::kIpv4};
  }
  return ParsedHost{std::move(*ascii_domain), HostKind::kDomain};
}

}  // namespace murvane::url::detail
