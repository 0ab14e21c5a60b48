#pragma once

#include "murvane/command_router.hpp"

namespace murvane {

// check_for_app_update and install_app_update. This build carries no updater
// endpoint or signing key, so both report the configuration as unreadable.
void add_updater_commands(CommandRouter& router);

// Whether the build carries what the updater needs.
bool updater_configured();

}  // namespace murvane
