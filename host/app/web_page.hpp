#pragma once

#include <QWebEnginePage>

namespace murvane {

// The client's page: keeps navigation on the application's origin and sends
// the page's warnings and errors to the host log; grants the client its
// microphone and camera.
class WebPage : public QWebEnginePage {
  Q_OBJECT

 public:
  WebPage(QWebEngineProfile* profile, QUrl home, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override;

 private:
  void answerPermission(const QUrl& origin, Feature feature);

  QUrl home_;
};

}  // namespace murvane
