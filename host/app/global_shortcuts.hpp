#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "murvane/command_router.hpp"

namespace murvane {

class HostBridge;
class X11KeyGrabs;

// Global shortcuts that fire while another application has the focus: on
// X11 a passive key grab on the root window, with presses and releases sent
// to the page as `murvane://global-shortcut` {shortcut, state: "Pressed" |
// "Released"}. Elsewhere (a Wayland session) `global_shortcut_supported`
// answers false and registering is refused. Commands:
//   global_shortcut_supported, global_shortcut_register {shortcut},
//   global_shortcut_unregister {shortcut}, global_shortcut_is_registered {shortcut}
class GlobalShortcuts : public QObject {
  Q_OBJECT

 public:
  GlobalShortcuts(HostBridge& bridge, QObject* parent);
  ~GlobalShortcuts() override;

  void add_commands(CommandRouter& router);

 private:
  std::optional<std::string> grab(const std::string& shortcut);

  HostBridge& bridge_;
  std::unique_ptr<X11KeyGrabs> x11_;
};

}  // namespace murvane
