#include "app_restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "murvane/log.hpp"

namespace murvane {
namespace {

std::optional<std::string>& pending() {
  static std::optional<std::string> executable;
  return executable;
}

}  // namespace

void request_restart(std::string executable) { pending() = std::move(executable); }

std::optional<std::string> requested_restart() { return pending(); }

void restart_now(const std::string& executable, char** argv) {
  log_line("restarting into " + executable);
  // The same process id and arguments: whoever started us keeps watching
  // the new version.
  argv[0] = const_cast<char*>(executable.c_str());
  ::execv(executable.c_str(), argv);
  log_line(std::string("restart failed: ") + std::strerror(errno));
}

}  // namespace murvane
