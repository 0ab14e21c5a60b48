/*
 * Looks up URL paths in a compiled asset table: the path is first normalised, then found by binary
 * search in the table.
 */
#include "murvane/asset_table.hpp"

#include <algorithm>

namespace murvane {

// An empty path or "/" maps to "/index.html". Any empty, "." or ".." segment, any control byte,
// DEL or backslash is rejected, and the path is otherwise returned unchanged.
std::optional<std::string> normalise_asset_path(std::string_view url_path) {
  if (url_path.empty() || url_path == "/") return std::string("/index.html");
  if (url_path.front() != '/') return std::nullopt;
  std::size_t start = 1;
  // Looping while start <= size makes a trailing slash yield an empty last segment: "/a/" gives
  // "a" and then "", so it is rejected.
  while (start <= url_path.size()) {
    const std::size_t end = std::min(url_path.find('/', start), url_path.size());
    const std::string_view segment = url_path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    for (const char c : segment) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
    }
    start = end + 1;
  }
  return std::string(url_path);
}

const CompiledAsset* find_asset(std::span<const CompiledAsset> table, std::string_view url_path) {
  const auto path = normalise_asset_path(url_path);
  if (!path) return nullptr;
  // lower_bound needs the table sorted by path in ascending order; with duplicate paths the first
  // one is returned.
  const auto it = std::lower_bound(
      table.begin(), table.end(), *path,
      [](const CompiledAsset& entry, const std::string& wanted) { return entry.path < wanted; });
  if (it == table.end() || it->path != *path) return nullptr;
  return &*it;
}

}  // namespace murvane
