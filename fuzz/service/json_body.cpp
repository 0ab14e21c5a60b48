// JSON request bodies as the REST routes read them: parsed, then fields taken
// with strict types and text rules. Every refusal is an ApiError with status
// 400 and a known code; nothing else may escape.

#include "rest/json_body.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "http/api_error.hpp"

namespace http = murvane::service::http;
namespace rest = murvane::service::rest;

namespace {

// For kValidationFailed the metadata must also name both the offending field and the reason.
void expect_bad_request(const http::ApiError& error) {
  FUZZ_CHECK(error.status() == http::bhttp::status::bad_request);
  FUZZ_CHECK(error.code() == http::codes::kInvalidJson || error.code() == rest::kValidationFailed);
  if (error.code() == rest::kValidationFailed) {
    FUZZ_CHECK(error.metadata().contains("field") && error.metadata().contains("reason"));
  }
}

// Runs one field read; a refusal must be a well-formed validation error.
template <typename Read>
void read_field(Read read) {
  // Only ApiError is caught, so any other exception a reader throws escapes the harness and is
  // reported as a crash.
  try {
    read();
  } catch (const http::ApiError& error) {
    expect_bad_request(error);
    // The body has already parsed, so a field read may fail only as a validation error, never as
    // kInvalidJson.
    FUZZ_CHECK(error.code() == rest::kValidationFailed);
  }
}

// Lengths are counted with utf8_length and must lie between min_chars and max_chars. With trim
// set, trimming must change nothing; without line breaks, no control characters may remain.
void check_text(const std::string& text, const rest::TextRule& rule) {
  FUZZ_CHECK(rest::utf8_length(text) <= rule.max_chars);
  FUZZ_CHECK(rest::utf8_length(text) >= rule.min_chars);
  if (rule.trim) FUZZ_CHECK(rest::trim(text).size() == text.size());
  if (!rule.allow_line_breaks) FUZZ_CHECK(!rest::has_control_characters(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  http::Request request{http::bhttp::verb::post, "/api/v1/things", 11};
  request.set(http::bhttp::field::content_type, "application/json");
  request.body() = std::string(murvane::fuzz::as_text(data, size));

  std::optional<rest::JsonBody> body;
  try {
    // A body that fails to parse ends the run here; any body that parses must be a JSON object.
    body.emplace(rest::JsonBody::parse(request));
  } catch (const http::ApiError& error) {
    expect_bad_request(error);
    return 0;
  }
  FUZZ_CHECK(body->value().is_object());

  // name_rule keeps the default trim and line-break settings, while content_rule turns trimming
  // off and allows line breaks.
  const rest::TextRule name_rule{.max_chars = 32, .min_chars = 1};
  const rest::TextRule content_rule{.max_chars = 2000, .trim = false, .allow_line_breaks = true};
  // Every field goes through every reader, so a value of the wrong type exercises each reader's
  // refusal path.
  for (const std::string_view field : {"name", "content", "topic"}) {
    read_field([&] {
      if (auto text = body->text(field, name_rule)) check_text(*text, name_rule);
    });
    read_field([&] {
      if (auto text = body->text(field, content_rule)) check_text(*text, content_rule);
    });
    // required_text returns the text directly, so whenever it does not throw, its result is
    // checked against name_rule.
    read_field([&] { check_text(body->required_text(field, name_rule), name_rule); });
    read_field([&] { body->boolean(field); });
    read_field([&] {
      // Both bounds are inclusive: -5 and 1000000 are accepted, while -6 must be refused.
      if (auto number = body->integer(field, -5, 1'000'000)) {
        FUZZ_CHECK(*number >= -5 && *number <= 1'000'000);
      }
    });
    read_field([&] {
      if (const auto* list = body->array(field, 8)) {
        FUZZ_CHECK(list->is_array() && list->size() <= 8);
      }
    });
  }
  return 0;
}
