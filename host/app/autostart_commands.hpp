#pragma once

#include "murvane/command_router.hpp"

namespace murvane {

// autostart_is_enabled, autostart_enable and autostart_disable: the XDG
// autostart entry ($XDG_CONFIG_HOME/autostart/<bundle id>.desktop) that
// starts this program with --hidden at login.
void add_autostart_commands(CommandRouter& router);

}  // namespace murvane
