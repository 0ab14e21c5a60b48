#pragma once

#include <QObject>
#include <QString>
#include <map>

#include "murvane/command_router.hpp"

namespace murvane {

class HostBridge;
class MainWindow;

// Desktop notifications through the freedesktop notification service on the
// session bus. Commands:
//   notification_permission_granted      whether a notification service runs
//   notification_request_permission      "granted" or "denied" (the same test)
//   notification_register_action_types   {types: [{id, actions: [{id, title}]}]}
//   notification_show                    {title, body, actionTypeId?, autoCancel, extra}
// An action chosen on a shown notification brings the main window forward
// and is sent to the page as `murvane://notification-action` with
// {actionId, actionTypeId, extra}.
class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  DesktopNotifications(HostBridge& bridge, MainWindow& window, QObject* parent);

  void add_commands(CommandRouter& router);

 private slots:
  void on_action_invoked(uint id, const QString& action_key);
  void on_closed(uint id, uint reason);

 private:
  struct Action {
    std::string id;
    std::string title;
  };
  struct Shown {
    std::string action_type;
    bool auto_cancel = true;
    Json extra;
  };

  bool service_available() const;
  void show(const Json& arguments, CommandRouter::Reply reply);

  HostBridge& bridge_;
  MainWindow& window_;
  std::map<std::string, std::vector<Action>> action_types_;
  std::map<uint, Shown> shown_;
};

}  // namespace murvane
