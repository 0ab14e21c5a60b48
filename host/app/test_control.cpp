/*
 * Runs the line-based control socket. start_if_requested creates the server and a TestControl, and
 * each complete line read from a client goes to handle, whose JSON answer is written back at once.
 * handle drives the tray, queues scripted answers in the save location chooser, and reads or
 * changes the main window's state.
 */
#include "test_control.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "main_window.hpp"
#include "murvane/command_router.hpp"
#include "murvane/log.hpp"
#include "save_dialog.hpp"
#include "tray.hpp"

namespace murvane {
namespace {

// The longest line read in one go, and also the most unread bytes a client may leave behind before
// its connection is aborted.
constexpr qint64 kLineLimit = 4096;

QByteArray answer(const Json& value) { return QByteArray::fromStdString(value.dump() + "\n"); }

QByteArray error(const std::string& text) { return answer(Json{{"error", text}}); }

}  // namespace

void TestControl::start_if_requested(Tray& tray, SaveLocationChooser& save_location,
                                     MainWindow& window, QObject* parent) {
  const QString path = qEnvironmentVariable("MURVANE_TEST_CONTROL_SOCKET");
  if (path.isEmpty()) return;
  auto* control = new TestControl(tray, save_location, window, parent);
  auto* server = new QLocalServer(control);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Removes a leftover socket at the path, which would otherwise make listen fail.
  QLocalServer::removeServer(path);
  if (!server->listen(path)) {
    log_line("test control: cannot listen on " + path.toStdString());
    return;
  }
  log_line("test control listening on " + path.toStdString());
  connect(server, &QLocalServer::newConnection, control, [control, server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      // Each socket deletes itself after it disconnects.
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, control, [control, socket] {
        while (socket->canReadLine()) {
          socket->write(control->handle(socket->readLine(kLineLimit).trimmed()));
          socket->flush();
        }
        // A client that sends more than the limit without a newline is cut off instead of being
        // buffered without end.
        if (socket->bytesAvailable() > kLineLimit) socket->abort();
      });
    }
  });
}

TestControl::TestControl(Tray& tray, SaveLocationChooser& save_location, MainWindow& window,
                         QObject* parent)
    : QObject(parent), tray_(tray), save_location_(save_location), window_(window) {}

QByteArray TestControl::handle(const QByteArray& line) {
  // "tray-click quit" splits into the command "tray-click" and the argument "quit"; a line with no
  // space is all command with an empty argument.
  const int space = line.indexOf(' ');
  const QByteArray command = space < 0 ? line : line.left(space);
  const QString argument = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
  if (command == "tray-click") {
    const std::string id = argument.toStdString();
    if (!tray_.has_item(id)) return error("no such tray item");
    // Clicked after the answer is on its way: quit ends the event loop.
    QTimer::singleShot(0, this, [this, id] { tray_.click(id); });
    return answer(Json{{"ok", true}});
  }
  if (command == "tray-icon-click") {
    tray_.icon_clicked();
    return answer(Json{{"ok", true}});
  }
  if (command == "tray-state") return answer(tray_.describe());
  if (command == "save-answer") {
    // An empty argument cannot be a path; cancelling has its own command.
    if (argument.isEmpty()) return error("save-answer needs a path");
    save_location_.answer_next_with(argument);
    return answer(Json{{"ok", true}});
  }
  if (command == "save-cancel") {
    save_location_.answer_next_with(std::nullopt);
    return answer(Json{{"ok", true}});
  }
  if (command == "assume-system-tray") {
    // Offscreen there is no tray; this lets a test take the desktop's path.
    window_.set_close_hides(true);
    return answer(Json{{"ok", true}});
  }
  if (command == "window-state") {
    return answer(Json{{"visible", window_.isVisible()}, {"minimized", window_.isMinimized()}});
  }
  // Any other word, an empty line included, gets an error answer and the connection stays open.
  return error("unknown test control command");
}

}  // namespace murvane
