// Multipart form bodies of presigned POST uploads: the boundary from the
// Content-Type header, then the parts. Input: the header value, a NUL, the body.

#include "files/multipart.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"

namespace files = murvane::service::files;

namespace {

// A quoted header parameter as browsers write it. A parsed name never holds
// CRLF, and '"' only when it was written without quotes.
std::string quoted(std::string_view value) { return "\"" + std::string(value) + '"'; }

bool has_quote(const files::FormPart& part) {
  return part.name.find('"') != std::string::npos ||
         (part.file_name && part.file_name->find('"') != std::string::npos);
}

std::string rebuild(const std::vector<files::FormPart>& parts, std::string_view boundary) {
  std::string body;
  for (const auto& part : parts) {
    body += "--" + std::string(boundary) + "\r\n";
    body += "Content-Disposition: form-data; name=" + quoted(part.name);
    if (part.file_name) body += "; filename=" + quoted(*part.file_name);
    body += "\r\n";
    if (part.content_type) body += "Content-Type: " + *part.content_type + "\r\n";
    body += "\r\n";
    body += part.content;
    body += "\r\n";
  }
  return body + "--" + std::string(boundary) + "--\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = murvane::fuzz::split_at_nul(murvane::fuzz::as_text(data, size), 2);
  const std::string_view header = input[0];
  const std::string_view body = input.size() > 1 ? input[1] : std::string_view{};

  auto boundary = files::multipart_boundary(header);
  if (boundary) {
    FUZZ_CHECK(!boundary->empty() && boundary->size() <= 70);
    for (const char c : *boundary) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    }
  } else {
    boundary = "b0und";  // still read the body when the header is no use
  }

  const files::MultipartLimits limits{.max_parts = 6, .max_part_header_bytes = 256};
  const auto parts = files::parse_multipart(body, *boundary, limits);
  if (!parts) return 0;
  FUZZ_CHECK(parts->size() <= limits.max_parts);
  const std::string inner_delimiter = "\r\n--" + *boundary;
  for (const auto& part : *parts) {
    FUZZ_CHECK(!part.name.empty());
    // The content is a piece of the body and never holds a delimiter.
    FUZZ_CHECK(part.content.data() >= body.data() &&
               part.content.data() + part.content.size() <= body.data() + body.size());
    FUZZ_CHECK(part.content.find(inner_delimiter) == std::string_view::npos);
  }

  // Written out again (as browsers write names), the parts read back the same.
  for (const auto& part : *parts) {
    if (has_quote(part)) return 0;
  }
  const std::string again = rebuild(*parts, *boundary);
  const auto reread = files::parse_multipart(
      again, *boundary, {.max_parts = limits.max_parts, .max_part_header_bytes = again.size()});
  FUZZ_CHECK(reread && reread->size() == parts->size());
  for (std::size_t i = 0; i < parts->size(); ++i) {
    FUZZ_CHECK((*reread)[i].name == (*parts)[i].name);
    FUZZ_CHECK((*reread)[i].file_name == (*parts)[i].file_name);
    FUZZ_CHECK((*reread)[i].content_type == (*parts)[i].content_type);
    FUZZ_CHECK((*reread)[i].content == (*parts)[i].content);
  }
  return 0;
}
