#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "murvane/command_router.hpp"

namespace murvane {

// The presence values the tray menu offers, in menu order.
enum class Presence { Online, Idle, Dnd, Offline };

inline constexpr std::array<Presence, 4> kPresenceOrder = {Presence::Online, Presence::Idle,
                                                           Presence::Dnd, Presence::Offline};

std::string_view presence_name(Presence presence);
std::optional<Presence> parse_presence(std::string_view value);

// Rejection text of sync_tray_menu_state.
inline constexpr std::string_view kTrayMenuUpdateFailed = "Tray menüsü güncellenemedi.";

enum class TrayItemKind { Normal, Submenu, Check, Separator };

// One entry of the tray menu. Submenu entries hold their children; labels are
// fixed Turkish texts.
struct TrayMenuEntry {
  TrayItemKind kind;
  std::string id;  // empty for the submenu and the separator
  std::string label;
  bool enabled;
  bool checked;
  std::vector<TrayMenuEntry> children;
};

// The whole menu, top to bottom, in its state at start.
std::vector<TrayMenuEntry> tray_menu_layout();

// The identifier of the check item of `presence`: "presence_" + the value.
std::string presence_item_id(Presence presence);

// What a click on the menu item `id` asks for.
struct TrayClick {
  enum Kind { Nothing, ShowWindow, Quit, Logout, SetPresence } kind = Nothing;
  Presence presence = Presence::Online;  // for SetPresence
};
TrayClick tray_click_for(std::string_view id);

// Payloads of the tray-action host event, keys in their fixed order.
Json logout_action_payload();
Json presence_action_payload(Presence presence);

// A menu item as the menu state changes it. The toolkit's item sits behind
// this; an update fails when the item is gone.
class TrayMenuItem {
 public:
  virtual ~TrayMenuItem() = default;
  virtual bool set_enabled(bool enabled) = 0;
  virtual bool set_checked(bool checked) = 0;
};

// The parts of the tray menu that follow the client's session: the presence
// submenu, the sign-out item and the four presence check items (online, idle,
// dnd, offline). Items are borrowed and must outlive the state.
class TrayMenuState {
 public:
  TrayMenuState(TrayMenuItem& presence_submenu, TrayMenuItem& logout,
                std::array<TrayMenuItem*, 4> presence_items);

  // Checks the item of `value` and clears the other three, so exactly one is
  // checked. An unknown value is logged and treated as online. Stops at the
  // first failing item; returns false then.
  bool set_presence(std::string_view value);

  // The sync command: submenu and sign-out follow `authenticated`, then the
  // presence is set (also when signed out). Returns the rejection text on failure.
  std::optional<std::string> sync(bool authenticated, std::string_view presence_preference);

 private:
  TrayMenuItem& presence_submenu_;
  TrayMenuItem& logout_;
  std::array<TrayMenuItem*, 4> presence_items_;
};

}  // namespace murvane
