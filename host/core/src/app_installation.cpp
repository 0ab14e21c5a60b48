/*
 * Reads a version stamp embedded in an executable, checks an unpacked application directory
 * against the version a manifest expects, and swaps a staged directory into the place of the
 * installed one. A stamp is the marker text followed by up to 40 bytes, ending early at a NUL.
 * make_staging_dir creates its directory in the installation's parent, so the renames in
 * switch_installation stay inside one directory. check_unpacked_app reports its first failed check
 * as an InstallError, and every other failure here is also thrown as InstallError.
 */
#include "murvane/app_installation.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace murvane {
namespace {

namespace fs = std::filesystem;

// Split so that this file's own literals never form the marker the stamp
// search looks for.
std::string version_slot_marker() { return std::string("MURVANE-VERSION") + "-SLOT:"; }

// A stamp holds at most this many bytes after the marker; longer text is cut at this length.
constexpr std::size_t kMaxVersionLength = 40;

std::string errno_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

}  // namespace

// Reads the file in 64 KiB blocks and returns the first non-empty stamp. A marker followed
// directly by a NUL gives an empty stamp, so the search moves past it and goes on.
std::optional<std::string> read_version_stamp(const fs::path& executable) {
  std::ifstream in(executable, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string marker = version_slot_marker();
  std::vector<char> buffer(1 << 16);
  std::string carry;  // the tail of the previous block, for matches across blocks
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    std::string window = carry + std::string(buffer.data(), got);
    std::size_t at = 0;
    while ((at = window.find(marker, at)) != std::string::npos) {
      const std::size_t start = at + marker.size();
      // The marker then lies inside the bytes kept as carry, so the next pass sees it whole with
      // its 40 bytes. Once the stream has failed at end of file, whatever bytes remain are taken
      // instead.
      if (start + kMaxVersionLength > window.size() && in) break;  // read more first
      std::string version;
      for (std::size_t i = start; i < window.size() && i < start + kMaxVersionLength; ++i) {
        if (window[i] == '\0') break;
        version.push_back(window[i]);
      }
      if (!version.empty()) return version;
      at = start;
    }
    // The marker is 21 characters, so 61 bytes are kept: enough for a marker that starts in this
    // block and the full stamp that follows it.
    const std::size_t keep = marker.size() + kMaxVersionLength;
    carry = window.size() > keep ? window.substr(window.size() - keep) : window;
  }
  return std::nullopt;
}

// symlink_status does not follow links, so a symlink under either name does not count; both must
// be regular files. On an error the status is "not found", so the result is false.
bool is_installation_dir(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(dir / kInstallationMarkerName, ec)) &&
         fs::is_regular_file(fs::symlink_status(dir / kAppExecutableName, ec));
}

void check_unpacked_app(const fs::path& app_dir, std::string_view expected_version) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(app_dir, ec))) {
    throw InstallError("the archive holds no '" + std::string(kArchiveAppDirName) + "' directory");
  }
  if (!is_installation_dir(app_dir)) {
    throw InstallError("the archive's directory is not an application directory");
  }
  const fs::path executable = app_dir / kAppExecutableName;
  const auto perms = fs::status(executable, ec).permissions();
  // The check looks only at the owner-execute bit.
  if (ec || (perms & fs::perms::owner_exec) == fs::perms::none) {
    throw InstallError("the archive's program is not executable");
  }
  const auto stamped = read_version_stamp(executable);
  if (!stamped) throw InstallError("the archive's program carries no version");
  if (*stamped != expected_version) {
    throw InstallError("the archive's program is version " + *stamped + ", the manifest says " +
                       std::string(expected_version));
  }
}

// mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
// pattern.
fs::path make_staging_dir(const fs::path& installed_dir) {
  const fs::path parent = installed_dir.parent_path();
  std::string pattern = (parent / ".murvane-update-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw InstallError("cannot create a directory beside the installation: " + errno_text(errno));
  }
  return fs::path(buffer.data());
}

// On success, whichever path is taken, `installed` holds the new version and `replacement` holds
// the old one, as an exchange leaves them.
void switch_installation(const fs::path& installed, const fs::path& replacement) {
  if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) ==
      0) {
    return;
  }
  const int exchange_error = errno;
  // File systems without the exchange (EINVAL) get two renames; anything else
  // is a real failure.
  if (exchange_error != EINVAL && exchange_error != ENOSYS) {
    throw InstallError("cannot switch the installation: " + errno_text(exchange_error));
  }
  // The path to one side is the replacement path with ".previous" appended.
  const fs::path aside = replacement.string() + ".previous";
  if (::rename(installed.c_str(), aside.c_str()) != 0) {
    throw InstallError("cannot move the installation aside: " + errno_text(errno));
  }
  if (::rename(replacement.c_str(), installed.c_str()) != 0) {
    const int error = errno;
    ::rename(aside.c_str(), installed.c_str());
    throw InstallError("cannot move the new version in: " + errno_text(error));
  }
  // This moves the old version to the replacement path, the same state an exchange leaves.
  if (::rename(aside.c_str(), replacement.c_str()) != 0) {
    // The new version is in place; the old one stays under its aside name.
    return;
  }
}

}  // namespace murvane
