#include "tray.hpp"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "build_config.hpp"
#include "main_window.hpp"
#include "murvane/log.hpp"

namespace murvane {

Tray::Tray(MainWindow& window, QObject* parent) : QObject(parent), window_(window) {}

Tray::~Tray() { delete menu_; }

void Tray::setup() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    log_line("warning: no system tray on this desktop; the window is the only way back in");
    return;
  }
  menu_ = new QMenu();
  // The tray menu's texts are fixed Turkish texts.
  connect(menu_->addAction(QString::fromUtf8("Göster")), &QAction::triggered, this,
          [this] { window_.show_main_window("tray menu"); });
  menu_->addSeparator();
  connect(menu_->addAction(QString::fromUtf8("Çık")), &QAction::triggered, this, [] {
    log_line("quitting: tray menu");
    QApplication::exit(0);
  });

  icon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
  icon_->setToolTip(build::kProductName);
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) toggle_window();
          });
  icon_->show();
  log_line("tray icon shown");
}

void Tray::toggle_window() {
  if (window_.isVisible() && !window_.isMinimized()) {
    window_.hide_main_window("tray click");
  } else {
    window_.show_main_window("tray click");
  }
}

}  // namespace murvane
