/*
 * Builds the tray menu from `tray_menu_layout()` and keeps every action in `actions_` under its
 * entry id. The presence actions, the presence submenu's own action and the sign-out action are
 * wrapped in `ActionItem` adapters and handed to `TrayMenuState`, which the `sync_tray_menu_state`
 * command drives. Every menu click goes through `handle_click`, where `tray_click_for` turns the
 * id into showing the window, quitting, or an event to the client through the bridge. `setup` must
 * run before the command can succeed, and it creates the icon only when the desktop has a tray.
 */
#include "tray.hpp"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "bridge.hpp"
#include "build_config.hpp"
#include "main_window.hpp"
#include "murvane/log.hpp"

namespace murvane {

// A menu action behind the toolkit-free menu state; updates fail once the
// action is gone.
class Tray::ActionItem : public TrayMenuItem {
 public:
  // Holds a `QPointer`, which turns null once Qt deletes the action, so a later update returns
  // false and `TrayMenuState` can report the failure.
  explicit ActionItem(QAction* action) : action_(action) {}
  bool set_enabled(bool enabled) override {
    if (action_.isNull()) return false;
    action_->setEnabled(enabled);
    return true;
  }
  bool set_checked(bool checked) override {
    if (action_.isNull()) return false;
    action_->setChecked(checked);
    return true;
  }

 private:
  QPointer<QAction> action_;
};

Tray::Tray(MainWindow& window, HostBridge& bridge, QObject* parent)
    : QObject(parent), window_(window), bridge_(bridge) {}

Tray::~Tray() = default;

void Tray::setup() {
  menu_ = std::make_unique<QMenu>();
  // Registers each action in `actions_` by its id. A duplicate id keeps only the later action in
  // the map, while both actions stay in the menu and both report the same id when clicked.
  const auto add_item = [this](QMenu& into, const TrayMenuEntry& entry) {
    QAction* action = into.addAction(QString::fromStdString(entry.label));
    action->setEnabled(entry.enabled);
    if (entry.kind == TrayItemKind::Check) {
      action->setCheckable(true);
      action->setChecked(entry.checked);
    }
    actions_[entry.id] = action;
    connect(action, &QAction::triggered, this, [this, id = entry.id] { handle_click(id); });
  };
  for (const TrayMenuEntry& entry : tray_menu_layout()) {
    switch (entry.kind) {
      case TrayItemKind::Separator:
        menu_->addSeparator();
        break;
      case TrayItemKind::Submenu: {
        // Each child of the submenu goes through `add_item`, so it becomes one action. If the
        // layout has several submenus, `presence_menu_` ends on the last one.
        presence_menu_ = menu_->addMenu(QString::fromStdString(entry.label));
        presence_menu_->menuAction()->setEnabled(entry.enabled);
        for (const TrayMenuEntry& child : entry.children) add_item(*presence_menu_, child);
        break;
      }
      case TrayItemKind::Normal:
      case TrayItemKind::Check:
        add_item(*menu_, entry);
        break;
    }
  }
  if (presence_menu_ == nullptr) throw std::runtime_error("the tray menu has no presence submenu");

  // Filled in the order of `kPresenceOrder`, so position i in the state's array is the i-th
  // presence.
  std::array<TrayMenuItem*, 4> presence_items{};
  for (std::size_t i = 0; i < kPresenceOrder.size(); ++i) {
    const auto it = actions_.find(presence_item_id(kPresenceOrder[i]));
    if (it == actions_.end()) throw std::runtime_error("the tray menu lacks a presence item");
    items_.push_back(std::make_unique<ActionItem>(it->second));
    presence_items[i] = items_.back().get();
  }
  const auto logout = actions_.find("logout");
  if (logout == actions_.end()) throw std::runtime_error("the tray menu lacks the sign-out item");
  // The submenu action is wrapped before the sign-out action, because the state constructor takes
  // them in that order. The `unique_ptr`s in `items_` keep each adapter at a fixed address while
  // the vector grows.
  items_.push_back(std::make_unique<ActionItem>(presence_menu_->menuAction()));
  TrayMenuItem& submenu_item = *items_.back();
  items_.push_back(std::make_unique<ActionItem>(logout->second));
  state_ = std::make_unique<TrayMenuState>(submenu_item, *items_.back(), presence_items);

  // Without a tray, `icon_` stays null, so `has_icon()` and the `icon` flag in `describe()` report
  // false, but the command still updates the menu state.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    log_line("warning: no system tray on this desktop; the menu state is kept without an icon");
    return;
  }
  // Parented to the Tray, so Qt deletes the icon with it. The menu has no Qt parent and is owned
  // by `menu_`.
  icon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
  icon_->setToolTip(build::kProductName);
  icon_->setContextMenu(menu_.get());
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Only the primary button's click; double clicks and the context
            // button do nothing here.
            if (reason == QSystemTrayIcon::Trigger) icon_clicked();
          });
  icon_->show();
  log_line("tray icon shown");
}

void Tray::add_commands(CommandRouter& router) {
  router.add(
      "sync_tray_menu_state",
      {{"isAuthenticated", ArgumentType::Boolean}, {"presencePreference", ArgumentType::Text}},
      [this](const Json& arguments, CommandRouter::Reply reply) {
        // Until `setup` has built the state, every sync is rejected with the fixed update-failure
        // text.
        if (!state_) {
          reply(CommandOutcome::reject(std::string(kTrayMenuUpdateFailed)));
          return;
        }
        // `sync` returns an error text or nothing, and that choice decides between rejecting and
        // resolving with null.
        auto error = state_->sync(arguments.at("isAuthenticated").get<bool>(),
                                  arguments.at("presencePreference").get<std::string>());
        reply(error ? CommandOutcome::reject(std::move(*error)) : CommandOutcome::resolve(nullptr));
      });
}

// Unknown ids return false without side effects. Known ids run the same `triggered` handler as a
// real click.
bool Tray::click(const std::string& id) {
  const auto it = actions_.find(id);
  if (it == actions_.end()) return false;
  // trigger() toggles a check item first, as a real click does.
  it->second->trigger();
  return true;
}

// The icon toggles the window: a visible window is hidden and a hidden one is shown.
void Tray::icon_clicked() {
  if (window_.isVisible()) {
    window_.hide_main_window("tray click");
  } else {
    window_.show_main_window("tray click");
  }
}

void Tray::handle_click(const std::string& id) {
  const TrayClick click = tray_click_for(id);
  switch (click.kind) {
    case TrayClick::ShowWindow:
      window_.show_main_window("tray menu");
      break;
    case TrayClick::Quit:
      log_line("quitting: tray menu");
      // Ends the event loop with exit code 0.
      QApplication::exit(0);
      break;
    case TrayClick::Logout:
      bridge_.emit_event("murvane://tray-action", logout_action_payload());
      break;
    case TrayClick::SetPresence:
      handle_presence_menu_action(click.presence);
      break;
    case TrayClick::Nothing:
      break;
  }
}

void Tray::handle_presence_menu_action(Presence presence) {
  // The menu shows the choice at once (also undoing the toolkit's own toggle
  // of an already checked item); a failure here does not stop the event.
  if (state_ && !state_->set_presence(presence_name(presence))) {
    log_line("tray: the presence items could not be updated");
  }
  bridge_.emit_event("murvane://tray-action", presence_action_payload(presence));
}

// `std::map` orders the items by id, and each item reports the current enabled and checked flags
// of its action.
Json Tray::describe() const {
  Json items = Json::object();
  for (const auto& [id, action] : actions_) {
    Json item = Json::object();
    item["enabled"] = action->isEnabled();
    item["checked"] = action->isChecked();
    items[id] = std::move(item);
  }
  Json out = Json::object();
  out["presenceMenuEnabled"] =
      presence_menu_ != nullptr && presence_menu_->menuAction()->isEnabled();
  out["items"] = std::move(items);
  out["icon"] = icon_ != nullptr;
  return out;
}

}  // namespace murvane
