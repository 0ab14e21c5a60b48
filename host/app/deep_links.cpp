#include "deep_links.hpp"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include "bridge.hpp"
#include "build_config.hpp"
#include "main_window.hpp"
#include "murvane/log.hpp"
#include "murvane/single_instance.hpp"

namespace murvane {
namespace {

// Each connect, write and read wait in hand_over is bounded by this.
constexpr int kHandOverTimeoutMs = 5000;
// With 25 attempts and at least 200 ms of sleep after each, a later start keeps trying for at
// least five seconds while the running instance may still be setting up its socket.
constexpr int kHandOverAttempts = 25;
constexpr unsigned long kHandOverRetryMs = 200;
// The whole line, newline included, is what hand_over compares the reply against.
constexpr char kAcknowledgement[] = "ok\n";

// Uses XDG_RUNTIME_DIR only when it is set and exists, otherwise the temporary folder. The socket
// name is derived from the user id and the app data folder.
QString instance_socket_path() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
  const std::string name = single_instance_name(
      std::to_string(getuid()),
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
  return folder + "/" + QString::fromStdString(name);
}

// Sends the links to a running instance; false when none answers.
bool hand_over(const QString& path, const std::vector<std::string>& links) {
  QLocalSocket socket;
  socket.connectToServer(path);
  // No listener within the timeout counts as no answer; claim() then sleeps and retries.
  if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;
  socket.write(QByteArray::fromStdString(encode_instance_message(links) + "\n"));
  if (!socket.waitForBytesWritten(kHandOverTimeoutMs)) return false;
  // Wait for the acknowledgement so the links are known to have arrived.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kHandOverTimeoutMs)) return false;
  }
  return socket.readLine() == kAcknowledgement;
}

}  // namespace

DeepLinkService::DeepLinkService(std::vector<std::string> start_links, QObject* parent)
    : QObject(parent), start_links_(std::move(start_links)) {}

DeepLinkService::~DeepLinkService() = default;

DeepLinkService::Claim DeepLinkService::claim() {
  const QString path = instance_socket_path();
  // The lock decides who runs; a lock left by a process that is gone counts
  // as free. The socket is only how later starts reach the one that runs.
  lock_ = std::make_unique<QLockFile>(path + ".lock");
  lock_->setStaleLockTime(0);
  // A timeout of zero makes tryLock return at once instead of waiting for the holder.
  if (lock_->tryLock(0)) {
    // Clears a socket file left at the path, which would otherwise make listen fail.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    // UserAccessOption restricts connections to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
      log_line("deep links: cannot listen on " + path.toStdString() + ": " +
               server_->errorString().toStdString());
      return Claim::Failed;
    }
    accept_connections();
    log_line("deep links: this is the running instance");
    return Claim::Primary;
  }
  // Only LockFailedError means another process holds the lock; any other lock error ends start-up.
  if (lock_->error() != QLockFile::LockFailedError) {
    log_line("deep links: cannot create the instance lock next to " + path.toStdString());
    return Claim::Failed;
  }
  // Another instance runs; it may still be starting.
  for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
    // An empty link list is handed over too, so the running instance still brings its window
    // forward.
    if (hand_over(path, start_links_)) {
      log_line("deep links: handed " + std::to_string(start_links_.size()) +
               " link(s) to the running instance");
      return Claim::HandedOver;
    }
    QThread::msleep(kHandOverRetryMs);
  }
  log_line("deep links: the running instance does not answer on " + path.toStdString());
  return Claim::Failed;
}

void DeepLinkService::accept_connections() {
  connect(server_, &QLocalServer::newConnection, this, [this] {
    // One newConnection signal may stand for several connections, so all pending ones are drained.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      // Each socket deletes itself once the peer disconnects.
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // A message is a single newline-terminated line. Until the newline arrives the handler
        // waits for more data, but a sender whose unterminated data already exceeds the limit is
        // cut off.
        if (!socket->canReadLine()) {
          if (socket->bytesAvailable() > static_cast<qint64>(kInstanceMessageLimit)) {
            log_line("deep links: oversized message from a later start dropped");
            socket->abort();
          }
          return;
        }
        // Reads at most the limit plus one byte and trims the newline before decoding.
        const QByteArray line = socket->readLine(kInstanceMessageLimit + 1).trimmed();
        const auto links = decode_instance_message(line.toStdString());
        if (!links) {
          log_line("deep links: malformed message from a later start dropped");
          socket->abort();
          return;
        }
        // The acknowledgement is written only after a successful decode, so hand_over returns true
        // only for accepted messages.
        socket->write(kAcknowledgement);
        socket->flush();
        socket->disconnectFromServer();
        log_line("deep links: a later start handed over " + std::to_string(links->size()) +
                 " link(s)");
        // Links from a later start are forwarded only after attach(); before that they are logged
        // and dropped.
        if (!links->empty() && bridge_ != nullptr) {
          Json payload = Json::object();
          payload["urls"] = *links;
          bridge_->emit_event("deep-link://new-url", payload);
        }
        if (window_ != nullptr) window_->show_main_window("opened again");
      });
    }
  });
}

void DeepLinkService::register_scheme_handler() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
  const QString file_name =
      QString::fromStdString(desktop_entry_file_name(build::kBundleIdentifier));
  const QString path = folder + "/" + file_name;
  // Earlier versions appended the suffix to an identifier that already ends
  // in it; that entry would stay listed as a second handler.
  const QString doubled = QString("%1.desktop").arg(build::kBundleIdentifier);
  if (doubled != file_name && QFile::exists(folder + "/" + doubled)) {
    QFile::remove(folder + "/" + doubled);
    log_line("deep links: removed the outdated entry " + doubled.toStdString());
  }
  const QByteArray entry = QByteArray::fromStdString(scheme_handler_desktop_entry(
      build::kProductName, QCoreApplication::applicationFilePath().toStdString(),
      build::kDeepLinkScheme));

  QFile existing(path);
  // The entry is rewritten only when its bytes differ, so an unchanged entry is left untouched.
  const bool current = existing.open(QIODevice::ReadOnly) && existing.readAll() == entry;
  existing.close();
  if (!current) {
    // QSaveFile replaces the target only on commit, so a failed write leaves any previous entry in
    // place.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(entry) != entry.size() || !file.commit()) {
      log_line("deep links: cannot write " + path.toStdString() + "; links will not open the app");
      return;
    }
    log_line("deep links: wrote " + path.toStdString());
  }

  const QString xdg_mime = QStandardPaths::findExecutable("xdg-mime");
  if (xdg_mime.isEmpty()) {
    log_line("deep links: xdg-mime not found; the desktop entry is written but not made default");
    return;
  }
  // xdg-mime runs without blocking. The process object deletes itself after it finishes or fails
  // to start.
  auto* process = new QProcess(this);
  connect(process, &QProcess::finished, process, [process](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) {
      log_line("deep links: xdg-mime failed with code " + std::to_string(code));
    } else {
      log_line("deep links: registered as the handler of murvane: links");
    }
    process->deleteLater();
  });
  connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
    // Qt emits finished only for a process that started. Only FailedToStart needs its own cleanup
    // here, since finished then never comes.
    if (error != QProcess::FailedToStart) return;
    log_line("deep links: xdg-mime could not be started");
    process->deleteLater();
  });
  process->start(
      xdg_mime, {"default", file_name, QString("x-scheme-handler/%1").arg(build::kDeepLinkScheme)});
}

void DeepLinkService::add_commands(CommandRouter& router) {
  // Answers only with the links given at this process's start; handed-over links are not added to
  // the list.
  router.add("deep_link_get_current", {}, [this](const Json&, CommandRouter::Reply reply) {
    reply(CommandOutcome::resolve(Json(start_links_)));
  });
}

void DeepLinkService::attach(HostBridge& bridge, MainWindow& window) {
  bridge_ = &bridge;
  window_ = &window;
}

}  // namespace murvane
