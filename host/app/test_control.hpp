#pragma once

#include <QObject>

namespace murvane {

class MainWindow;
class SaveLocationChooser;
class Tray;

// A local control socket for the host's own tests, which run offscreen where
// there is neither a tray nor a way to answer a file dialog. It exists only
// when MURVANE_TEST_CONTROL_SOCKET names a socket path at start; the socket
// is readable and writable by the same user only. One command per line, one
// JSON answer per line:
//   tray-click <id>        clicks a tray menu item ({"ok":true}, or an error)
//   tray-icon-click        a primary click on the tray icon
//   tray-state             the menu's flags
//   save-answer <path>     the next save dialog answers with <path>
//   save-cancel            the next save dialog is cancelled
//   window-state           {"visible":..., "minimized":...}
class TestControl : public QObject {
  Q_OBJECT

 public:
  // Starts listening when the variable is set; otherwise does nothing.
  static void start_if_requested(Tray& tray, SaveLocationChooser& save_location, MainWindow& window,
                                 QObject* parent);

 private:
  TestControl(Tray& tray, SaveLocationChooser& save_location, MainWindow& window, QObject* parent);
  QByteArray handle(const QByteArray& line);

  Tray& tray_;
  SaveLocationChooser& save_location_;
  MainWindow& window_;
};

}  // namespace murvane
