#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace murvane {

// One file of the built client, compiled into the executable.
struct CompiledAsset {
  std::string_view path;       // "/index.html", "/assets/index-abc.js", ...
  const unsigned char* bytes;  // Brotli-compressed content
  std::size_t size;            // compressed size
  std::size_t original_size;   // size after decompression
};

// The table generated from the client build, sorted by path.
std::span<const CompiledAsset> compiled_assets();

// Maps a decoded URL path to a table path: "/" and "" become "/index.html".
// Paths that could step outside the table (".." or "." segments, empty
// segments, backslashes, control characters) are rejected.
std::optional<std::string> normalise_asset_path(std::string_view url_path);

// Looks a URL path up in a table sorted by path; null when absent or invalid.
const CompiledAsset* find_asset(std::span<const CompiledAsset> table, std::string_view url_path);

}  // namespace murvane
