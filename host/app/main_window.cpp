/*
 * A frameless top-level widget that holds the web view and draws its own resize band: a margin of
 * kResizeBand pixels around the view where the widget itself, not the view, receives mouse events.
 * Pointer moves over that band set a resize cursor, and a left press there hands the resize to the
 * window system. The band drops to zero while the window is maximised or full screen. A close
 * request becomes hiding or minimising, and size and focus changes are passed on as signals.
 */
#include "main_window.hpp"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include "build_config.hpp"
#include "murvane/log.hpp"
#include "murvane/window_edges.hpp"

namespace murvane {
namespace {

// Without a system frame the window keeps a thin band of its own around the
// web view where the pointer resizes it.
constexpr int kResizeBand = 4;

// Maps each shared edge bit onto Qt's flag one by one; zero bits give empty flags.
Qt::Edges to_qt_edges(unsigned edges) {
  Qt::Edges out;
  if (edges & kTopEdge) out |= Qt::TopEdge;
  if (edges & kLeftEdge) out |= Qt::LeftEdge;
  if (edges & kRightEdge) out |= Qt::RightEdge;
  if (edges & kBottomEdge) out |= Qt::BottomEdge;
  return out;
}

// Example: top|left or bottom|right give the falling-diagonal cursor, top|right or bottom|left the
// rising one, and left alone the horizontal cursor.
Qt::CursorShape cursor_for(unsigned edges) {
  const bool horizontal = edges & (kLeftEdge | kRightEdge);
  const bool vertical = edges & (kTopEdge | kBottomEdge);
  if (horizontal && vertical) {
    const bool main_diagonal =
        (edges == (kTopEdge | kLeftEdge)) || (edges == (kBottomEdge | kRightEdge));
    return main_diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  if (horizontal) return Qt::SizeHorCursor;
  if (vertical) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

}  // namespace

MainWindow::MainWindow(QWebEngineView* view) : view_(view) {
  setObjectName("main");
  setWindowTitle(build::kProductName);
  setWindowFlag(Qt::FramelessWindowHint, true);
  setMinimumSize(900, 600);
  resize(1280, 800);
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(0x1b, 0x1d, 0x2e));
  setPalette(background);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(view_);
  // Sets the band for the starting state; changeEvent updates it after each later window-state
  // change.
  update_resize_band();
}

void MainWindow::show_main_window(std::string_view reason) {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  log_line("window shown: " + std::string(reason));
}

void MainWindow::hide_main_window(std::string_view reason) {
  hide();
  log_line("window hidden: " + std::string(reason));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing never ends the client (session, realtime connection, voice): it
  // hides the window, which the tray brings back, or, with no tray to do
  // that, minimises it.
  event->ignore();
  // The event is already ignored, so the widget stays open whichever branch runs.
  if (close_hides_) {
    hide_main_window("close requested");
    return;
  }
  showMinimized();
  log_line("window minimised: close requested (no system tray)");
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized(size());
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) update_resize_band();
  if (event->type() == QEvent::ActivationChange) emit focusChanged(isActiveWindow());
}

void MainWindow::update_resize_band() {
  // When maximised or full screen there is nothing to resize, so the view fills the whole window.
  const int band = (isMaximized() || isFullScreen()) ? 0 : kResizeBand;
  layout()->setContentsMargins(band, band, band, band);
}

unsigned MainWindow::edges_at(QPoint position) const {
  // Matches update_resize_band: with no band, no position counts as an edge.
  if (isMaximized() || isFullScreen()) return kNoEdge;
  return resize_edges_at(position.x(), position.y(), width(), height(), kResizeBand);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  setCursor(cursor_for(edges_at(event->position().toPoint())));
  QWidget::mouseMoveEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  const unsigned edges = edges_at(event->position().toPoint());
  // The press is consumed only when the window system accepts the resize; otherwise the normal
  // widget handling runs.
  if (event->button() == Qt::LeftButton && edges != kNoEdge && windowHandle() != nullptr &&
      windowHandle()->startSystemResize(to_qt_edges(edges))) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void MainWindow::leaveEvent(QEvent* event) {
  // Clears the resize cursor so it does not linger after the pointer leaves through the band.
  unsetCursor();
  QWidget::leaveEvent(event);
}

}  // namespace murvane
