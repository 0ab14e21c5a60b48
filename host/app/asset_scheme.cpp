#include "asset_scheme.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "build_config.hpp"
#include "murvane/asset_table.hpp"
#include "murvane/brotli.hpp"
#include "murvane/content_type.hpp"
#include "murvane/html_policy.hpp"
#include "murvane/log.hpp"

namespace murvane {

void register_asset_scheme() {
  QWebEngineUrlScheme scheme(build::kAssetScheme);
  // A host-based scheme gives the client a proper origin ("self" in the
  // content security policy, local storage that survives restarts). Secure:
  // the client gets secure-context features (media devices, crypto.subtle).
  // CORS: module scripts and XMLHttpRequest to our own origin are allowed.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(std::string content_security_policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      content_security_policy_(std::move(content_security_policy)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const QByteArray method = job->requestMethod();
  if (method != "GET" && method != "HEAD") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (url.host() != QLatin1String(build::kAssetHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const std::string path = url.path(QUrl::FullyDecoded).toStdString();
  const CompiledAsset* asset = find_asset(compiled_assets(), path);
  if (asset == nullptr) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto content = brotli_decompress({asset->bytes, asset->size}, asset->original_size);
  if (!content) {
    log_line("compiled-in asset is corrupt: " + std::string(asset->path));
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  if (asset->path == "/index.html") {
    // The request job cannot set response headers, so the policy travels in a
    // <meta> element, without frame-ancestors (a <meta> policy cannot carry
    // it); the page is the top-level document of our own web view, which no
    // other page can frame.
    content = insert_policy_meta(*content, content_security_policy_);
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray(content->data(), static_cast<qsizetype>(content->size())));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(content_type_for_path(asset->path).data()), buffer);
}

}  // namespace murvane
