#include "web_page.hpp"

#include <QWebEngineSettings>

#include "murvane/log.hpp"

namespace murvane {

WebPage::WebPage(QWebEngineProfile* profile, QUrl home, QObject* parent)
    : QWebEnginePage(profile, parent), home_(std::move(home)) {
  // Voice plays the other members' audio as it arrives, not after a click.
  settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebPage::answerPermission);
}

void WebPage::answerPermission(const QUrl& origin, Feature feature) {
  const bool capture = feature == MediaAudioCapture || feature == MediaVideoCapture ||
                       feature == MediaAudioVideoCapture;
  // Other requests keep the engine's default handling.
  if (!capture) return;
  // Microphone and camera are for the client itself, never for another origin.
  const bool own = origin.scheme() == home_.scheme() && origin.host() == home_.host() &&
                   origin.port() == home_.port();
  if (!own) log_line("media capture refused for " + origin.toString().toStdString());
  setFeaturePermission(origin, feature, own ? PermissionGrantedByUser : PermissionDeniedByUser);
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  if (!is_main_frame) return true;
  // The window shows only the client; outside links open in the browser.
  const bool same_origin =
      url.scheme() == home_.scheme() && url.host() == home_.host() && url.port() == home_.port();
  if (!same_origin) {
    log_line("navigation blocked: " +
             url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment).toStdString());
  }
  return same_origin;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  log_line("new window blocked: the application has only its main window");
  return nullptr;
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                       int line, const QString& source) {
  if (level == InfoMessageLevel) return;
  const char* kind = level == ErrorMessageLevel ? "error" : "warning";
  log_line(std::string("page ") + kind + ": " + message.toStdString() + " (" +
           source.toStdString() + ":" + std::to_string(line) + ")");
}

}  // namespace murvane
