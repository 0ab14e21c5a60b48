#pragma once

// How deeply a JSON value nests: 0 for a scalar, 1 for a flat array or object.

#include <algorithm>
#include <cstddef>

namespace murvane::fuzz {

template <typename Json>
std::size_t json_depth(const Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& item : value) deepest = std::max(deepest, json_depth(item));
  return deepest + 1;
}

}  // namespace murvane::fuzz
