#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace murvane {

// A downloaded release that cannot be installed, or an installation step
// that failed; the installed application is left as it was.
class InstallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The executable's name inside an application directory.
inline constexpr std::string_view kAppExecutableName = "murvane";
// Present only in a directory made by the release script: the updater never
// replaces anything else (a build tree, a system package).
inline constexpr std::string_view kInstallationMarkerName = "murvane-installation.json";
// The top-level directory of every update archive.
inline constexpr std::string_view kArchiveAppDirName = "murvane";

// The version stamped into an executable after the slot's marker (see
// host/app/app_version.cpp), or nothing when the file carries none.
std::optional<std::string> read_version_stamp(const std::filesystem::path& executable);

// Whether `dir` is an installed application directory the updater may replace.
bool is_installation_dir(const std::filesystem::path& dir);

// Throws InstallError unless `app_dir` is an application directory holding
// an executable stamped with `expected_version`.
void check_unpacked_app(const std::filesystem::path& app_dir, std::string_view expected_version);

// A fresh, private directory beside `installed_dir` (same file system, so
// the switch is a rename).
std::filesystem::path make_staging_dir(const std::filesystem::path& installed_dir);

// Puts `replacement` in place of `installed` in one atomic exchange where the
// file system offers it (else two renames, undone when the second fails).
// Afterwards `replacement` names the previous installation.
void switch_installation(const std::filesystem::path& installed,
                         const std::filesystem::path& replacement);

}  // namespace murvane
