#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service::files {

// One part of a multipart/form-data body. `content` views into the body
// that was parsed, so the body must outlive the parts.
struct FormPart {
  std::string name;
  std::optional<std::string> file_name;  // present for file parts
  std::optional<std::string> content_type;
  std::string_view content;
};

// The boundary parameter of a `multipart/form-data; boundary=...` header
// value; nothing when the type is another or the boundary is missing or
// invalid (1-70 characters).
std::optional<std::string> multipart_boundary(std::string_view content_type);

struct MultipartLimits {
  std::size_t max_parts = 32;
  std::size_t max_part_header_bytes = 8 * 1024;
};

// Splits a multipart/form-data body into its parts. Nothing when the body is
// malformed: missing or misplaced boundaries, a missing closing delimiter,
// parts without a form-data name, header lines without CRLF, or more parts
// or header bytes than `limits` allow. Bytes before the first boundary (the
// preamble) and after the closing one (the epilogue) are ignored.
std::optional<std::vector<FormPart>> parse_multipart(std::string_view body,
                                                     std::string_view boundary,
                                                     const MultipartLimits& limits = {});

}  // namespace murvane::service::files
