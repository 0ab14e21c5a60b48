/*
 * Logs how each desktop service is provided and reports success. Only the updater step checks
 * anything, and it also returns true when no update endpoint or signing key is configured.
 */
#include "desktop_services.hpp"

#include <string>

#include "murvane/log.hpp"
#include "updater_commands.hpp"

namespace murvane {
namespace {

// Launch arguments of the start-at-login entry: a start at login leaves only
// the tray icon.
constexpr const char* kLoginLaunchArguments[] = {"--hidden"};

bool register_notifications() {
  log_line("desktop notifications: freedesktop notification service on the session bus");
  return true;
}

bool register_global_shortcuts() {
  log_line("global shortcuts: X11 key grabs where the session offers them");
  return true;
}

bool register_start_at_login() {
  log_line(std::string("start at login: XDG autostart entry (launch arguments: ") +
           kLoginLaunchArguments[0] + ")");
  return true;
}

bool register_updater() {
  if (!updater_configured()) {
    log_line("updater: no endpoint or signing key in this build; update commands report it");
  }
  return true;
}

}  // namespace

// The && chain stops at the first false, so services after a failed one are not registered.
bool register_desktop_services() {
  return register_notifications() && register_global_shortcuts() && register_start_at_login() &&
         register_updater();
}

}  // namespace murvane
