#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace murvane {

class MainWindow;

// The tray icon and its menu. The application lives here while the window is
// hidden.
class Tray : public QObject {
  Q_OBJECT

 public:
  Tray(MainWindow& window, QObject* parent);
  ~Tray() override;

  // Shows the icon. Where the desktop has no tray (a bare X server, the
  // offscreen platform) a warning is logged and the application goes on
  // without one.
  void setup();

 private:
  void toggle_window();

  MainWindow& window_;
  QMenu* menu_ = nullptr;
  QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace murvane
