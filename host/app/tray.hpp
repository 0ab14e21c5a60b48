#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "murvane/command_router.hpp"
#include "murvane/tray_menu.hpp"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace murvane {

class HostBridge;
class MainWindow;

// The tray icon and its menu. The application lives here while the window is
// hidden. The menu and its state exist even where the desktop has no tray
// (the offscreen platform), so the client's sync always has something to set.
class Tray : public QObject {
  Q_OBJECT

 public:
  Tray(MainWindow& window, HostBridge& bridge, QObject* parent);
  ~Tray() override;

  // Builds the menu and its state, then shows the icon when there is a tray.
  void setup();

  // sync_tray_menu_state, answered at once.
  void add_commands(CommandRouter& router);

  // Clicks the menu item `id` the way the user would; false for an unknown id.
  bool click(const std::string& id);
  bool has_item(const std::string& id) const { return actions_.count(id) != 0; }
  // A primary click on the icon.
  void icon_clicked();
  // Whether the desktop shows our icon: without one, a hidden window has no
  // way back.
  bool has_icon() const { return icon_ != nullptr; }
  // The menu's flags, for the test control.
  Json describe() const;

 private:
  class ActionItem;

  void handle_click(const std::string& id);
  void handle_presence_menu_action(Presence presence);

  MainWindow& window_;
  HostBridge& bridge_;
  std::unique_ptr<QMenu> menu_;
  QMenu* presence_menu_ = nullptr;
  std::map<std::string, QAction*> actions_;
  std::vector<std::unique_ptr<ActionItem>> items_;
  std::unique_ptr<TrayMenuState> state_;
  QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace murvane
