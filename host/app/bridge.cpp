/*
 * Forwards page calls to the router and returns each outcome as `settled` under the page's call
 * id; host events leave as serialized JSON through `hostEvent`.
 */
#include "bridge.hpp"

#include <QPointer>

namespace murvane {

HostBridge::HostBridge(const CommandRouter& router, QObject* parent)
    : QObject(parent), router_(router) {}

void HostBridge::invoke(const QString& call_id, const QString& name,
                        const QString& arguments_json) {
  // The reply may arrive after the bridge is gone; the guarded pointer lets the callback drop the
  // outcome then.
  QPointer<HostBridge> self(this);
  router_.dispatch(name.toStdString(), arguments_json.toStdString(),
                   [self, call_id](CommandOutcome outcome) {
                     if (self.isNull()) return;
                     const std::string payload = outcome.ok ? outcome.value.dump() : outcome.error;
                     emit self->settled(call_id, outcome.ok, QString::fromStdString(payload));
                   });
}

void HostBridge::emit_event(const QString& name, const Json& payload) {
  emit hostEvent(name, QString::fromStdString(payload.dump()));
}

}  // namespace murvane
