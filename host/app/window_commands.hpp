#pragma once

#include "murvane/command_router.hpp"

namespace murvane {

class HostBridge;
class MainWindow;

// Window control for the client's title bar, and the resize event it follows.
void add_window_commands(CommandRouter& router, MainWindow& window);
void forward_window_events(MainWindow& window, HostBridge& bridge);

}  // namespace murvane
