/*
 * Registers window commands that act on the main window and reply at once, with null or a boolean.
 * Only `window_start_dragging` can reject. `forward_window_events` turns the window's resize and
 * focus signals into events sent to the client through the bridge.
 */
#include "window_commands.hpp"

#include <QApplication>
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
    // A window that has no native handle yet, or a platform that cannot start a system move, gets
    // the rejection text.
    if (handle == nullptr || !handle->startSystemMove()) {
      reply(CommandOutcome::reject("window dragging is not available on this desktop"));
      return;
    }
    reply(CommandOutcome::resolve(nullptr));
  });
  router.add("window_close", {}, [&window](const Json&, CommandRouter::Reply reply) {
    // Goes through the close handler, which hides (or minimises) the window.
    window.close();
    reply(CommandOutcome::resolve(nullptr));
  });
  router.add("window_is_focused", {}, [&window](const Json&, CommandRouter::Reply reply) {
    // Requires the window to be visible, so a hidden window is never reported as focused.
    reply(CommandOutcome::resolve(window.isVisible() && window.isActiveWindow()));
  });
  router.add("window_is_visible", {}, [&window](const Json&, CommandRouter::Reply reply) {
    reply(CommandOutcome::resolve(window.isVisible()));
  });
  router.add("window_is_minimized", {}, [&window](const Json&, CommandRouter::Reply reply) {
    reply(CommandOutcome::resolve(window.isMinimized()));
  });
  router.add("window_unminimize", {}, [&window](const Json&, CommandRouter::Reply reply) {
    // Clears only the minimized flag and keeps the other state bits, so a window maximised before
    // it was minimised comes back maximised.
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    reply(CommandOutcome::resolve(nullptr));
  });
  router.add("window_show", {}, [&window](const Json&, CommandRouter::Reply reply) {
    window.show();
    reply(CommandOutcome::resolve(nullptr));
  });
  router.add("window_set_focus", {}, [&window](const Json&, CommandRouter::Reply reply) {
    // Raised first, so the window is on top when it is activated.
    window.raise();
    window.activateWindow();
    reply(CommandOutcome::resolve(nullptr));
  });
  // Informational attention: the desktop marks the window (a blinking task
  // bar entry) until it gets the focus.
  router.add("window_request_user_attention", {},
             [&window](const Json&, CommandRouter::Reply reply) {
               QApplication::alert(&window);
               reply(CommandOutcome::resolve(nullptr));
             });
}

void forward_window_events(MainWindow& window, HostBridge& bridge) {
  // The bridge is the connection context, so both forwards stop once the bridge is destroyed. The
  // size is sent as width and height in pixels.
  QObject::connect(&window, &MainWindow::resized, &bridge, [&bridge](QSize size) {
    bridge.emit_event("window://resized", Json{{"width", size.width()}, {"height", size.height()}});
  });
  QObject::connect(&window, &MainWindow::focusChanged, &bridge, [&bridge](bool focused) {
    bridge.emit_event("window://focus-changed", Json{{"focused", focused}});
  });
}

}  // namespace murvane
