#include "updater_commands.hpp"

#include <QTimer>

namespace murvane {
namespace {

constexpr char kUpdaterConfigUnreadable[] = "Updater yapılandırması okunamadı.";

void reject_unconfigured(const Json&, CommandRouter::Reply reply) {
  // Settled from the event loop like every other asynchronous command.
  QTimer::singleShot(0, [reply] { reply(CommandOutcome::reject(kUpdaterConfigUnreadable)); });
}

}  // namespace

bool updater_configured() { return false; }

void add_updater_commands(CommandRouter& router) {
  router.add("check_for_app_update", {}, reject_unconfigured);
  router.add("install_app_update", {}, reject_unconfigured);
}

}  // namespace murvane
