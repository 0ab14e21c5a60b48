#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "http/router.hpp"

namespace murvane::service::web {

// The desktop application's releases: GET /downloads/desktop/{file} serves
// the files directly inside `directory` (the manifest latest.json and the
// archives beside it). Only plain names are served: no sub-directories,
// hidden files or links, so nothing outside the directory is reachable.
void add_release_download_routes(http::Router& router, const std::filesystem::path& directory);

// The regular file `name` directly inside the canonical `directory`, or
// nothing when the name is not a plain file name or no such file exists.
std::optional<std::filesystem::path> resolve_release_file(const std::filesystem::path& directory,
                                                          std::string_view name);

}  // namespace murvane::service::web
