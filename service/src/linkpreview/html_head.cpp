/*
 * Extracts preview metadata from the start of an HTML document without building a tree.
 * scan_html_head walks tags with read_tag until the head ends, sends meta tags to apply_meta,
 * takes base href and the first title, and entity-decodes attribute values and title text as they
 * are read. to_utf8 turns raw bytes into UTF-8 with a single-byte table or with UTF-8 validation
 * through decode_utf8_at. clean_text then normalizes extracted strings for display. Callers scan
 * once over the raw bytes to learn the declared charset, convert, and scan the converted text
 * again.
 */
#include "linkpreview/html_head.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace murvane::service::linkpreview {

namespace {

// The five ASCII white space characters HTML uses between tokens; vertical tab is not among them.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Casting through unsigned char keeps std::tolower defined for bytes above 0x7F, which stay
// unchanged in the default C locale.
char lower_char(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower_char);
  return out;
}

// Case-insensitive match of `word` at `pos`. Only the text side is folded, so `word` must already
// be lower case. It returns false rather than reading past the end.
bool iequals_at(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower_char(text[pos + i]) != word[i]) return false;
  }
  return true;
}

// Finds "</name" (any case) at or after `from`.
std::size_t find_end_tag(std::string_view html, std::string_view name, std::size_t from) {
  for (auto pos = html.find("</", from); pos != std::string_view::npos;
       pos = html.find("</", pos + 2)) {
    if (iequals_at(html, pos + 2, name)) {
      const auto after = pos + 2 + name.size();
      // The character after the name must end it, so a search for "title" does not stop at
      // "</titles"; reaching the end of input right after the name also counts as a match.
      if (after >= html.size() || is_space(html[after]) || html[after] == '>' ||
          html[after] == '/') {
        return pos;
      }
    }
  }
  return std::string_view::npos;
}

// Encodes a code point as 1 to 4 UTF-8 bytes. For example, U+00E9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6)=0xC3 and 0x80|(0xE9&0x3F)=0xA9. Every caller passes values no greater than
// 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Windows-1252 at 0x80-0x9F (where Latin-1 has control characters); 0 where
// the byte is undefined and maps to itself.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes outside 0x80-0x9F, and the slots whose table entry is 0, map to the code point of the same
// value, as in Latin-1.
char32_t cp1252(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kCp1252High[byte - 0x80] != 0) {
    return kCp1252High[byte - 0x80];
  }
  return byte;
}

// Windows-1254 (Turkish) differs from 1252 in six letters and two unused
// positions.
char32_t cp1254(unsigned char byte) {
  // Returning the byte itself keeps 0x8E and 0x9E out of the 1252 table lookup.
  switch (byte) {
    case 0x8E:
    case 0x9E:
      return byte;
    case 0xD0:
      return 0x011E;
    case 0xDD:
      return 0x0130;
    case 0xDE:
      return 0x015E;
    case 0xF0:
      return 0x011F;
    case 0xFD:
      return 0x0131;
    case 0xFE:
      return 0x015F;
    default:
      return cp1252(byte);
  }
}

// Decodes one UTF-8 sequence at `pos`; nothing when it is invalid (the
// caller then skips one byte).
std::optional<std::pair<char32_t, std::size_t>> decode_utf8_at(std::string_view text,
                                                               std::size_t pos) {
  // `pos` must be below text.size(). Continuation bytes are read only after the length check
  // below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the sequence length. `minimum` is the smallest code point that
  // length may encode, so overlong forms such as C0 80 fail the range check below.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Surrogates and values past U+10FFFF are not characters and are rejected like malformed input.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, std::size_t>{cp, length};
}

struct NamedEntity {
  std::string_view name;
  char32_t cp;
};

// The references that turn up in titles and descriptions; sorted by name.
constexpr std::array<NamedEntity, 98> kNamedEntities{{
    {"AElig", 0xC6},    {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Agrave", 0xC0},
    {"Aring", 0xC5},    {"Atilde", 0xC3},   {"Auml", 0xC4},     {"Ccedil", 0xC7},
    {"Eacute", 0xC9},   {"Ecirc", 0xCA},    {"Egrave", 0xC8},   {"Euml", 0xCB},
    {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Igrave", 0xCC},   {"Iuml", 0xCF},
    {"Ntilde", 0xD1},   {"Oacute", 0xD3},   {"Ocirc", 0xD4},    {"Ograve", 0xD2},
    {"Oslash", 0xD8},   {"Otilde", 0xD5},   {"Ouml", 0xD6},     {"Uacute", 0xDA},
    {"Ucirc", 0xDB},    {"Ugrave", 0xD9},   {"Uuml", 0xDC},     {"Yacute", 0xDD},
    {"aacute", 0xE1},   {"acirc", 0xE2},    {"acute", 0xB4},    {"aelig", 0xE6},
    {"agrave", 0xE0},   {"amp", '&'},       {"apos", '\''},     {"aring", 0xE5},
    {"atilde", 0xE3},   {"auml", 0xE4},     {"bdquo", 0x201E},  {"brvbar", 0xA6},
    {"bull", 0x2022},   {"ccedil", 0xE7},   {"cent", 0xA2},     {"copy", 0xA9},
    {"dagger", 0x2020}, {"deg", 0xB0},      {"divide", 0xF7},   {"eacute", 0xE9},
    {"ecirc", 0xEA},    {"egrave", 0xE8},   {"euml", 0xEB},     {"euro", 0x20AC},
    {"frac12", 0xBD},   {"gt", '>'},        {"hellip", 0x2026}, {"iacute", 0xED},
    {"icirc", 0xEE},    {"iexcl", 0xA1},    {"igrave", 0xEC},   {"iquest", 0xBF},
    {"iuml", 0xEF},     {"laquo", 0xAB},    {"ldquo", 0x201C},  {"lsaquo", 0x2039},
    {"lsquo", 0x2018},  {"lt", '<'},        {"mdash", 0x2014},  {"micro", 0xB5},
    {"middot", 0xB7},   {"nbsp", 0xA0},     {"ndash", 0x2013},  {"ntilde", 0xF1},
    {"oacute", 0xF3},   {"ocirc", 0xF4},    {"ograve", 0xF2},   {"oslash", 0xF8},
    {"otilde", 0xF5},   {"ouml", 0xF6},     {"para", 0xB6},     {"plusmn", 0xB1},
    {"pound", 0xA3},    {"quot", '"'},      {"raquo", 0xBB},    {"rdquo", 0x201D},
    {"reg", 0xAE},      {"rsaquo", 0x203A}, {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"sect", 0xA7},     {"shy", 0xAD},      {"szlig", 0xDF},    {"times", 0xD7},
    {"trade", 0x2122},  {"uacute", 0xFA},   {"ucirc", 0xFB},    {"ugrave", 0xF9},
    {"uuml", 0xFC},     {"yen", 0xA5},
}};

// Named references that browsers also accept without the semicolon.
constexpr std::array<std::string_view, 7> kLegacyNames{"amp",  "lt",   "gt", "quot",
                                                       "nbsp", "copy", "reg"};

// The binary search needs kNamedEntities sorted by byte order, where upper-case letters come
// before lower-case ("AElig" before "Aacute"). An entry added out of order would not be found.
// Matching is case-sensitive, so "AMP" finds nothing.
std::optional<char32_t> named_entity(std::string_view name) {
  const auto it = std::lower_bound(
      kNamedEntities.begin(), kNamedEntities.end(), name,
      [](const NamedEntity& entity, std::string_view key) { return entity.name < key; });
  if (it != kNamedEntities.end() && it->name == name) return it->cp;
  return std::nullopt;
}

// A numeric reference's value as browsers read it.
char32_t numeric_reference(std::uint32_t value) {
  // &#150; yields the same character as byte 150 in a Windows-1252 page.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) return cp1252(static_cast<unsigned char>(value));
  return value;
}

struct Tag {
  std::string name;                                             // lower case
  std::vector<std::pair<std::string, std::string>> attributes;  // lower-case names
  std::size_t end = 0;                                          // just after '>'

  // Linear search that returns the first attribute with that name, so a repeated attribute keeps
  // its first value. The pointer is valid only while the Tag lives.
  const std::string* attribute(std::string_view key) const {
    for (const auto& [name, value] : attributes) {
      if (name == key) return &value;
    }
    return nullptr;
  }
};

// Reads the tag whose name starts at `pos` (just after '<').
Tag read_tag(std::string_view html, std::size_t pos) {
  Tag tag;
  // The tag name stops at the first character other than a letter, digit, '-' or ':'; the rest of
  // the tag is read as attributes.
  while (pos < html.size() && (std::isalnum(static_cast<unsigned char>(html[pos])) ||
                               html[pos] == '-' || html[pos] == ':')) {
    tag.name.push_back(lower_char(html[pos++]));
  }
  // Each round skips separators, which include '/' so that "/>" ends the tag normally, then reads
  // one attribute name and an optional value.
  while (pos < html.size()) {
    while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) ++pos;
    if (pos >= html.size()) break;
    if (html[pos] == '>') {
      tag.end = pos + 1;
      return tag;
    }
    std::string name;
    while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' &&
           html[pos] != '/') {
      name.push_back(lower_char(html[pos++]));
    }
    if (name.empty()) {  // a stray '=': skip it
      ++pos;
      continue;
    }
    while (pos < html.size() && is_space(html[pos])) ++pos;
    std::string value;
    // An attribute without '=' is stored with an empty value.
    if (pos < html.size() && html[pos] == '=') {
      ++pos;
      while (pos < html.size() && is_space(html[pos])) ++pos;
      if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
        const char quote = html[pos++];
        // An unclosed quote takes the rest of the input as the value, and the tag then ends at the
        // end of input.
        const auto close = html.find(quote, pos);
        const auto stop = close == std::string_view::npos ? html.size() : close;
        value = decode_entities(html.substr(pos, stop - pos));
        pos = stop == html.size() ? stop : stop + 1;
      } else {
        const auto start = pos;
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
        value = decode_entities(html.substr(start, pos - start));
      }
    }
    tag.attributes.emplace_back(std::move(name), std::move(value));
  }
  // No '>' was found, so the tag spans to the end of input and the scanner stops after it.
  tag.end = html.size();
  return tag;
}

// Earlier tags win: a later meta tag for a field that is already set is ignored.
void keep_first(std::optional<std::string>& slot, const std::string& value) {
  if (!slot) slot = value;
}

void apply_meta(PageMetadata& meta, const Tag& tag) {
  // A charset attribute counts even when the tag has no content, which is why it is checked before
  // the content test.
  if (const auto* charset = tag.attribute("charset")) {
    if (!meta.declared_charset) meta.declared_charset = lower(*charset);
  }
  const auto* content = tag.attribute("content");
  if (!content) return;
  // An http-equiv Content-Type tag contributes only its charset. Its content is never read as a
  // property or name value.
  if (const auto* equiv = tag.attribute("http-equiv"); equiv && lower(*equiv) == "content-type") {
    const auto charset = charset_of_content_type(*content);
    if (!charset.empty() && !meta.declared_charset) meta.declared_charset = charset;
    return;
  }
  // Both attributes are examined, so a tag with property="og:title" and name="description" fills
  // both fields from the same content.
  for (const char* key_attribute : {"property", "name"}) {
    const auto* key_text = tag.attribute(key_attribute);
    if (!key_text) continue;
    const std::string key = lower(*key_text);
    if (key == "og:title") {
      keep_first(meta.og_title, *content);
    } else if (key == "og:description") {
      keep_first(meta.og_description, *content);
    } else if (key == "og:site_name") {
      keep_first(meta.og_site_name, *content);
    } else if (key == "og:image" || key == "og:image:url" || key == "og:image:secure_url") {
      keep_first(meta.og_image, *content);
    } else if (key == "twitter:title") {
      keep_first(meta.twitter_title, *content);
    } else if (key == "twitter:description") {
      keep_first(meta.twitter_description, *content);
    } else if (key == "twitter:image" || key == "twitter:image:src") {
      keep_first(meta.twitter_image, *content);
    } else if (key == "description") {
      keep_first(meta.meta_description, *content);
    }
  }
}

}  // namespace

// Copies text up to each '&' and then tries a numeric reference, then a named one. When neither
// forms, the '&' is kept and scanning resumes at the next character, so the rest is copied as
// written.
std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    pos = amp + 1;
    if (pos < text.size() && text[pos] == '#') {
      const bool hex = pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X');
      const std::size_t digits_start = pos + (hex ? 2 : 1);
      std::size_t digits_end = digits_start;
      while (digits_end < text.size() &&
             (hex ? std::isxdigit(static_cast<unsigned char>(text[digits_end]))
                  : std::isdigit(static_cast<unsigned char>(text[digits_end])))) {
        ++digits_end;
      }
      // A bare "&#" or "&#x" with no digits is kept literally.
      if (digits_end == digits_start) {
        out.push_back('&');
        continue;
      }
      std::uint32_t value = 0;
      // Only the first 8 digits are parsed, which keeps the value within uint32_t. A longer run,
      // or any parse error, is forced to 0x110000 so numeric_reference yields U+FFFD, and all its
      // digits are still consumed.
      const auto digits =
          text.substr(digits_start, std::min<std::size_t>(digits_end - digits_start, 8));
      const auto [ptr, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
      (void)ptr;
      if (ec != std::errc{} || digits_end - digits_start > 8) value = 0x110000;
      append_utf8(out, numeric_reference(value));
      pos = digits_end;
      // The semicolon is optional after a numeric reference: "&#65x" gives "Ax".
      if (pos < text.size() && text[pos] == ';') ++pos;
      continue;
    }
    // Names are read as up to 10 letters and digits. "&copy2024" reads the name "copy2024", finds
    // no entry, and stays as written.
    std::size_t name_end = pos;
    while (name_end < text.size() && name_end - pos < 10 &&
           std::isalnum(static_cast<unsigned char>(text[name_end]))) {
      ++name_end;
    }
    const auto name = text.substr(pos, name_end - pos);
    const bool terminated = name_end < text.size() && text[name_end] == ';';
    const auto cp = named_entity(name);
    const bool legacy =
        std::find(kLegacyNames.begin(), kLegacyNames.end(), name) != kLegacyNames.end();
    // A known name is decoded when it ends in ';', or without the ';' when it is in kLegacyNames.
    // So "&amp " becomes "& ", but "&hellip " stays as written.
    if (cp && (terminated || legacy)) {
      append_utf8(out, *cp);
      pos = name_end + (terminated ? 1 : 0);
    } else {
      out.push_back('&');
    }
  }
  return out;
}

// Searches the lower-cased value for "charset=", strips leading quotes and stops at a quote, ';'
// or blank. `text/html; Charset="UTF-8"` yields "utf-8". Without a charset the result is empty,
// and callers treat that as absent.
std::string charset_of_content_type(std::string_view content_type) {
  const std::string lowered = lower(content_type);
  const auto at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view value = std::string_view(lowered).substr(at + 8);
  while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  const auto end = value.find_first_of("\"'; \t");
  return std::string(value.substr(0, end));
}

std::string to_utf8(std::string_view bytes, std::string_view charset_label) {
  const std::string charset = lower(charset_label);
  // Only these labels get a single-byte decoder. Every other label, including an empty or unknown
  // one, falls through to UTF-8.
  char32_t (*single_byte)(unsigned char) = nullptr;
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" ||
      charset == "windows-1252" || charset == "cp1252" || charset == "us-ascii" ||
      charset == "ascii" || charset == "iso8859-1") {
    single_byte = cp1252;
  } else if (charset == "iso-8859-9" || charset == "windows-1254" || charset == "cp1254" ||
             charset == "latin5") {
    single_byte = cp1254;
  }
  std::string out;
  out.reserve(bytes.size());
  if (single_byte) {
    // Single-byte decoding cannot fail: each byte maps to exactly one code point.
    for (char c : bytes) append_utf8(out, single_byte(static_cast<unsigned char>(c)));
    return out;
  }
  std::size_t pos = 0;
  // A UTF-8 byte order mark is dropped, and only on this path.
  if (bytes.starts_with("\xEF\xBB\xBF")) pos = 3;
  while (pos < bytes.size()) {
    // Valid sequences are copied byte for byte. Each invalid byte becomes one U+FFFD, and decoding
    // resumes at the next byte.
    if (const auto decoded = decode_utf8_at(bytes, pos)) {
      out.append(bytes.substr(pos, decoded->second));
      pos += decoded->second;
    } else {
      append_utf8(out, 0xFFFD);
      ++pos;
    }
  }
  return out;
}

// Works on code points, so `max_chars` counts characters rather than bytes. Invalid UTF-8 bytes
// become U+FFFD and count as one character each.
std::optional<std::string> clean_text(std::string_view text, std::size_t max_chars) {
  std::vector<char32_t> chars;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = decode_utf8_at(text, pos);
    const char32_t cp = decoded ? decoded->first : 0xFFFD;
    pos += decoded ? decoded->second : 1;
    const bool space = cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' ||
                       cp == 0x0B || cp == 0xA0 || cp == 0x2028 || cp == 0x2029;
    if (space) {
      // A space is emitted only before a later visible character, so leading and trailing white
      // space vanish and inner runs collapse to one space.
      pending_space = !chars.empty();
      continue;
    }
    // C0 and C1 controls, soft hyphen and zero-width no-break space are dropped without ending a
    // pending white space run.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0xFEFF) continue;
    if (pending_space) chars.push_back(' ');
    pending_space = false;
    chars.push_back(cp);
  }
  if (chars.empty()) return std::nullopt;
  // A cut keeps max_chars - 1 characters, trims trailing spaces and appends U+2026, so the result
  // never exceeds max_chars. With max_chars 5, "Hello world" becomes "Hell" plus the ellipsis.
  // Zero means no limit.
  if (max_chars > 0 && chars.size() > max_chars) {
    chars.resize(max_chars - 1);
    while (!chars.empty() && chars.back() == ' ') chars.pop_back();
    chars.push_back(0x2026);
  }
  std::string out;
  for (char32_t cp : chars) append_utf8(out, cp);
  return out;
}

// Walks '<' positions left to right. It stops at the first body tag, at an end tag whose name
// starts with "head", or where a construct runs off the end of the input. Only what comes before
// that point is looked at.
PageMetadata scan_html_head(std::string_view html) {
  PageMetadata meta;
  std::size_t pos = 0;
  while (pos < html.size()) {
    const auto lt = html.find('<', pos);
    if (lt == std::string_view::npos) break;
    // Comments are skipped whole, so tags inside them are not read. An unclosed comment ends the
    // scan.
    if (html.substr(lt, 4) == "<!--") {
      const auto end = html.find("-->", lt + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    // Doctype and processing-instruction markup is skipped up to the next '>'.
    if (lt + 1 < html.size() && (html[lt + 1] == '!' || html[lt + 1] == '?')) {
      const auto end = html.find('>', lt);
      if (end == std::string_view::npos) break;
      pos = end + 1;
      continue;
    }
    if (lt + 1 < html.size() && html[lt + 1] == '/') {
      // iequals_at compares a prefix, so the check is that the text after "</" begins with "head",
      // in any case.
      if (iequals_at(html, lt + 2, "head")) break;
      const auto end = html.find('>', lt);
      if (end == std::string_view::npos) break;
      pos = end + 1;
      continue;
    }
    // A '<' not followed by a letter is plain text, as in "a < b", and scanning resumes just after
    // it.
    if (lt + 1 >= html.size() || !std::isalpha(static_cast<unsigned char>(html[lt + 1]))) {
      pos = lt + 1;
      continue;
    }
    const Tag tag = read_tag(html, lt + 1);
    pos = tag.end;
    if (tag.name == "body") break;
    // These elements hold raw text, so their content is skipped to the matching end tag and a
    // "<meta" inside a script is never read as a tag.
    if (tag.name == "script" || tag.name == "style" || tag.name == "template" ||
        tag.name == "textarea" || tag.name == "title") {
      const auto close = find_end_tag(html, tag.name, pos);
      const auto stop = close == std::string_view::npos ? html.size() : close;
      // Only the first title is kept. Its text is entity-decoded here but not cleaned.
      if (tag.name == "title" && !meta.title) {
        meta.title = decode_entities(html.substr(pos, stop - pos));
      }
      // Without an end tag the element runs to the end of the input, so nothing after it can be
      // scanned.
      if (close == std::string_view::npos) break;
      const auto end = html.find('>', close);
      if (end == std::string_view::npos) break;
      pos = end + 1;
    } else if (tag.name == "meta") {
      apply_meta(meta, tag);
    } else if (tag.name == "base") {
      if (const auto* href = tag.attribute("href"); href && !meta.base_href) meta.base_href = *href;
    }
  }
  return meta;
}

}  // namespace murvane::service::linkpreview
