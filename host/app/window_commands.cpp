#include "window_commands.hpp"

#include <QWindow>

#include "bridge.hpp"
#include "main_window.hpp"

namespace murvane {

void add_window_commands(CommandRouter& router, MainWindow& window) {
  router.add("window_minimize", {}, [&window](const Json&, CommandRouter::Reply reply) {
    window.showMinimized();
    reply(CommandOutcome::resolve(nullptr));
  });
  router.add("window_toggle_maximize", {}, [&window](const Json&, CommandRouter::Reply reply) {
    if (window.isMaximized()) {
      window.showNormal();
    } else {
      window.showMaximized();
    }
    reply(CommandOutcome::resolve(nullptr));
  });
  router.add("window_is_maximized", {}, [&window](const Json&, CommandRouter::Reply reply) {
    reply(CommandOutcome::resolve(window.isMaximized()));
  });
  router.add("window_start_dragging", {}, [&window](const Json&, CommandRouter::Reply reply) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || !handle->startSystemMove()) {
      reply(CommandOutcome::reject("window dragging is not available on this desktop"));
      return;
    }
    reply(CommandOutcome::resolve(nullptr));
  });
  router.add("window_close", {}, [&window](const Json&, CommandRouter::Reply reply) {
    // Goes through the close handler, which hides the window.
    window.close();
    reply(CommandOutcome::resolve(nullptr));
  });
}

void forward_window_events(MainWindow& window, HostBridge& bridge) {
  QObject::connect(&window, &MainWindow::resized, &bridge, [&bridge](QSize size) {
    bridge.emit_event("window://resized", Json{{"width", size.width()}, {"height", size.height()}});
  });
}

}  // namespace murvane
