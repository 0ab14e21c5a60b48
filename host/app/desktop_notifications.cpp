/*
 * Shows desktop notifications through the freedesktop service on the session bus and routes chosen
 * actions back to the page. Action types registered by the page are kept by id. Showing a
 * notification looks up its type, sends Notify without blocking and, once the service returns an
 * id, records the type, auto-cancel flag and extra data under that id. ActionInvoked for a
 * recorded id and a known action becomes a page event. NotificationClosed and auto-cancel remove
 * the record. Command replies are settled on a later event-loop turn or when the bus call
 * completes.
 */
#include "desktop_notifications.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <algorithm>

#include "bridge.hpp"
#include "build_config.hpp"
#include "main_window.hpp"
#include "murvane/log.hpp"
#include "murvane/notification_text.hpp"

namespace murvane {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kActionEvent[] = "murvane://notification-action";
constexpr char kShowFailed[] = "Bildirim gösterilemedi.";
// Title and body are each cut to this many bytes before they are sent.
constexpr std::size_t kMaxTextBytes = 4096;

QString bounded(const std::string& text) {
  return QString::fromStdString(text.size() > kMaxTextBytes ? text.substr(0, kMaxTextBytes) : text);
}

// A zero-delay timer delivers the outcome on a later event-loop turn, after the handler has
// returned.
void settle_later(CommandRouter::Reply reply, CommandOutcome outcome) {
  QTimer::singleShot(0, [reply, outcome = std::move(outcome)] { reply(outcome); });
}

}  // namespace

DesktopNotifications::DesktopNotifications(HostBridge& bridge, MainWindow& window, QObject* parent)
    : QObject(parent), bridge_(bridge), window_(window) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a bus no signals are connected; show() makes its own bus check and rejects.
  if (!bus.isConnected()) {
    log_line("desktop notifications: no session bus; notifications are off");
    return;
  }
  // Only the notification service's own signals: another program on the bus
  // cannot click our notifications.
  bus.connect(kService, kPath, kInterface, "ActionInvoked", this,
              SLOT(on_action_invoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(on_closed(uint, uint)));
}

bool DesktopNotifications::service_available() const {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The service counts as available when it is registered now or can be activated on demand.
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const auto registered = bus.interface()->isServiceRegistered(kService);
  // A service that starts on demand is activatable without being registered.
  if (registered.isValid() && registered.value()) return true;
  const auto activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

void DesktopNotifications::add_commands(CommandRouter& router) {
  router.add("notification_permission_granted", {},
             [this](const Json&, CommandRouter::Reply reply) {
               settle_later(reply, CommandOutcome::resolve(service_available()));
             });
  router.add(
      "notification_request_permission", {}, [this](const Json&, CommandRouter::Reply reply) {
        // Nothing is asked of the user; the answer comes from the same service test as
        // notification_permission_granted.
        settle_later(reply, CommandOutcome::resolve(service_available() ? "granted" : "denied"));
      });
  router.add(
      "notification_register_action_types", {},
      [this](const Json& arguments, CommandRouter::Reply reply) {
        // Every type is validated into a temporary map first. Any bad entry rejects the call and
        // leaves the registered types unchanged.
        const auto types = arguments.find("types");
        if (types == arguments.end() || !types->is_array()) {
          reply(CommandOutcome::reject("types must be a list of action types"));
          return;
        }
        std::map<std::string, std::vector<Action>> parsed;
        for (const auto& type : *types) {
          const auto id = type.find("id");
          const auto actions = type.find("actions");
          if (!type.is_object() || id == type.end() || !id->is_string() || actions == type.end() ||
              !actions->is_array()) {
            reply(CommandOutcome::reject("an action type needs an id and actions"));
            return;
          }
          std::vector<Action> list;
          for (const auto& action : *actions) {
            if (!action.is_object() || !action.contains("id") || !action["id"].is_string() ||
                !action.contains("title") || !action["title"].is_string()) {
              reply(CommandOutcome::reject("an action needs an id and a title"));
              return;
            }
            list.push_back({action["id"].get<std::string>(), action["title"].get<std::string>()});
          }
          // A type id repeated within one call keeps its last action list.
          parsed[id->get<std::string>()] = std::move(list);
        }
        // Merges into the registry: an id sent again replaces its earlier list, and other ids
        // stay.
        for (auto& [id, list] : parsed) action_types_[id] = std::move(list);
        reply(CommandOutcome::resolve(nullptr));
      });
  router.add("notification_show",
             {{"title", ArgumentType::Text},
              {"body", ArgumentType::Text},
              {"actionTypeId", ArgumentType::Text, true},
              {"autoCancel", ArgumentType::Boolean},
              {"extra", ArgumentType::Object}},
             [this](const Json& arguments, CommandRouter::Reply reply) { show(arguments, reply); });
}

void DesktopNotifications::show(const Json& arguments, CommandRouter::Reply reply) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    settle_later(reply, CommandOutcome::reject(kShowFailed));
    return;
  }
  Shown shown;
  shown.auto_cancel = arguments.at("autoCancel").get<bool>();
  shown.extra = arguments.at("extra");
  QStringList actions;
  // A non-string actionTypeId gives a plain notification with no actions. A string must name a
  // registered type, or the call is rejected.
  if (const Json& type = arguments.at("actionTypeId"); type.is_string()) {
    const auto found = action_types_.find(type.get<std::string>());
    if (found == action_types_.end()) {
      settle_later(reply, CommandOutcome::reject("unknown action type"));
      return;
    }
    shown.action_type = found->first;
    for (const Action& action : found->second) {
      // Notify takes actions as alternating key and label: for actions a and b the list is a-id,
      // a-title, b-id, b-title.
      actions << QString::fromStdString(action.id) << QString::fromStdString(action.title);
    }
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints;
  // The desktop-entry hint names this program's desktop file to the notification service.
  hints.insert("desktop-entry", QString(build::kBundleIdentifier));
  // Notify arguments in order: application name, replaces-id 0 for a new notification, no icon,
  // summary, markup-escaped body, actions, hints, and expire timeout -1 for the server default.
  call << QString(build::kProductName) << uint(0) << QString("")
       << bounded(arguments.at("title").get<std::string>())
       << QString::fromStdString(escape_notification_markup(
              bounded(arguments.at("body").get<std::string>()).toStdString()))
       << actions << hints << int(-1);
  // The watcher is parented to this object and deletes itself from its finished handler.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, reply, shown = std::move(shown)]() mutable {
            watcher->deleteLater();
            QDBusPendingReply<uint> answer = *watcher;
            if (answer.isError()) {
              log_line("desktop notification failed: " + answer.error().message().toStdString());
              reply(CommandOutcome::reject(kShowFailed));
              return;
            }
            // The id returned by the service is the key that later ActionInvoked and
            // NotificationClosed signals look up.
            shown_[answer.value()] = std::move(shown);
            reply(CommandOutcome::resolve(nullptr));
          });
}

void DesktopNotifications::on_action_invoked(uint id, const QString& action_key) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;  // another program's notification
  // A copy, because auto-cancel erases the map entry below while its fields are still needed.
  const Shown shown = found->second;
  const std::string action = action_key.toStdString();
  const auto type = action_types_.find(shown.action_type);
  const bool known = type != action_types_.end() &&
                     std::any_of(type->second.begin(), type->second.end(),
                                 [&](const Action& candidate) { return candidate.id == action; });
  // Action keys that are not among the recorded type's registered actions are ignored.
  if (!known) return;
  // The open action brings the application forward before the page acts.
  window_.show_main_window("notification action");
  Json payload = Json::object();
  payload["actionId"] = action;
  payload["actionTypeId"] = shown.action_type;
  payload["extra"] = shown.extra;
  bridge_.emit_event(kActionEvent, payload);
  // With autoCancel the record is dropped and the service is asked to close the notification.
  // Otherwise the record stays and the notification can deliver further actions.
  if (shown.auto_cancel) {
    shown_.erase(id);
    QDBusMessage close =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    close << id;
    QDBusConnection::sessionBus().asyncCall(close);
  }
}

// Closing for any reason forgets the record, so a later action for that id is ignored.
void DesktopNotifications::on_closed(uint id, uint) { shown_.erase(id); }

}  // namespace murvane
