#include "global_shortcuts.hpp"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "bridge.hpp"
#include "murvane/log.hpp"
#include "x11_key_grabs.hpp"

namespace murvane {
namespace {

constexpr char kShortcutEvent[] = "murvane://global-shortcut";
constexpr char kUnsupported[] = "Bu masaüstünde genel kısayollar desteklenmiyor.";

// A zero-delay timer delivers each command's outcome on a later event-loop turn.
void settle_later(CommandRouter::Reply reply, CommandOutcome outcome) {
  QTimer::singleShot(0, [reply, outcome = std::move(outcome)] { reply(outcome); });
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(HostBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {
  // Only an X11 session offers root-window grabs; under Wayland even an X
  // connection (Xwayland) sees no keys of other programs.
  if (QGuiApplication::platformName() != "xcb") {
    log_line("global shortcuts: not supported on the '" +
             QGuiApplication::platformName().toStdString() + "' platform");
    return;
  }
  x11_ = X11KeyGrabs::open();
  if (!x11_) {
    log_line("global shortcuts: cannot open the X display");
    return;
  }
  // The notifier fires when the X connection has data to read, so events are handled without
  // polling.
  auto* notifier = new QSocketNotifier(x11_->socket(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    x11_->read_events([this](const std::string& shortcut, bool pressed) {
      Json payload = Json::object();
      payload["shortcut"] = shortcut;
      payload["state"] = pressed ? "Pressed" : "Released";
      bridge_.emit_event(kShortcutEvent, payload);
    });
  });
  log_line("global shortcuts: X11 key grabs");
}

GlobalShortcuts::~GlobalShortcuts() = default;

std::optional<std::string> GlobalShortcuts::grab(const std::string& shortcut) {
  // Returns the failure text, or no value on success; without an X display the unsupported text is
  // the failure.
  if (!x11_) return std::string(kUnsupported);
  auto failure = x11_->grab(shortcut);
  log_line(failure ? "global shortcut " + shortcut + " refused: " + *failure
                   : "global shortcut registered: " + shortcut);
  return failure;
}

void GlobalShortcuts::add_commands(CommandRouter& router) {
  router.add("global_shortcut_supported", {}, [this](const Json&, CommandRouter::Reply reply) {
    settle_later(reply, CommandOutcome::resolve(x11_ != nullptr));
  });
  router.add("global_shortcut_register", {{"shortcut", ArgumentType::Text}},
             [this](const Json& arguments, CommandRouter::Reply reply) {
               const auto failure = grab(arguments.at("shortcut").get<std::string>());
               // A refused grab rejects with the reason the grab reported.
               settle_later(reply, failure ? CommandOutcome::reject(*failure)
                                           : CommandOutcome::resolve(nullptr));
             });
  router.add("global_shortcut_unregister", {{"shortcut", ArgumentType::Text}},
             [this](const Json& arguments, CommandRouter::Reply reply) {
               const std::string shortcut = arguments.at("shortcut").get<std::string>();
               // Releasing a shortcut that is not held, or with no X display, still resolves.
               if (x11_ && x11_->holds(shortcut)) {
                 x11_->ungrab(shortcut);
                 log_line("global shortcut released: " + shortcut);
               }
               settle_later(reply, CommandOutcome::resolve(nullptr));
             });
  router.add("global_shortcut_is_registered", {{"shortcut", ArgumentType::Text}},
             [this](const Json& arguments, CommandRouter::Reply reply) {
               // False both when shortcuts are unsupported and when this shortcut is not grabbed.
               const bool held = x11_ && x11_->holds(arguments.at("shortcut").get<std::string>());
               settle_later(reply, CommandOutcome::resolve(held));
             });
}

}  // namespace murvane
