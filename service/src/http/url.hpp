#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::http {

struct SplitTarget {
  std::string_view path;
  std::string_view query;
};

// Splits a request target at the first '?' and drops any '#fragment'.
SplitTarget split_target(std::string_view target);

// Decodes %XX escapes. Nothing when an escape is malformed. '+' stays '+'
// (this is for paths, not form bodies).
std::optional<std::string> percent_decode(std::string_view text);

// Value of the first `name=` parameter of a query, decoded ('+' means space).
std::optional<std::string> query_param(std::string_view query, std::string_view name);

}  // namespace murvane::service::http
