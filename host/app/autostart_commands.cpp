/*
 * Registers three router commands that report, create and remove a login autostart entry, a
 * desktop file in the user's config autostart folder. Each handler builds its arguments on the
 * calling thread, hands the file work to run_on_worker and answers from the completion callback.
 * Failures are logged and rejected with fixed user-facing messages; success resolves with the
 * state or with null.
 */
#include "autostart_commands.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "build_config.hpp"
#include "murvane/autostart_entry.hpp"
#include "murvane/log.hpp"
#include "worker_task.hpp"

namespace murvane {
namespace {

constexpr char kAutostartFailed[] = "Otomatik başlatma ayarı değiştirilemedi.";
constexpr char kAutostartUnreadable[] = "Otomatik başlatma ayarı okunamadı.";

// GenericConfigLocation plus "/autostart/" plus the bundle identifier, so a config folder of
// ~/.config gives ~/.config/autostart/<identifier>.desktop.
QString entry_path() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return config + "/autostart/" + build::kBundleIdentifier + ".desktop";
}

// The entries: read, written and removed off the event loop.
std::optional<bool> read_enabled(const QString& path) {
  // A missing file means disabled, not an error; only a file that exists but cannot be opened
  // yields nullopt. At most 64 KiB is read.
  QFile file(path);
  if (!file.exists()) return false;
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = file.read(64 * 1024);
  return autostart_entry_enabled(std::string_view(text.constData(), text.size()));
}

bool write_entry(const QString& path, const QString& executable) {
  // mkpath creates the autostart folder when it is absent. QSaveFile writes a temporary file that
  // commit moves into place, so a short write followed by cancelWriting leaves any previous entry
  // intact.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string text =
      autostart_entry_text(build::kProductName, QFile::encodeName(executable).toStdString());
  if (file.write(text.data(), static_cast<qint64>(text.size())) !=
      static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// An absent file counts as removed, so disabling twice still succeeds.
bool remove_entry(const QString& path) { return !QFile::exists(path) || QFile::remove(path); }

// An empty result and false are handled the same way: the cause is logged with `what` and the
// caller gets `failure`.
void settle(CommandRouter::Reply reply, std::optional<bool> done, const char* failure,
            const char* what) {
  if (!done || !*done) {
    log_line(std::string("start at login: could not ") + what);
    reply(CommandOutcome::reject(failure));
    return;
  }
  reply(CommandOutcome::resolve(nullptr));
}

}  // namespace

void add_autostart_commands(CommandRouter& router) {
  router.add("autostart_is_enabled", {}, [](const Json&, CommandRouter::Reply reply) {
    // An empty outer layer or an inner nullopt from read_enabled both reject; only a real true or
    // false reaches resolve.
    run_on_worker([path = entry_path()] { return read_enabled(path); },
                  [reply](std::optional<std::optional<bool>> enabled) {
                    if (!enabled || !*enabled) {
                      reply(CommandOutcome::reject(kAutostartUnreadable));
                      return;
                    }
                    reply(CommandOutcome::resolve(**enabled));
                  });
  });
  router.add("autostart_enable", {}, [](const Json&, CommandRouter::Reply reply) {
    run_on_worker(
        [path = entry_path(), executable = QCoreApplication::applicationFilePath()] {
          return write_entry(path, executable);
        },
        [reply](std::optional<bool> done) {
          settle(reply, done, kAutostartFailed, "write the entry");
        });
  });
  router.add("autostart_disable", {}, [](const Json&, CommandRouter::Reply reply) {
    run_on_worker([path = entry_path()] { return remove_entry(path); },
                  [reply](std::optional<bool> done) {
                    settle(reply, done, kAutostartFailed, "remove the entry");
                  });
  });
}

}  // namespace murvane
