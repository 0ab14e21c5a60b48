#pragma once

#include <QObject>
#include <QString>

#include "murvane/command_router.hpp"

namespace murvane {

// The host object the page reaches over the web channel. Each call carries an
// id chosen by the page; its outcome comes back through `settled`, so a
// command may finish later without blocking the event loop.
class HostBridge : public QObject {
  Q_OBJECT

 public:
  HostBridge(const CommandRouter& router, QObject* parent);

  // Calls command `name` with a JSON object of arguments.
  Q_INVOKABLE void invoke(const QString& call_id, const QString& name,
                          const QString& arguments_json);

  // Sends a host event with a JSON payload to every listener in the page.
  void emit_event(const QString& name, const Json& payload);

 signals:
  // ok: `payload` is the JSON result; otherwise it is the rejection text.
  void settled(const QString& call_id, bool ok, const QString& payload);
  void hostEvent(const QString& name, const QString& payload_json);

 private:
  const CommandRouter& router_;
};

}  // namespace murvane
