/*
 * Reads JSON request bodies with strict types and turns every refusal into a single kind of 400
 * validation error that names the field and a reason. JsonBody holds the parsed object, and each
 * accessor first goes through find, which treats an absent field and a null field alike. The
 * accessor then checks the type. Text goes on to checked_text, which trims it, refuses control
 * characters and measures its length in code points. fail_validation is the one exit for all
 * refusals, so their metadata always carries field and reason alongside any extra keys.
 */
#include "rest/json_body.hpp"

#include <cmath>

#include "http/api_error.hpp"

namespace murvane::service::rest {

void fail_validation(std::string_view field, std::string_view reason, std::string_view message,
                     nlohmann::json extra) {
  // The extra keys are copied first and field and reason are written afterwards, so a caller's own
  // field or reason key is overwritten.
  nlohmann::json metadata = extra.is_object() ? std::move(extra) : nlohmann::json::object();
  metadata["field"] = std::string(field);
  metadata["reason"] = std::string(reason);
  throw http::ApiError(http::bhttp::status::bad_request, kValidationFailed, std::string(message),
                       std::move(metadata));
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "é" is C3
    // A9 and counts as 1, so valid UTF-8 is measured in code points, not bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

namespace {
bool is_control(std::string_view text, std::size_t i, bool allow_line_breaks) {
  const auto c = static_cast<unsigned char>(text[i]);
  // C0 controls and DEL: when allow_line_breaks is set, only newline, carriage return and tab
  // pass. Every other byte below 0x20, and 0x7F, is refused either way.
  if (c < 0x20 || c == 0x7F) return !(allow_line_breaks && (c == '\n' || c == '\r' || c == '\t'));
  // C1 controls U+0080-U+009F are encoded as C2 80 - C2 9F.
  return c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}
}  // namespace

bool has_control_characters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_control(text, i, false)) return true;
  }
  return false;
}

std::string checked_text(const nlohmann::json& value, std::string_view field,
                         const TextRule& rule) {
  if (!value.is_string()) {
    fail_validation(field, "type", std::string(field) + " must be text.", {{"expected", "string"}});
  }
  std::string_view text = value.get_ref<const std::string&>();
  // Trimming comes before the control and length checks. Leading or trailing line breaks and
  // spaces are therefore removed rather than refused, and they do not count towards max_chars.
  if (rule.trim) text = trim(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_control(text, i, rule.allow_line_breaks)) {
      fail_validation(field, "characters", std::string(field) + " holds control characters.");
    }
  }
  const std::size_t length = utf8_length(text);
  if (length > rule.max_chars) {
    fail_validation(
        field, "too_long",
        std::string(field) + " must be at most " + std::to_string(rule.max_chars) + " characters.",
        {{"maxLength", rule.max_chars}});
  }
  // Too long is checked before too short. With min_chars of 1, an empty text reports the reason
  // required instead of too_short.
  if (length < rule.min_chars) {
    fail_validation(
        field, rule.min_chars == 1 ? "required" : "too_short",
        std::string(field) + " must be at least " + std::to_string(rule.min_chars) + " characters.",
        {{"minLength", rule.min_chars}});
  }
  return std::string(text);
}

JsonBody JsonBody::parse(const http::Request& request) {
  nlohmann::json value = http::parse_json_body(request);
  // Only objects are accepted here. The constructor would quietly turn an array or scalar into an
  // empty body, which would make every field read as not given.
  if (!value.is_object()) {
    fail_validation("body", "type", "The request body must be a JSON object.",
                    {{"expected", "object"}});
  }
  return JsonBody(std::move(value));
}

JsonBody::JsonBody(nlohmann::json value) : value_(std::move(value)) {
  // Any non-object becomes an empty object, so every accessor sees an object and reads each field
  // as absent.
  if (!value_.is_object()) value_ = nlohmann::json::object();
}

const nlohmann::json* JsonBody::find(std::string_view field) const {
  const auto it = value_.find(field);
  // A null field is treated exactly like a missing one, so sending null for an optional field
  // means not given rather than a type error.
  if (it == value_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool JsonBody::has(std::string_view field) const { return find(field) != nullptr; }

std::optional<std::string> JsonBody::text(std::string_view field, const TextRule& rule) const {
  const auto* value = find(field);
  if (!value) return std::nullopt;
  return checked_text(*value, field, rule);
}

std::string JsonBody::required_text(std::string_view field, const TextRule& rule) const {
  auto value = text(field, rule);
  if (!value) fail_validation(field, "required", std::string(field) + " is required.");
  // With the default min_chars of 0, checked_text accepts empty text, including text that was all
  // white space before trimming. This check still refuses it as required. Higher minimums are
  // already enforced in checked_text.
  if (value->empty() && rule.min_chars == 0) {
    fail_validation(field, "required", std::string(field) + " is required.");
  }
  return std::move(*value);
}

std::optional<bool> JsonBody::boolean(std::string_view field) const {
  const auto* value = find(field);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    fail_validation(field, "type", std::string(field) + " must be true or false.",
                    {{"expected", "boolean"}});
  }
  return value->get<bool>();
}

std::optional<std::int64_t> JsonBody::integer(std::string_view field, std::int64_t min,
                                              std::int64_t max) const {
  const auto* value = find(field);
  if (!value) return std::nullopt;
  std::int64_t number = 0;
  if (value->is_number_integer()) {
    // Large positive numbers arrive as unsigned. Values above INT64_MAX are clamped to INT64_MAX
    // instead of wrapping to negative, so they fail the range check unless max is INT64_MAX
    // itself.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      number = INT64_MAX;
    } else {
      number = value->get<std::int64_t>();
    }
  } else if (value->is_number_float()) {
    const double d = value->get<double>();
    // A float passes only when it is whole and within ±9e18, which keeps the cast below inside
    // int64. For example, 3.0 becomes 3, while 3.5 is refused; NaN fails both comparisons and is
    // refused too.
    if (!(d >= -9e18 && d <= 9e18) || d != std::trunc(d)) {
      fail_validation(field, "type", std::string(field) + " must be a whole number.",
                      {{"expected", "integer"}});
    }
    number = static_cast<std::int64_t>(d);
  } else {
    fail_validation(field, "type", std::string(field) + " must be a whole number.",
                    {{"expected", "integer"}});
  }
  if (number < min || number > max) {
    fail_validation(field, "range",
                    std::string(field) + " must be between " + std::to_string(min) + " and " +
                        std::to_string(max) + ".",
                    {{"min", min}, {"max", max}});
  }
  return number;
}

const nlohmann::json* JsonBody::array(std::string_view field, std::size_t max_items) const {
  const auto* value = find(field);
  if (!value) return nullptr;
  if (!value->is_array()) {
    fail_validation(field, "type", std::string(field) + " must be a list.",
                    {{"expected", "array"}});
  }
  // The item count is checked here, but the entries' types are left for the caller to check.
  if (value->size() > max_items) {
    fail_validation(field, "too_many", std::string(field) + " has too many entries.",
                    {{"maxItems", max_items}});
  }
  return value;
}

}  // namespace murvane::service::rest
