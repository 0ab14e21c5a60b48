/*
 * Builds HTTP clients for file-store addresses on one process-wide network access manager, which
 * is created on first use. build_local_aware_http_client turns a parsed URL into a strict Qt URL,
 * fetches the shared manager and decides whether certificate errors may be ignored. Each client's
 * get and post then send through that manager and pass every reply through prepare.
 */
#include "http_client.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

#include "build_config.hpp"
#include "murvane/log.hpp"
#include "murvane/transfer/url_policy.h"

namespace murvane {
namespace {

QNetworkAccessManager* shared_manager() {
  // One manager on the event loop's thread; its replies arrive there too.
  static QNetworkAccessManager* manager = [] {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    auto* created = new QNetworkAccessManager(QCoreApplication::instance());
    // Zero turns off Qt's transfer time-out, so the manager never cuts off a slow upload or
    // download.
    created->setTransferTimeout(0);
    return created;
  }();
  return manager;
}

}  // namespace

HttpClient::HttpClient(QNetworkAccessManager& manager, QUrl address,
                       bool accept_invalid_certificates)
    : manager_(manager),
      address_(std::move(address)),
      accept_invalid_certificates_(accept_invalid_certificates) {}

QNetworkReply* HttpClient::get() const { return prepare(manager_.get(QNetworkRequest(address_))); }

QNetworkReply* HttpClient::post(const QByteArray& content_type, const QByteArray& body) const {
  QNetworkRequest request(address_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, content_type);
  return prepare(manager_.post(request, body));
}

QNetworkReply* HttpClient::prepare(QNetworkReply* reply) const {
  if (accept_invalid_certificates_) {
    // The ignore is attached to each reply, with that reply as context, so the connection goes
    // away when the reply is deleted.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
  }
  return reply;
}

std::optional<HttpClient> build_local_aware_http_client(const url::Url& address) {
  // In strict mode, text that Qt will not accept as it stands makes the URL invalid instead of
  // being silently corrected.
  const QUrl qt_address =
      QUrl::fromEncoded(QByteArray::fromStdString(address.href()), QUrl::StrictMode);
  if (!qt_address.isValid()) {
    log_line("http client: the network stack refuses the address " + address.href());
    return std::nullopt;
  }
  QNetworkAccessManager* manager = shared_manager();
  if (manager == nullptr) return std::nullopt;
  // Both must hold: a development build and an address the policy judges to be local development
  // https.
  const bool relaxed = build::kDevelopment && transfer::is_local_development_https(address);
  return HttpClient(*manager, qt_address, relaxed);
}

}  // namespace murvane
