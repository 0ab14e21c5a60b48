#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <optional>

#include "murvane/url/url.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace murvane {

// An HTTP client for one address of the file store: certificate and host-name
// checks on, the system's proxy settings, no time-outs, no headers of its own.
// Development builds also accept local https servers with self-signed
// certificates; release builds never do.
class HttpClient {
 public:
  HttpClient(QNetworkAccessManager& manager, QUrl address, bool accept_invalid_certificates);

  QNetworkReply* get() const;
  QNetworkReply* post(const QByteArray& content_type, const QByteArray& body) const;

 private:
  QNetworkReply* prepare(QNetworkReply* reply) const;

  QNetworkAccessManager& manager_;
  QUrl address_;
  bool accept_invalid_certificates_;
};

// Nothing when the address cannot be handed to the network stack.
std::optional<HttpClient> build_local_aware_http_client(const url::Url& address);

}  // namespace murvane
