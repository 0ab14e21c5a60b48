/*
 * Registers three client commands on the router: uploading a file through a presigned POST form,
 * downloading an attachment to a path the user picks, and opening a link in the desktop's browser.
 * Each handler first checks the address against the URL policy and replies with a rejection text
 * when it is refused. It then does its slow work asynchronously. Network replies finish through Qt
 * signals, while building the form, writing the file and starting the browser go through
 * run_on_worker, whose result callback sends the reply.
 */
#include "transfer_commands.hpp"

#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QSaveFile>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "http_client.hpp"
#include "murvane/log.hpp"
#include "murvane/transfer/file_name.h"
#include "murvane/transfer/messages.h"
#include "murvane/transfer/multipart_form.h"
#include "murvane/transfer/url_policy.h"
#include "save_dialog.hpp"
#include "worker_task.hpp"

namespace murvane {
namespace {

using transfer::UrlUse;
using transfer::UrlVerdict;

// Wraps a fixed rejection text in a command outcome.
CommandOutcome reject(std::string_view text) { return CommandOutcome::reject(std::string(text)); }

// Parses the address and applies the http/https rule; replies when refused.
std::optional<url::Url> allowed_url(const Json& arguments, UrlUse use,
                                    const CommandRouter::Reply& reply) {
  // The key is read with at, which throws when it is missing; each command registered below
  // declares "url" as text.
  transfer::UrlCheck check = transfer::check_web_url(arguments.at("url").get<std::string>());
  if (check.verdict != UrlVerdict::kAllowed) {
    // The text is chosen from both the intended use and the verdict, and the caller only has to
    // return.
    reply(reject(transfer::rejection_text(use, check.verdict)));
    return std::nullopt;
  }
  return std::move(check.url);
}

std::optional<int> http_status(QNetworkReply* reply) {
  // The attribute is unset when no HTTP response arrived, for example on a refused connection;
  // callers treat that as a connection failure.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

// ---- upload ----------------------------------------------------------------

void upload_presigned_post(const Json& arguments, CommandRouter::Reply reply) {
  std::optional<url::Url> address = allowed_url(arguments, UrlUse::kUpload, reply);
  if (!address) return;

  std::vector<transfer::FormField> fields;
  // Each entry of the fields object becomes one form field with its name and text value, in the
  // object's iteration order.
  for (const auto& [name, value] : arguments.at("fields").items()) {
    fields.push_back({name, value.get<std::string>()});
  }
  std::vector<std::uint8_t> bytes;
  const Json& file_bytes = arguments.at("fileBytes");
  bytes.reserve(file_bytes.size());
  // The file arrives as a JSON array of numbers, and each element is read as one raw byte.
  for (const auto& byte : file_bytes) bytes.push_back(byte.get<std::uint8_t>());
  std::string file_name = arguments.at("fileName").get<std::string>();

  // The form holds a copy of the whole file; build it off the event loop.
  run_on_worker(
      [fields = std::move(fields), file_name = std::move(file_name), bytes = std::move(bytes)] {
        return transfer::build_upload_form(fields, file_name, bytes);
      },
      [reply, address = std::move(*address)](
          std::optional<std::variant<transfer::MultipartForm, transfer::FormError>> built) {
        // An empty worker result means the form was never built, and it is reported as a
        // connection failure.
        if (!built) {
          reply(reject(transfer::kUploadConnectionFailed));
          return;
        }
        if (const auto* error = std::get_if<transfer::FormError>(&*built)) {
          reply(reject(transfer::form_error_text(*error)));
          return;
        }
        const auto& form = std::get<transfer::MultipartForm>(*built);
        // The client is built only after the form exists, so a bad form is reported before any
        // network work starts.
        const std::optional<HttpClient> client = build_local_aware_http_client(address);
        if (!client) {
          reply(reject(transfer::kClientNotReady));
          return;
        }
        // The form's body is handed to Qt as a QByteArray.
        QNetworkReply* network =
            client->post(QByteArray::fromStdString(form.content_type),
                         QByteArray(form.body.data(), static_cast<qsizetype>(form.body.size())));
        QObject::connect(network, &QNetworkReply::finished, network, [network, reply] {
          // deleteLater frees the reply only after this handler returns, so it can still be read
          // below.
          network->deleteLater();
          const std::optional<int> status = http_status(network);
          if (!status) {
            log_line("upload failed before a response: " + network->errorString().toStdString());
            reply(reject(transfer::kUploadConnectionFailed));
            return;
          }
          // A status the policy refuses carries its own message; any other status resolves the
          // upload with null.
          if (auto error = transfer::upload_status_error(*status)) {
            reply(CommandOutcome::reject(std::move(*error)));
            return;
          }
          reply(CommandOutcome::resolve(nullptr));
        });
      });
}

// ---- download --------------------------------------------------------------

// The whole body, or nothing when it did not arrive complete.
std::optional<QByteArray> complete_body(QNetworkReply* network) {
  // Any network error, including one after part of the body arrived, means no body.
  if (network->error() != QNetworkReply::NoError) return std::nullopt;
  QByteArray body = network->readAll();
  // Example: with Content-Length 1000, no Content-Encoding and 998 bytes read, the result is
  // nothing; when an encoding is present the comparison is skipped.
  const QVariant declared = network->header(QNetworkRequest::ContentLengthHeader);
  // A decoded (decompressed) body is not the length the header declares.
  if (declared.isValid() && network->rawHeader("Content-Encoding").isEmpty() &&
      declared.toLongLong() != body.size()) {
    return std::nullopt;
  }
  return body;
}

// Writes next to the target and renames over it only when everything was
// written, so an existing file is replaced whole or not at all.
bool write_file(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    log_line("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    return false;
  }
  // A short write discards the temporary file and leaves the target as it was.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  // commit moves the temporary file over the target and returns false if that fails.
  return file.commit();
}

void fetch_and_save(const url::Url& address, const QString& path, CommandRouter::Reply reply) {
  const std::optional<HttpClient> client = build_local_aware_http_client(address);
  if (!client) {
    reply(reject(transfer::kClientNotReady));
    return;
  }
  QNetworkReply* network = client->get();
  QObject::connect(network, &QNetworkReply::finished, network, [network, path, reply] {
    network->deleteLater();
    const std::optional<int> status = http_status(network);
    // A missing status and a non-success status lead to the same rejection; only the log keeps
    // which one it was.
    if (!status || !transfer::is_success_status(*status)) {
      log_line("download failed: " + (status ? "status " + std::to_string(*status)
                                             : network->errorString().toStdString()));
      reply(reject(transfer::kDownloadFailed));
      return;
    }
    // The status is checked first and the body second, so a good status with a truncated body is
    // reported as a read failure, not as a download failure.
    std::optional<QByteArray> body = complete_body(network);
    if (!body) {
      log_line("download body incomplete: " + network->errorString().toStdString());
      reply(reject(transfer::kDownloadReadFailed));
      return;
    }
    // The body moves into the worker, so the file write runs off the event loop.
    run_on_worker([path, body = std::move(*body)] { return write_file(path, body); },
                  [path, reply](std::optional<bool> written) {
                    if (!written || !*written) {
                      reply(reject(transfer::kDiskWriteFailed));
                      return;
                    }
                    // encodeName gives the path's bytes in the local file-name encoding, and
                    // std::filesystem holds them unchanged for target_path_to_string.
                    const QByteArray local = QFile::encodeName(path);
                    const std::filesystem::path target(local.toStdString());
                    reply(CommandOutcome::resolve(transfer::target_path_to_string(target)));
                  });
  });
}

void download_attachment_to_path(SaveLocationChooser& save_location, const Json& arguments,
                                 CommandRouter::Reply reply) {
  std::optional<url::Url> address = allowed_url(arguments, UrlUse::kDownload, reply);
  if (!address) return;
  // The suggested name is sanitised before the dialog shows it; the user may still pick any path.
  const std::string suggested =
      transfer::sanitize_file_name(arguments.at("fileName").get<std::string>());
  save_location.choose(QString::fromStdString(suggested),
                       [address = std::move(*address), reply](std::optional<QString> path) {
                         // A cancelled dialog resolves with null instead of rejecting, so the
                         // client can tell it apart from a failure.
                         if (!path) {
                           reply(CommandOutcome::resolve(nullptr));
                           return;
                         }
                         fetch_and_save(address, *path, reply);
                       });
}

// ---- links -----------------------------------------------------------------

// Starts the desktop's opener with the address as its one argument; no shell
// ever sees the address.
std::optional<std::string_view> open_url_in_default_browser(const std::string& address) {
  // startDetached reports only whether the opener could be started, not what the browser then
  // does.
  if (!QProcess::startDetached("xdg-open", {QString::fromStdString(address)})) {
    return transfer::kBrowserStartFailed;
  }
  return std::nullopt;
}

void open_external_url(const Json& arguments, CommandRouter::Reply reply) {
  std::optional<url::Url> address = allowed_url(arguments, UrlUse::kOpenExternal, reply);
  if (!address) return;
  // The parser's serialisation, not the text received.
  run_on_worker([href = address->href()] { return open_url_in_default_browser(href); },
                [reply](std::optional<std::optional<std::string_view>> outcome) {
                  // The outcome has three cases: an empty outer value means the worker produced
                  // nothing, an inner text means the opener did not start, and an empty inner
                  // value means it started.
                  if (!outcome) {
                    reply(reject(transfer::kLinkOpenFailed));
                  } else if (*outcome) {
                    reply(reject(**outcome));
                  } else {
                    reply(CommandOutcome::resolve(nullptr));
                  }
                });
}

}  // namespace

// save_location is captured by reference, so it must outlive every use of the download command the
// router makes.
void add_transfer_commands(CommandRouter& router, SaveLocationChooser& save_location) {
  router.add("upload_presigned_post",
             {{"url", ArgumentType::Text},
              {"fields", ArgumentType::TextMap},
              {"fileName", ArgumentType::Text},
              {"fileBytes", ArgumentType::ByteArray}},
             upload_presigned_post);
  router.add("download_attachment_to_path",
             {{"url", ArgumentType::Text}, {"fileName", ArgumentType::Text}},
             [&save_location](const Json& arguments, CommandRouter::Reply reply) {
               download_attachment_to_path(save_location, arguments, std::move(reply));
             });
  router.add("open_external_url", {{"url", ArgumentType::Text}}, open_external_url);
}

}  // namespace murvane
