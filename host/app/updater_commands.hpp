#pragma once

#include "murvane/command_router.hpp"

namespace murvane {

class HostBridge;

// check_for_app_update and install_app_update. Each call builds the updater
// from the compiled-in endpoint and key; the install reports its download on
// `murvane://updater-progress` through `bridge`.
void add_updater_commands(CommandRouter& router, HostBridge& bridge);

// Whether the build carries a usable endpoint and key (logged at start).
bool updater_configured();

}  // namespace murvane
