// Upload forms the host builds from a presigned POST (fields from the service,
// the file's name and bytes from the user), read back by the service's
// multipart parser: every field and the file must arrive as they were sent.
// Input, split at NULs: file name, file bytes, then field names and values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/multipart.hpp"
#include "fuzz_check.hpp"
#include "murvane/transfer/multipart_form.h"

namespace transfer = murvane::transfer;
namespace files = murvane::service::files;

namespace {

// How a browser-style form writes a name: CR, LF and '"' percent-encoded.
std::string as_sent(std::string_view name) {
  std::string out;
  for (const char c : name) {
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
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = murvane::fuzz::split_at_nul(murvane::fuzz::as_text(data, size), 10);
  const std::string_view file_name = input[0];
  const std::string_view bytes = input.size() > 1 ? input[1] : std::string_view{};
  std::vector<transfer::FormField> fields;
  for (std::size_t i = 2; i + 1 < input.size(); i += 2) {
    if (input[i].empty()) return 0;  // the service never names a field ""
    fields.push_back({std::string(input[i]), std::string(input[i + 1])});
  }

  int attempt = 0;
  const auto result = transfer::build_upload_form(
      fields, file_name,
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      [&] { return "fuzz-" + std::to_string(attempt++); });
  const auto content_type = transfer::file_content_type(fields);
  if (const auto* error = std::get_if<transfer::FormError>(&result)) {
    FUZZ_CHECK(*error == transfer::FormError::kNoUsableBoundary ||
               (content_type && !transfer::is_valid_media_type(*content_type)));
    return 0;
  }
  const auto& form = std::get<transfer::MultipartForm>(result);

  const auto boundary = files::multipart_boundary(form.content_type);
  FUZZ_CHECK(boundary.has_value());
  const auto parts = files::parse_multipart(
      form.body, *boundary, {.max_parts = 16, .max_part_header_bytes = form.body.size()});
  FUZZ_CHECK(parts.has_value());
  FUZZ_CHECK(parts->size() == fields.size() + 1);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    FUZZ_CHECK((*parts)[i].name == as_sent(fields[i].name));
    FUZZ_CHECK((*parts)[i].content == fields[i].value);
    FUZZ_CHECK(!(*parts)[i].file_name);
  }
  const auto& file = parts->back();
  FUZZ_CHECK(file.name == "file");
  FUZZ_CHECK(file.file_name == as_sent(file_name));
  FUZZ_CHECK(file.content == bytes);
  // The service reads the header value without its surrounding white space.
  if (content_type) {
    const auto end = content_type->find_last_not_of(" \t");
    FUZZ_CHECK(file.content_type == content_type->substr(0, end + 1));
  } else {
    FUZZ_CHECK(!file.content_type);
  }
  return 0;
}
