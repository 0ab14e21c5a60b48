/*
 * Splits a multipart/form-data request body into named parts. multipart_boundary reads the
 * boundary from the Content-Type header value with parse_parameters. parse_multipart then walks
 * the body from one delimiter to the next. For each part it checks the limits, cuts out the header
 * block and hands it to parse_part_headers, which again uses parse_parameters for
 * Content-Disposition. It records the content as a view into the body, and any malformed step
 * makes the whole parse return nothing rather than a partial list.
 */
#include "files/multipart.hpp"

#include <algorithm>
#include <cctype>

namespace murvane::service::files {

namespace {

// Each character goes through unsigned char before std::tolower, since a negative char value is
// not a valid argument to it.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Strips only spaces and tabs, the optional whitespace of HTTP headers; CR, LF and all other bytes
// stay.
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// True for visible ASCII characters except the separators listed below, so control bytes, space,
// DEL and every byte from 0x80 up are rejected.
bool is_token_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// Header parameters `; name=value` or `; name="quoted"` after the first
// segment. Names are lower-cased. Nothing on malformed syntax. Form parts are
// written the way browsers write them: '"', CR and LF percent-encoded and a
// backslash standing for itself (a Windows path in a file name), so quoted
// pairs are read only where `backslash_escapes` asks for them.
struct Parameters {
  std::string first;
  std::vector<std::pair<std::string, std::string>> values;
  // Linear search that returns the first pair with that name, so a repeated parameter yields its
  // first value; null when absent. The pointer stays valid only while `values` is unchanged.
  const std::string* get(std::string_view name) const {
    for (const auto& [key, value] : values) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

// Example: `Form-Data; name="a"; filename="C:\x.png"` without escapes gives first "form-data" and
// values name=a, filename=C:\x.png. The first segment is only trimmed and lower-cased, never
// checked. A trailing `;` with nothing after it is accepted, while a space before `=` or an empty
// unquoted value rejects the whole text.
std::optional<Parameters> parse_parameters(std::string_view text, bool backslash_escapes) {
  Parameters result;
  const auto semicolon = text.find(';');
  result.first = lower(trim_ows(text.substr(0, semicolon)));
  if (semicolon == std::string_view::npos) return result;
  std::size_t i = semicolon + 1;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    const std::size_t name_start = i;
    while (i < text.size() && is_token_char(text[i])) ++i;
    // A parameter needs a non-empty token name followed directly by '='.
    if (i == name_start || i >= text.size() || text[i] != '=') return std::nullopt;
    std::string name = lower(text.substr(name_start, i - name_start));
    ++i;  // '='
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // With escapes, a backslash-quote pair yields a quote inside the value. A backslash as the
        // very last byte is kept as is, and the value then counts as unclosed.
        if (backslash_escapes && c == '\\' && i < text.size()) {
          value += text[i++];
        } else {
          value += c;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      // Unquoted values run to the next ';' or whitespace and may hold any other bytes, '='
      // included.
      const std::size_t value_start = i;
      while (i < text.size() && text[i] != ';' && text[i] != ' ' && text[i] != '\t') ++i;
      value = std::string(text.substr(value_start, i - value_start));
      if (value.empty()) return std::nullopt;
    }
    result.values.emplace_back(std::move(name), std::move(value));
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // After a value only whitespace and then ';' or the end may follow; anything else, such as a
    // second value, rejects the text.
    if (i < text.size()) {
      if (text[i] != ';') return std::nullopt;
      ++i;
    }
  }
  return result;
}

// Parses the header block of one part (lines separated by CRLF, no final
// empty line).
bool parse_part_headers(std::string_view block, FormPart& part) {
  // Each line must be `name: value` with a non-empty token name. Unknown headers are ignored, a
  // second Content-Disposition fails, and a repeated Content-Type overwrites the earlier one. An
  // empty block returns false because no disposition was seen.
  bool have_disposition = false;
  while (!block.empty()) {
    const auto end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    // The last line has no trailing CRLF, so npos takes all that is left and ends the loop.
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string name = lower(line.substr(0, colon));
    for (const char c : name) {
      if (!is_token_char(c)) return false;
    }
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (name == "content-disposition") {
      if (have_disposition) return false;
      have_disposition = true;
      const auto params = parse_parameters(value, /*backslash_escapes=*/false);
      // The disposition type must be form-data and the field name non-empty; filename is optional
      // and may be an empty string.
      if (!params || params->first != "form-data") return false;
      const std::string* field = params->get("name");
      if (!field || field->empty()) return false;
      part.name = *field;
      if (const std::string* file_name = params->get("filename")) part.file_name = *file_name;
    } else if (name == "content-type") {
      part.content_type = std::string(value);
    }
  }
  return have_disposition;
}

}  // namespace

// Example: `multipart/form-data; boundary="ab\"c"` gives ab"c, since quoted pairs are honoured
// here. The type is compared lower-cased. The boundary must be 1 to 70 bytes of printable ASCII,
// space included.
std::optional<std::string> multipart_boundary(std::string_view content_type) {
  const auto params = parse_parameters(content_type, /*backslash_escapes=*/true);
  if (!params || params->first != "multipart/form-data") return std::nullopt;
  const std::string* boundary = params->get("boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  for (const char c : *boundary) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) return std::nullopt;
  }
  return *boundary;
}

// Trace with boundary xyz: in the body `--xyz\r\nContent-Disposition: form-data;
// name="a"\r\n\r\nhi\r\n--xyz--` the parse opens at offset 5 and reads the CRLF. It takes the
// header block up to the blank line, then the content "hi" up to `\r\n--xyz`. The `--` after that
// delimiter returns the one part. The CRLF before each later delimiter belongs to the delimiter,
// not to the content.
std::optional<std::vector<FormPart>> parse_multipart(std::string_view body,
                                                     std::string_view boundary,
                                                     const MultipartLimits& limits) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + std::string(boundary);
  const std::string inner_delimiter = "\r\n" + delimiter;

  // The first delimiter opens the body or follows the preamble's CRLF.
  std::size_t position;
  if (body.starts_with(delimiter)) {
    position = delimiter.size();
  } else {
    // A preamble must end with CRLF before the first delimiter; the first `\r\n--boundary` found
    // is taken as that delimiter.
    const auto found = body.find(inner_delimiter);
    if (found == std::string_view::npos) return std::nullopt;
    position = found + inner_delimiter.size();
  }

  std::vector<FormPart> parts;
  while (true) {
    // After a delimiter: "--" closes the body; otherwise optional padding and CRLF.
    if (body.substr(position, 2) == "--") return parts;
    // Transport padding of spaces and tabs after a delimiter is skipped before the required CRLF.
    while (position < body.size() && (body[position] == ' ' || body[position] == '\t')) {
      ++position;
    }
    if (body.substr(position, 2) != "\r\n") return std::nullopt;
    position += 2;

    // Checked before each new part, so at most max_parts parts are kept; a delimiter that opens
    // one more part fails the whole body.
    if (parts.size() >= limits.max_parts) return std::nullopt;
    FormPart part;
    // Headers end at an empty line; a part may have an empty header block only
    // if it then fails for lack of a name.
    std::string_view headers;
    if (body.substr(position, 2) == "\r\n") {
      position += 2;
    } else {
      const auto end = body.find("\r\n\r\n", position);
      // The limit covers the header bytes of one part, not counting the blank line that ends them.
      if (end == std::string_view::npos || end - position > limits.max_part_header_bytes) {
        return std::nullopt;
      }
      headers = body.substr(position, end - position);
      position = end + 4;
    }
    if (!parse_part_headers(headers, part)) return std::nullopt;

    // Content runs to the next `\r\n--boundary`; without one the closing delimiter is missing and
    // the body is rejected.
    const auto end = body.find(inner_delimiter, position);
    if (end == std::string_view::npos) return std::nullopt;
    part.content = body.substr(position, end - position);
    parts.push_back(std::move(part));
    // Position is now right after the delimiter, where the loop again looks for `--` or CRLF.
    position = end + inner_delimiter.size();
  }
}

}  // namespace murvane::service::files
