#include "app_restart.hpp"
#include "host_application.hpp"

int main(int argc, char** argv) {
  const int code = murvane::run(argc, argv);
  // An installed update restarts into the new version after a clean exit.
  if (const auto executable = murvane::requested_restart()) {
    murvane::restart_now(*executable, argv);
    return 1;
  }
  return code;
}
