/*
 * Builds multipart/form-data bodies for uploads. build_upload_form first checks the file's content
 * type, taken from the fields, then asks the generator for boundaries until one passes
 * boundary_is_usable or kBoundaryAttempts runs out, and then writes the field parts, the file part
 * and the closing delimiter. quote_parameter is used both by the check and by the writer, so
 * boundaries are tested against names exactly as written. Failures come back as FormError values,
 * which form_error_text maps to the fixed rejection texts.
 */
#include "murvane/transfer/multipart_form.h"

#include <random>

#include "murvane/transfer/messages.h"

namespace murvane::transfer {
namespace {

// The generator is called at most this many times before kNoUsableBoundary is returned.
constexpr int kBoundaryAttempts = 8;

// HTTP token characters. Any other byte, including space, CR, LF and every byte of a multibyte
// UTF-8 sequence, ends a token.
bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Returns i unchanged when no token character follows, so callers detect an empty token by
// comparing with the start.
std::size_t skip_token(std::string_view s, std::size_t i) {
  while (i < s.size() && is_tchar(s[i])) ++i;
  return i;
}

std::size_t skip_ows(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// Escapes a name for a quoted header parameter the way browsers do for form
// submissions, so CR, LF and '"' cannot end the header or the parameter.
std::string quote_parameter(std::string_view value) {
  // Example: a"b becomes "a%22b" with the quotes. Backslashes and non-ASCII bytes are copied
  // unchanged.
  std::string out = "\"";
  for (char c : value) {
    if (c == '\n') {
      out += "%0A";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '"') {
      out += "%22";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Boundary characters that need no quoting in the Content-Type header.
bool is_boundary_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' ||
         c == '(' || c == ')' || c == '+' || c == '_' || c == ',' || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '=' || c == '?';
}

// Checks the boundary against everything that goes into the body as written,
// so names are checked in their quoted form.
bool boundary_is_usable(std::string_view boundary, const std::vector<FormField>& fields,
                        std::string_view file_name, std::string_view file_bytes,
                        std::string_view content_type) {
  // Length 1 to 70. "a\r\nX-Evil: 1" fails at the CR in the loop below.
  if (boundary.empty() || boundary.size() > 70) return false;
  for (char c : boundary) {
    if (!is_boundary_char(c)) return false;
  }
  for (const FormField& field : fields) {
    // Values are written into the body raw, so they are searched raw, while names are searched
    // after quoting.
    if (contains(quote_parameter(field.name), boundary) || contains(field.value, boundary)) {
      return false;
    }
  }
  // The content type is checked too, because it is written into the file part's header.
  return !contains(quote_parameter(file_name), boundary) && !contains(file_bytes, boundary) &&
         !contains(content_type, boundary);
}

}  // namespace

std::string_view form_error_text(FormError error) {
  switch (error) {
    case FormError::kInvalidFileContentType:
      return kFileTypeNotAttachable;
    case FormError::kNoUsableBoundary:
      return kClientNotReady;
  }
  // Reached only for a value outside the enumerators.
  return kClientNotReady;
}

std::string random_boundary() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Each thread gets its own engine, seeded once from random_device, so threads never share
  // generator state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // sizeof counts the terminating NUL, so the last index is 61, covering the 62 letters and
  // digits.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
  // The 12-character prefix plus 32 picks gives 44 characters, all of them boundary characters and
  // within the 70 limit.
  std::string boundary = "----murvane-";
  for (int i = 0; i < 32; ++i) boundary += kAlphabet[pick(generator)];
  return boundary;
}

std::optional<std::string> file_content_type(const std::vector<FormField>& fields) {
  for (const FormField& field : fields) {
    // The exact-case field wins wherever it stands. Among duplicates of one name, the first one
    // wins.
    if (field.name == "Content-Type") return field.value;
  }
  for (const FormField& field : fields) {
    if (field.name == "content-type") return field.value;
  }
  return std::nullopt;
}

bool is_valid_media_type(std::string_view value) {
  // Trace "text/plain; charset=utf-8": the type ends at '/' (4), the subtype at ';' (10), the
  // parameter name "charset" ends at '=' (19), and the value "utf-8" ends at 25, which is the
  // size, so the loop returns true.
  std::size_t i = skip_token(value, 0);
  if (i == 0 || i >= value.size() || value[i] != '/') return false;
  const std::size_t subtype_start = ++i;
  i = skip_token(value, i);
  if (i == subtype_start) return false;
  while (true) {
    i = skip_ows(value, i);
    // Trailing spaces or tabs are allowed; the text may end only after a complete parameter.
    if (i == value.size()) return true;
    if (value[i] != ';') return false;
    i = skip_ows(value, i + 1);
    const std::size_t name_start = i;
    i = skip_token(value, i);
    if (i == name_start || i >= value.size() || value[i] != '=') return false;
    ++i;
    // In a quoted string, control bytes other than tab and bytes of 0x7F and above are refused,
    // both raw and after a backslash, so CR and LF never get into the header.
    if (i < value.size() && value[i] == '"') {
      ++i;
      while (i < value.size() && value[i] != '"') {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '\\') {
          ++i;
          if (i >= value.size()) return false;
          const auto escaped = static_cast<unsigned char>(value[i]);
          if (escaped < 0x20 && escaped != '\t') return false;
          if (escaped >= 0x7F) return false;
        } else if ((c < 0x20 && c != '\t') || c >= 0x7F) {
          return false;
        }
        ++i;
      }
      // A quoted value without a closing quote is refused.
      if (i >= value.size()) return false;
      ++i;
    } else {
      const std::size_t value_start = i;
      i = skip_token(value, i);
      if (i == value_start) return false;
    }
  }
}

std::variant<MultipartForm, FormError> build_upload_form(const std::vector<FormField>& fields,
                                                         std::string_view file_name,
                                                         std::span<const std::uint8_t> file_bytes,
                                                         const BoundaryGenerator& next_boundary) {
  // The content type is checked before any boundary is generated, so an invalid type fails without
  // calling the generator.
  const std::optional<std::string> content_type = file_content_type(fields);
  if (content_type && !is_valid_media_type(*content_type)) {
    return FormError::kInvalidFileContentType;
  }

  // A char view over the file bytes, used both for the search and for the append.
  const std::string_view bytes(reinterpret_cast<const char*>(file_bytes.data()), file_bytes.size());
  std::string boundary;
  for (int attempt = 0;; ++attempt) {
    // Tested before each call, so after kBoundaryAttempts rejected candidates the form is given
    // up.
    if (attempt == kBoundaryAttempts) return FormError::kNoUsableBoundary;
    boundary = next_boundary();
    if (boundary_is_usable(boundary, fields, file_name, bytes, content_type.value_or(""))) break;
  }

  // Only a capacity estimate; the 256 and 128 bytes cover the delimiter and header lines of each
  // part.
  std::size_t size = bytes.size() + file_name.size() + 256;
  for (const FormField& field : fields) size += field.name.size() + field.value.size() + 128;
  MultipartForm form;
  form.body.reserve(size);
  std::string& body = form.body;
  // Each part is a delimiter line, its Content-Disposition, a blank line and the value; the CRLF
  // after the value comes before the next delimiter.
  for (const FormField& field : fields) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=" + quote_parameter(field.name) + "\r\n\r\n";
    body += field.value;
    body += "\r\n";
  }
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=" + quote_parameter(file_name) +
          "\r\n";
  // Written as given, which is allowed only because it passed is_valid_media_type above.
  if (content_type) body += "Content-Type: " + *content_type + "\r\n";
  body += "\r\n";
  body += bytes;
  body += "\r\n--" + boundary + "--\r\n";
  // The boundary goes unquoted, which is valid because every character passed is_boundary_char.
  form.content_type = "multipart/form-data; boundary=" + boundary;
  return form;
}

}  // namespace murvane::transfer
