#include "data_dir.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace murvane::service {

namespace fs = std::filesystem;

namespace {
std::string problem(const fs::path& dir, const std::string& reason) {
  return "data directory '" + dir.string() + "' cannot be used: " + reason;
}
}  // namespace

std::optional<std::string> prepare_data_dir(const fs::path& dir) {
  std::error_code ec;
  const bool existed = fs::exists(dir, ec);
  if (ec) return problem(dir, ec.message());
  if (!existed) {
    fs::create_directories(dir, ec);
    if (ec) return problem(dir, ec.message());
    // The directory will hold the database and its signing secrets.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return problem(dir, ec.message());
  }
  if (!fs::is_directory(dir, ec)) return problem(dir, "not a directory");

  // Permission bits do not tell the whole story (read-only mounts, root,
  // ACLs), so write a real file.
  if (sodium_init() < 0) return problem(dir, "random source unavailable");
  const fs::path probe =
      dir / (".write-probe-" + std::to_string(randombytes_uniform(1u << 30)) + ".tmp");
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return problem(dir, std::strerror(errno));
  const char byte = 0;
  const bool wrote = ::write(fd, &byte, 1) == 1;
  const int write_errno = errno;
  ::close(fd);
  fs::remove(probe, ec);
  if (!wrote) return problem(dir, std::strerror(write_errno));
  if (ec) return problem(dir, ec.message());
  return std::nullopt;
}

}  // namespace murvane::service
