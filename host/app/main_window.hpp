#pragma once

#include <QWidget>
#include <string_view>

class QWebEngineView;

namespace murvane {

// The one main window, labelled "main": frameless (the client draws the title
// bar), created once and hidden instead of closed.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWebEngineView* view);

  QWebEngineView* view() const { return view_; }

  // Restore from minimised, show, give focus; each step runs regardless of
  // the others.
  void show_main_window(std::string_view reason);
  void hide_main_window(std::string_view reason);

  // Closing hides the window while the tray icon can bring it back; on a
  // desktop without a system tray it minimises instead.
  void set_close_hides(bool hides) { close_hides_ = hides; }

 signals:
  void resized(QSize size);
  void focusChanged(bool focused);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  unsigned edges_at(QPoint position) const;
  void update_resize_band();

  QWebEngineView* view_;
  bool close_hides_ = true;
};

}  // namespace murvane
