#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/types.hpp"

namespace murvane::service::rest {

inline constexpr const char* kValidationFailed = "common.validation_failed";

// Throws http::ApiError 400 `common.validation_failed` with metadata
// {"field": field, "reason": reason, ...extra}.
[[noreturn]] void fail_validation(std::string_view field, std::string_view reason,
                                  std::string_view message,
                                  nlohmann::json extra = nlohmann::json::object());

// Number of Unicode code points of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// Text without leading and trailing ASCII white space.
std::string_view trim(std::string_view text);

// True when the text holds a control character (C0, DEL or C1).
bool has_control_characters(std::string_view text);

struct TextRule {
  std::size_t max_chars = 256;
  std::size_t min_chars = 0;
  bool trim = true;
  // Refuse C0/C1 control characters (line breaks included unless allowed).
  bool allow_line_breaks = false;
};

// A JSON object request body read with strict types. A field that is absent
// or null counts as not given; a field present with the wrong type, or text
// breaking its rule, is refused with `common.validation_failed` naming the
// field. Fields the endpoint does not know are ignored.
class JsonBody {
 public:
  // Parses the request body: 400 `common.invalid_json` when it is not JSON,
  // 400 `common.validation_failed` (field "body") when it is not an object.
  static JsonBody parse(const http::Request& request);
  explicit JsonBody(nlohmann::json value);

  bool has(std::string_view field) const;

  std::optional<std::string> text(std::string_view field, const TextRule& rule = {}) const;
  std::string required_text(std::string_view field, const TextRule& rule = {}) const;
  std::optional<bool> boolean(std::string_view field) const;
  std::optional<std::int64_t> integer(std::string_view field, std::int64_t min,
                                      std::int64_t max) const;
  // The array under `field`, or nothing when absent/null; 400 when present
  // with another type or longer than `max_items`.
  const nlohmann::json* array(std::string_view field, std::size_t max_items) const;

  const nlohmann::json& value() const { return value_; }

 private:
  const nlohmann::json* find(std::string_view field) const;
  nlohmann::json value_;
};

// Checks one text value against `rule` as the field `field`; returns the
// (trimmed) text.
std::string checked_text(const nlohmann::json& value, std::string_view field, const TextRule& rule);

}  // namespace murvane::service::rest
