#pragma once

namespace murvane {

// Registers the desktop services the client calls through the bridge after
// the deep links (see deep_links.hpp): notifications, global shortcuts, start
// at login, updater, in that order. Returns false when one of them fails; the
// start-up then ends.
bool register_desktop_services();

}  // namespace murvane
