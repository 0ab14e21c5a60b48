// File names and paths for files the user saves.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace murvane::transfer {

// Used when nothing of the suggested name survives sanitising.
inline constexpr std::string_view kFallbackFileName = "murvane-ek";

// Turns a name that came from outside (an attachment's file name) into a single
// file name: it never names a directory, never holds path separators, control
// or bidirectional-override characters, and never is a reserved device name.
std::string sanitize_file_name(std::string_view name);

// The path's bytes as UTF-8 text; invalid sequences become U+FFFD.
std::string target_path_to_string(const std::filesystem::path& path);

}  // namespace murvane::transfer
