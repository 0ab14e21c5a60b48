// Reference for the start-up benchmark: a web view showing a one-line page,
// reporting readiness the way the host does. Given an address, it shows that
// page instead, so benchmarks can run their own pages in the host's engine.

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

#include "murvane/log.hpp"
#include "murvane/process_clock.hpp"

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
    if (!ok) {
      murvane::log_line("page failed to load");
      return;
    }
    const double age = murvane::process_age_ms().value_or(-1);
    murvane::log_line("page ready in " + std::to_string(static_cast<long long>(age)) + " ms");
  });
  view.resize(1280, 800);
  if (argc > 1) {
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
  } else {
    view.setHtml("<!doctype html><p>floor</p>");
  }
  view.show();
  return app.exec();
}
