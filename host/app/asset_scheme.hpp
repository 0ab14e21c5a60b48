#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <string>

namespace murvane {

// Registers the application's own scheme with the web engine. Must run before
// the QApplication is created.
void register_asset_scheme();

// Serves the compiled-in client under the application's own origin.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  AssetSchemeHandler(std::string content_security_policy, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::string content_security_policy_;
};

}  // namespace murvane
