/*
 * Builds the tray menu's entry tree, turns clicked item ids back into actions, and keeps the live
 * menu items in step with login state and presence. Each presence maps to a lowercase name, and
 * that name also forms its item id ("presence_" plus the name) and its JSON payload value, so
 * parse_presence, presence_item_id and tray_click_for all go through presence_name. TrayMenuState
 * holds references to the status submenu, the logout item and four presence items, and sync
 * updates all of them in one call.
 */
#include "murvane/tray_menu.hpp"

#include "murvane/log.hpp"

namespace murvane {

std::string_view presence_name(Presence presence) {
  switch (presence) {
    case Presence::Online:
      return "online";
    case Presence::Idle:
      return "idle";
    case Presence::Dnd:
      return "dnd";
    case Presence::Offline:
      return "offline";
  }
  // Reached only for a value outside the four enumerators; it falls back to the online name.
  return "online";
}

std::optional<Presence> parse_presence(std::string_view value) {
  for (Presence presence : kPresenceOrder) {
    if (presence_name(presence) == value) return presence;
  }
  return std::nullopt;
}

std::string presence_item_id(Presence presence) {
  return "presence_" + std::string(presence_name(presence));
}

std::vector<TrayMenuEntry> tray_menu_layout() {
  // Each presence check item is built with its first flag set, and only the online item is
  // checked.
  const auto check = [](Presence presence, const char* label) {
    return TrayMenuEntry{TrayItemKind::Check,
                         presence_item_id(presence),
                         label,
                         true,
                         presence == Presence::Online,
                         {}};
  };
  // The status submenu and the logout entry are built with their first flag false; they are the
  // two items that TrayMenuState::sync later enables or disables by authentication.
  return {
      {TrayItemKind::Normal, "show", "Murvane'i Göster", true, false, {}},
      {TrayItemKind::Submenu,
       "",
       "Durum değiştir",
       false,
       false,
       {check(Presence::Online, "Çevrim içi"), check(Presence::Idle, "Dışarıda"),
        check(Presence::Dnd, "Meşgul"), check(Presence::Offline, "Çevrim dışı")}},
      {TrayItemKind::Separator, "", "", true, false, {}},
      {TrayItemKind::Normal, "logout", "Çıkış yap", false, false, {}},
      {TrayItemKind::Normal, "quit", "Uygulamayı kapat", true, false, {}},
  };
}

// Any id that matches no item gives a default-constructed TrayClick.
TrayClick tray_click_for(std::string_view id) {
  if (id == "show") return {TrayClick::ShowWindow};
  if (id == "quit") return {TrayClick::Quit};
  if (id == "logout") return {TrayClick::Logout};
  for (Presence presence : kPresenceOrder) {
    if (id == presence_item_id(presence)) return {TrayClick::SetPresence, presence};
  }
  return {};
}

Json logout_action_payload() {
  Json payload = Json::object();
  payload["kind"] = "logout";
  payload["presence"] = nullptr;
  return payload;
}

Json presence_action_payload(Presence presence) {
  Json payload = Json::object();
  payload["kind"] = "setPresence";
  payload["presence"] = presence_name(presence);
  return payload;
}

TrayMenuState::TrayMenuState(TrayMenuItem& presence_submenu, TrayMenuItem& logout,
                             std::array<TrayMenuItem*, 4> presence_items)
    : presence_submenu_(presence_submenu), logout_(logout), presence_items_(presence_items) {}

bool TrayMenuState::set_presence(std::string_view value) {
  std::optional<Presence> chosen = parse_presence(value);
  // An unknown preference is logged and treated as online, so exactly one presence item still ends
  // up checked.
  if (!chosen) {
    log_line("unknown presence preference received: \"" + std::string(value) + "\"");
    chosen = Presence::Online;
  }
  // presence_items_ is indexed in kPresenceOrder order, so the array given to the constructor must
  // follow that order. The loop stops at the first failing set_checked, which leaves the earlier
  // items already changed.
  for (std::size_t i = 0; i < kPresenceOrder.size(); ++i) {
    if (!presence_items_[i]->set_checked(kPresenceOrder[i] == *chosen)) return false;
  }
  return true;
}

std::optional<std::string> TrayMenuState::sync(bool authenticated,
                                               std::string_view presence_preference) {
  // Short-circuit order is submenu, then logout, then presence. A failure skips the later steps
  // and returns the shared failure text; nullopt means every update succeeded.
  if (!presence_submenu_.set_enabled(authenticated) || !logout_.set_enabled(authenticated) ||
      !set_presence(presence_preference)) {
    return std::string(kTrayMenuUpdateFailed);
  }
  return std::nullopt;
}

}  // namespace murvane
