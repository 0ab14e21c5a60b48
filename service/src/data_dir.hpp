#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace murvane::service {

// Creates the data directory when missing (owner-only) and proves it is
// writable by creating and removing a probe file. Returns a message naming the
// directory when it cannot be used, nothing when it can.
std::optional<std::string> prepare_data_dir(const std::filesystem::path& dir);

}  // namespace murvane::service
