/*
 * Serves the `check_for_app_update` and `install_app_update` commands. Each call builds an
 * `Updater` from the build settings and checks that its endpoint is an http(s) address with a
 * host. `fetch_manifest` then fetches the manifest with a time limit and a size cap and turns it
 * into an optional newer release. The check replies with that release's information, or with null.
 * The install resolves the archive address and confirms that the program runs from an installation
 * directory; `InstallRun` then streams the archive into a staging directory with progress events,
 * verifies, unpacks and switches on a worker thread, and restarts. Failures log the detail and
 * reject with fixed texts.
 */
#include "updater_commands.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app_restart.hpp"
#include "app_version.hpp"
#include "bridge.hpp"
#include "build_config.hpp"
#include "murvane/app_installation.hpp"
#include "murvane/log.hpp"
#include "murvane/safe_archive.hpp"
#include "murvane/update_manifest.hpp"
#include "worker_task.hpp"

namespace murvane {
namespace {

namespace fs = std::filesystem;
namespace text = updater_text;

// 12,000 ms is the "12 s" in the timeout message. 1 << 20 is 1,048,576 bytes (1 MiB), and 1ll <<
// 30 is 1,073,741,824 bytes (1 GiB).
constexpr int kManifestTimeoutMs = 12'000;
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxArchiveBytes = 1ll << 30;
constexpr char kProgressEvent[] = "murvane://updater-progress";

struct Updater {
  QUrl endpoint;
  MinisignPublicKey key;
  SemanticVersion current;
  std::vector<std::string> target_keys;
};

// Returns the text after the first '-' of the first target key, so "linux-x86_64" gives "x86_64".
// A key without '-' makes `find` return npos, npos + 1 wraps to 0, and the whole key is returned.
std::string processor_architecture() {
  const auto keys = current_update_target_keys("");
  const std::string& base = keys.front();  // linux-<arch>
  return base.substr(base.find('-') + 1);
}

// The environment variable replaces the compiled endpoint only when the build allows it and the
// value is non-empty. The endpoint is expanded with the running version, the first target key, the
// architecture and the bundle type before it is parsed strictly. Any failure throws.
Updater build_updater() {
  Updater updater;
  updater.current = parse_semantic_version(running_version());
  updater.key = parse_configured_public_key(build::kUpdaterPublicKey);
  updater.target_keys = current_update_target_keys(build::kBundleType);
  std::string endpoint = build::kUpdaterEndpoint;
  if (build::kUpdaterEndpointFromEnvironment) {
    if (const char* from_env = std::getenv("MURVANE_UPDATER_ENDPOINT"); from_env && *from_env) {
      endpoint = from_env;
    }
  }
  endpoint = expand_update_endpoint(endpoint, updater.current.text(), updater.target_keys.front(),
                                    processor_architecture(), build::kBundleType);
  updater.endpoint = QUrl(QString::fromStdString(endpoint), QUrl::StrictMode);
  const QString scheme = updater.endpoint.scheme();
  if (!updater.endpoint.isValid() || (scheme != "https" && scheme != "http") ||
      updater.endpoint.host().isEmpty()) {
    throw UpdateError("the endpoint is not an http(s) address: " + endpoint);
  }
  return updater;
}

// Builds the updater, or rejects the call with the configuration text.
std::optional<Updater> build_or_reject(const CommandRouter::Reply& reply) {
  try {
    return build_updater();
  } catch (const std::exception& e) {
    log_line(std::string(text::kConfigInvalidLog) + e.what());
    QTimer::singleShot(
        0, [reply] { reply(CommandOutcome::reject(std::string(text::kConfigInvalid))); });
    return std::nullopt;
  }
}

// Created once on first use and parented to the application. A transfer timeout of 0 turns off
// Qt's stall timeout, so the manifest relies on its own timer and the archive download has no time
// limit.
QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = [] {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    auto* created = new QNetworkAccessManager(QCoreApplication::instance());
    created->setTransferTimeout(0);
    return created;
  }();
  return *manager;
}

QNetworkRequest request_for(const QUrl& address, const char* accept) {
  QNetworkRequest request(address);
  request.setRawHeader("Accept", accept);
  return request;
}

// Null when the reply carries no HTTP status, as when the connection fails before any response
// headers.
std::optional<int> http_status(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

// ---- the manifest ----------------------------------------------------------

struct ManifestOutcome {
  // Defaults to Failed, so the error paths only have to fill in `error`.
  enum class Kind { Evaluated, Failed, TimedOut } kind = Kind::Failed;
  std::optional<UpdateRelease> release;  // Evaluated: null when nothing newer
  std::string error;                     // Failed, TimedOut
};

void fetch_manifest(const Updater& updater, std::function<void(ManifestOutcome)> done) {
  QNetworkReply* reply = network().get(request_for(updater.endpoint, "application/json"));
  // Shared flags tell the finished handler why the reply was aborted, because an abort alone shows
  // only a generic error.
  auto timed_out = std::make_shared<bool>(false);
  auto too_large = std::make_shared<bool>(false);
  // Parented to the reply, so the timer is deleted with it and cannot fire on a freed reply.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, timed_out] {
    *timed_out = true;
    reply->abort();
  });
  timer->start(kManifestTimeoutMs);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, too_large](qint64 received, qint64) {
                     // `received` is the running total, so the reply is aborted as soon as it
                     // passes 1,048,576 bytes.
                     if (received > kMaxManifestBytes) {
                       *too_large = true;
                       reply->abort();
                     }
                   });
  QObject::connect(
      reply, &QNetworkReply::finished, reply,
      [reply, timed_out, too_large, updater, done = std::move(done)] {
        // Deletion waits for the event loop, so the body can still be read below.
        reply->deleteLater();
        ManifestOutcome outcome;
        const QString address = updater.endpoint.toString();
        // Tested first, because the abort also sets a network error that would otherwise be
        // reported as a plain failure.
        if (*timed_out) {
          outcome.kind = ManifestOutcome::Kind::TimedOut;
          outcome.error = "no answer from " + address.toStdString() + " within 12 s";
          done(std::move(outcome));
          return;
        }
        const std::optional<int> status = http_status(reply);
        // Tested before the status, since a reply aborted for size may already carry one.
        if (*too_large) {
          outcome.error = "the manifest is larger than 1 MiB";
        } else if (!status) {
          outcome.error = reply->errorString().toStdString();
        } else {
          const QByteArray body = reply->readAll();
          try {
            // Any status reaching this point, including an error status, is passed on for
            // evaluation. A throw becomes a Failed outcome, and a null release means nothing
            // newer.
            outcome.release = evaluate_update_response(
                *status, std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                updater.target_keys, updater.current);
            outcome.kind = ManifestOutcome::Kind::Evaluated;
          } catch (const std::exception& e) {
            outcome.error = e.what();
          }
        }
        done(std::move(outcome));
      });
}

void check_for_app_update(const Json&, CommandRouter::Reply reply) {
  std::optional<Updater> updater = build_or_reject(reply);
  if (!updater) return;
  fetch_manifest(*updater, [reply, current = updater->current](ManifestOutcome outcome) {
    switch (outcome.kind) {
      case ManifestOutcome::Kind::TimedOut:
        log_line(std::string(text::kCheckTimedOutLog) + outcome.error);
        reply(CommandOutcome::reject(std::string(text::kCheckTimedOut)));
        return;
      case ManifestOutcome::Kind::Failed:
        log_line(std::string(text::kCheckFailedLog) + outcome.error);
        reply(CommandOutcome::reject(std::string(text::kCheckFailed)));
        return;
      case ManifestOutcome::Kind::Evaluated:
        // A null result tells the client that it already runs the newest release.
        reply(CommandOutcome::resolve(outcome.release ? app_update_info(*outcome.release, current)
                                                      : Json(nullptr)));
        return;
    }
  });
}

// ---- the install -----------------------------------------------------------

Json progress_payload(std::string_view kind, const std::string& version,
                      std::optional<qint64> content_length, std::optional<qint64> chunk_length,
                      std::optional<qint64> downloaded) {
  // An absent value becomes JSON null, so every event carries all five keys.
  const auto number = [](std::optional<qint64> value) {
    return value ? Json(static_cast<std::int64_t>(*value)) : Json(nullptr);
  };
  Json payload = Json::object();
  payload["kind"] = kind;
  payload["version"] = version;
  payload["contentLength"] = number(content_length);
  payload["chunkLength"] = number(chunk_length);
  payload["downloadedBytes"] = number(downloaded);
  return payload;
}

// One install from the first byte to the switch. Lives until it settles.
class InstallRun : public std::enable_shared_from_this<InstallRun> {
 public:
  InstallRun(HostBridge& bridge, UpdateRelease release, MinisignPublicKey key, QUrl archive,
             fs::path installed, CommandRouter::Reply reply)
      : bridge_(bridge),
        release_(std::move(release)),
        version_(release_.version.text()),
        key_(key),
        archive_url_(std::move(archive)),
        installed_(std::move(installed)),
        reply_(std::move(reply)) {}

  // The run must be owned by a `shared_ptr` before `start`, because `shared_from_this` is taken
  // here. A failure to create the staging directory leaves `staging_` empty, so `fail` has nothing
  // to remove.
  void start() {
    try {
      staging_ = make_staging_dir(installed_);
    } catch (const std::exception& e) {
      fail(e.what());
      return;
    }
    archive_path_ = staging_ / "archive.tar.gz";
    file_ = std::make_unique<QFile>(QString::fromStdString(archive_path_.string()));
    if (!file_->open(QIODevice::WriteOnly)) {
      fail("cannot write " + archive_path_.string() + ": " + file_->errorString().toStdString());
      return;
    }
    QNetworkReply* reply = network().get(request_for(archive_url_, "application/octet-stream"));
    auto self = shared_from_this();
    // Each lambda holds `self`, so the run lives until the reply and its connections are deleted.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [self, reply] { self->read(reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply] {
      reply->deleteLater();
      self->body_ended(reply);
    });
  }

 private:
  // Bodies with a non-2xx status are not written, and `body_ended` reports them. An empty chunk
  // returns before "started", so the first event waits for real data and carries the declared
  // length when there is one.
  void read(QNetworkReply* reply) {
    if (failed_) return;
    const std::optional<int> status = http_status(reply);
    if (status && (*status < 200 || *status > 299)) return;  // reported at the end
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return;
    if (!started_) {
      started_ = true;
      const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
      if (declared.isValid()) content_length_ = declared.toLongLong();
      emit_progress("started", content_length_, std::nullopt, 0);
    }
    // The total is checked before the write, so the chunk that would pass 1 GiB is never written.
    downloaded_ += chunk.size();
    if (downloaded_ > kMaxArchiveBytes) {
      reply->abort();
      fail("the archive is larger than 1 GiB");
      return;
    }
    if (file_->write(chunk) != chunk.size()) {
      reply->abort();
      fail("cannot write the archive: " + file_->errorString().toStdString());
      return;
    }
    emit_progress("progress", content_length_, chunk.size(), downloaded_);
  }

  // Reads what is left first, then checks in this order: no status, a non-2xx status, a network
  // error, and a length mismatch. With a declared length of 1000 and 900 bytes received, the
  // detail is "900 of 1000 bytes". Without a declared length, no length check is made.
  void body_ended(QNetworkReply* reply) {
    if (failed_) return;
    read(reply);
    if (failed_) return;
    const std::optional<int> status = http_status(reply);
    if (!status) {
      fail("archive download failed: " + reply->errorString().toStdString());
      return;
    }
    if (*status < 200 || *status > 299) {
      fail("archive download answered " + std::to_string(*status));
      return;
    }
    if (reply->error() != QNetworkReply::NoError) {
      fail("archive download broke off: " + reply->errorString().toStdString());
      return;
    }
    if (content_length_ && *content_length_ != downloaded_) {
      fail("the archive is truncated: " + std::to_string(downloaded_) + " of " +
           std::to_string(*content_length_) + " bytes");
      return;
    }
    // Closed before the worker opens the archive for verification.
    file_->close();
    emit_progress("finished", std::nullopt, std::nullopt, std::nullopt);

    auto self = shared_from_this();
    // A null result means the worker gave no result and counts as a failure. Empty text is success
    // and leads to the restart, and any other text is the failure detail.
    run_on_worker([self] { return self->verify_and_switch(); },
                  [self](std::optional<std::string> error) {
                    if (!error) {
                      self->fail("the install step stopped unexpectedly");
                    } else if (!error->empty()) {
                      self->fail(*error);
                    } else {
                      self->restart();
                    }
                  });
  }

  // On a worker thread: the empty text on success, else what failed. Nothing
  // is unpacked before the signature holds, and the installed directory is
  // touched only by the final switch.
  std::string verify_and_switch() {
    try {
      verify_minisign_file(key_, release_.signature, archive_path_);
      const fs::path unpacked = staging_ / "unpacked";
      extract_tar_gz(archive_path_, unpacked);
      // The archive is deleted once it is unpacked, so only the unpacked files remain in staging.
      fs::remove(archive_path_);
      const fs::path app_dir = unpacked / kArchiveAppDirName;
      check_unpacked_app(app_dir, version_);
      // Reached only after the signature and the unpacked app have passed their checks.
      switch_installation(installed_, app_dir);
      log_line("update " + version_ + " installed in " + installed_.string());
      std::error_code ec;
      fs::remove_all(staging_, ec);  // now the previous version
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  void restart() {
    request_restart((installed_ / kAppExecutableName).string());
    // The command never settles: the process ends and starts the new version.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  }

  // Runs once: `failed_` guards it. It closes the file, deletes the staging directory, emits
  // "error" and rejects, in that order.
  void fail(const std::string& detail) {
    if (failed_) return;
    failed_ = true;
    log_line(std::string(text::kInstallFailedLog) + detail);
    if (file_) file_->close();
    if (!staging_.empty()) {
      std::error_code ec;
      fs::remove_all(staging_, ec);
    }
    emit_progress("error", std::nullopt, std::nullopt, std::nullopt);
    reply_(CommandOutcome::reject(std::string(text::kInstallFailed)));
  }

  void emit_progress(std::string_view kind, std::optional<qint64> content_length,
                     std::optional<qint64> chunk_length, std::optional<qint64> downloaded) {
    bridge_.emit_event(kProgressEvent,
                       progress_payload(kind, version_, content_length, chunk_length, downloaded));
  }

  HostBridge& bridge_;
  UpdateRelease release_;
  std::string version_;
  MinisignPublicKey key_;
  QUrl archive_url_;
  fs::path installed_;
  CommandRouter::Reply reply_;
  fs::path staging_;
  fs::path archive_path_;
  std::unique_ptr<QFile> file_;
  bool started_ = false;
  bool failed_ = false;
  std::optional<qint64> content_length_;
  qint64 downloaded_ = 0;
};

// Canonical directory of the running executable, converted to a path with `QFile::encodeName`.
fs::path installed_dir() {
  const QByteArray local =
      QFile::encodeName(QDir(QCoreApplication::applicationDirPath()).canonicalPath());
  return fs::path(local.toStdString());
}

void install_app_update(HostBridge& bridge, const Json&, CommandRouter::Reply reply) {
  std::optional<Updater> updater = build_or_reject(reply);
  if (!updater) return;
  fetch_manifest(*updater, [&bridge, reply, updater = *updater](ManifestOutcome outcome) {
    switch (outcome.kind) {
      case ManifestOutcome::Kind::TimedOut:
        log_line(std::string(text::kLookupTimedOutLog) + outcome.error);
        reply(CommandOutcome::reject(std::string(text::kLookupTimedOut)));
        return;
      case ManifestOutcome::Kind::Failed:
        log_line(std::string(text::kLookupFailedLog) + outcome.error);
        reply(CommandOutcome::reject(std::string(text::kLookupFailed)));
        return;
      case ManifestOutcome::Kind::Evaluated:
        break;
    }
    if (!outcome.release) {
      reply(CommandOutcome::reject(std::string(text::kNoNewRelease)));
      return;
    }
    const std::string version = outcome.release->version.text();
    // Does what `fail` does for refusals made before any `InstallRun` exists: it logs, emits an
    // "error" progress event and rejects.
    const auto refuse = [&](const std::string& detail) {
      log_line(std::string(text::kInstallFailedLog) + detail);
      bridge.emit_event(kProgressEvent, progress_payload("error", version, std::nullopt,
                                                         std::nullopt, std::nullopt));
      reply(CommandOutcome::reject(std::string(text::kInstallFailed)));
    };
    const QUrl archive =
        updater.endpoint.resolved(QUrl(QString::fromStdString(outcome.release->url)));
    if (!archive.isValid() || (archive.scheme() != "https" && archive.scheme() != "http")) {
      refuse("the archive address is not an http(s) address: " + outcome.release->url);
      return;
    }
    const fs::path installed = installed_dir();
    if (!is_installation_dir(installed)) {
      refuse("this program does not run from an installed application directory (" +
             installed.string() + ")");
      return;
    }
    // `make_shared` is required because `start` calls `shared_from_this`.
    std::make_shared<InstallRun>(bridge, std::move(*outcome.release), updater.key, archive,
                                 installed, reply)
        ->start();
  });
}

}  // namespace

// Builds an updater and discards it, only to learn whether the configuration parses.
bool updater_configured() {
  try {
    build_updater();
    return true;
  } catch (const std::exception& e) {
    log_line(std::string(text::kConfigInvalidLog) + e.what());
    return false;
  }
}

void add_updater_commands(CommandRouter& router, HostBridge& bridge) {
  router.add("check_for_app_update", {}, check_for_app_update);
  // Captures `bridge` by reference, so the bridge must outlive the router's handlers.
  router.add("install_app_update", {},
             [&bridge](const Json& arguments, CommandRouter::Reply reply) {
               install_app_update(bridge, arguments, std::move(reply));
             });
}

}  // namespace murvane
