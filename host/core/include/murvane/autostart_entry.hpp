#pragma once

#include <string>
#include <string_view>

namespace murvane {

// The XDG autostart entry that starts `executable` with --hidden at login,
// so the application comes up in the tray only.
std::string autostart_entry_text(std::string_view product_name, std::string_view executable);

// Whether an autostart entry's text starts the program: a desktop session
// skips entries marked Hidden=true or X-GNOME-Autostart-enabled=false.
bool autostart_entry_enabled(std::string_view entry_text);

}  // namespace murvane
