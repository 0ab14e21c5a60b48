// multipart/form-data bodies for presigned POST uploads to the file store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace murvane::transfer {

struct FormField {
  std::string name;
  std::string value;
};

struct MultipartForm {
  std::string body;
  std::string content_type;  // "multipart/form-data; boundary=..."
};

enum class FormError {
  kInvalidFileContentType,  // the Content-Type field is not a media type
  kNoUsableBoundary,        // every boundary tried occurred in the content
};

// The command's rejection text for a form that could not be built.
std::string_view form_error_text(FormError error);

using BoundaryGenerator = std::function<std::string()>;

// A fresh boundary of 32 random letters and digits after a fixed prefix.
std::string random_boundary();

// The content type for the file part: the field named exactly "Content-Type",
// else the one named exactly "content-type", else none.
std::optional<std::string> file_content_type(const std::vector<FormField>& fields);

// Whether `value` is a syntactically valid media type (type "/" subtype with
// optional parameters) that is safe to place in a header.
bool is_valid_media_type(std::string_view value);

// Builds the form: every field as a text part in the given order, then the file
// as the part named "file" with `file_name`, carrying the content type of
// file_content_type() when there is one. Names are quoted so that they cannot
// break out of their header. A boundary that occurs anywhere in the content is
// discarded and another one generated.
std::variant<MultipartForm, FormError> build_upload_form(
    const std::vector<FormField>& fields, std::string_view file_name,
    std::span<const std::uint8_t> file_bytes,
    const BoundaryGenerator& next_boundary = random_boundary);

}  // namespace murvane::transfer
