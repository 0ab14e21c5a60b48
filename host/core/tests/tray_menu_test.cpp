/*
 * Checks the tray menu. TrayMenuState drives the session-dependent items and the four presence
 * check items through the TrayMenuItem interface. Free functions give the fixed layout, map
 * clicked item ids to actions and build action payloads. FakeItem records each change that
 * succeeds and can be set to fail, which shows how far an update got. sync sets the submenu, then
 * logout, then the presence items in order, and stops at the first failure.
 */
#include "murvane/tray_menu.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

// A menu item that records its flags and can be made to fail.
struct FakeItem : TrayMenuItem {
  bool enabled = false;
  bool checked = false;
  bool broken = false;
  // Counts successful changes only; the failure test compares it before and after to see which
  // items an update reached.
  int updates = 0;
  bool set_enabled(bool value) override {
    // A broken item refuses and leaves its flags as they were.
    if (broken) return false;
    ++updates;
    enabled = value;
    return true;
  }
  bool set_checked(bool value) override {
    if (broken) return false;
    ++updates;
    checked = value;
    return true;
  }
};

class TrayMenuStateTest : public testing::Test {
 protected:
  FakeItem submenu, logout, online, idle, dnd, offline;
  // The presence items are passed in the same order in which checked_items reports them.
  TrayMenuState state{submenu, logout, {&online, &idle, &dnd, &offline}};

  // Gives the check marks of the four presence items as 0s and 1s in order online, idle, dnd,
  // offline; for example "0010" when only dnd is checked.
  std::string checked_items() const {
    std::string out;
    for (const auto* item : {&online, &idle, &dnd, &offline}) out += item->checked ? '1' : '0';
    return out;
  }
};

TEST_F(TrayMenuStateTest, SetPresenceChecksExactlyOneItem) {
  struct Case {
    std::string_view value, checked;
  };
  // Matching is exact. Any value other than the four names falls back to online, including another
  // case or a trailing space.
  const Case cases[] = {
      {"online", "1000"},    {"idle", "0100"}, {"dnd", "0010"}, {"offline", "0001"},
      {"invisible", "1000"}, {"", "1000"},     {"DND", "1000"}, {"dnd ", "1000"},
  };
  for (const auto& c : cases) {
    // Start from a state where every item is checked, as after platform toggles.
    for (auto* item : {&online, &idle, &dnd, &offline}) item->checked = true;
    // Unknown values are logged to stderr. Capturing it lets the case require no output for a
    // known value and the exact warning line for an unknown one.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(state.set_presence(c.value));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(checked_items(), c.checked) << c.value;
    // Whether a value is known comes from parse_presence itself, so the expected log follows the
    // parser.
    const bool known = parse_presence(c.value).has_value();
    EXPECT_EQ(log.empty(), known) << c.value;
    if (!known) {
      EXPECT_EQ(log, "[murvane] unknown presence preference received: \"" + std::string(c.value) +
                         "\"\n");
    }
  }
}

TEST_F(TrayMenuStateTest, SyncFollowsTheSessionAndAlwaysSetsThePresence) {
  // sync gives nullopt on success and an error text when an item refuses.
  EXPECT_EQ(state.sync(true, "dnd"), std::nullopt);
  EXPECT_TRUE(submenu.enabled);
  EXPECT_TRUE(logout.enabled);
  EXPECT_EQ(checked_items(), "0010");

  testing::internal::CaptureStderr();
  // The unknown presence writes a warning; the capture only keeps it out of the test output.
  EXPECT_EQ(state.sync(false, "invisible"), std::nullopt);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(submenu.enabled);
  EXPECT_FALSE(logout.enabled);
  EXPECT_EQ(checked_items(), "1000");

  // Presence is set even while the session is logged out.
  EXPECT_EQ(state.sync(false, "idle"), std::nullopt);
  EXPECT_EQ(checked_items(), "0100");
}

TEST_F(TrayMenuStateTest, TheFirstFailingItemStopsTheUpdate) {
  // Start from a known state: logged in, offline checked.
  EXPECT_EQ(state.sync(true, "offline"), std::nullopt);
  idle.broken = true;
  const int online_updates = online.updates;
  const int dnd_updates = dnd.updates;
  // Trace: the submenu and logout are disabled and online is unchecked, then idle refuses. dnd is
  // never reached and offline keeps its check.
  EXPECT_EQ(state.sync(false, "dnd"), std::string(kTrayMenuUpdateFailed));
  // Items before the failing one were changed; those after it were not.
  EXPECT_FALSE(submenu.enabled);
  EXPECT_FALSE(logout.enabled);
  EXPECT_EQ(online.updates, online_updates + 1);
  EXPECT_EQ(dnd.updates, dnd_updates);
  EXPECT_TRUE(offline.checked);

  idle.broken = false;
  logout.broken = true;
  // The submenu is enabled before logout refuses, and no presence item is reached, so offline
  // stays checked instead of dnd.
  EXPECT_EQ(state.sync(true, "dnd"), std::string(kTrayMenuUpdateFailed));
  EXPECT_TRUE(submenu.enabled);
  EXPECT_FALSE(logout.enabled);
  EXPECT_TRUE(offline.checked);
  // set_presence touches only the presence items, so the broken logout item does not make it fail.
  EXPECT_TRUE(state.set_presence("online"));
}

TEST(TrayMenu, LayoutHasTheFixedItemsInOrder) {
  const auto layout = tray_menu_layout();
  // Five entries in fixed order: show, the presence submenu, a separator, logout and quit. The
  // submenu and logout start disabled.
  ASSERT_EQ(layout.size(), 5u);
  EXPECT_EQ(layout[0].id, "show");
  EXPECT_EQ(layout[0].label, "Murvane'i Göster");
  EXPECT_TRUE(layout[0].enabled);
  EXPECT_EQ(layout[1].kind, TrayItemKind::Submenu);
  EXPECT_EQ(layout[1].label, "Durum değiştir");
  EXPECT_FALSE(layout[1].enabled);
  ASSERT_EQ(layout[1].children.size(), 4u);
  const std::pair<std::string_view, std::string_view> presence_items[] = {
      {"presence_online", "Çevrim içi"},
      {"presence_idle", "Dışarıda"},
      {"presence_dnd", "Meşgul"},
      {"presence_offline", "Çevrim dışı"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& child = layout[1].children[i];
    EXPECT_EQ(child.kind, TrayItemKind::Check);
    EXPECT_EQ(child.id, presence_items[i].first);
    EXPECT_EQ(child.label, presence_items[i].second);
    EXPECT_TRUE(child.enabled);
    // Only the first child, online, starts checked.
    EXPECT_EQ(child.checked, i == 0);
  }
  EXPECT_EQ(layout[2].kind, TrayItemKind::Separator);
  EXPECT_EQ(layout[3].id, "logout");
  EXPECT_EQ(layout[3].label, "Çıkış yap");
  EXPECT_FALSE(layout[3].enabled);
  EXPECT_EQ(layout[4].id, "quit");
  EXPECT_EQ(layout[4].label, "Uygulamayı kapat");
  EXPECT_TRUE(layout[4].enabled);
}

TEST(TrayMenu, ClicksMapToActions) {
  EXPECT_EQ(tray_click_for("show").kind, TrayClick::ShowWindow);
  EXPECT_EQ(tray_click_for("quit").kind, TrayClick::Quit);
  EXPECT_EQ(tray_click_for("logout").kind, TrayClick::Logout);
  // Each presence's own item id must map back to that presence, so presence_item_id and
  // tray_click_for must agree.
  for (Presence presence : kPresenceOrder) {
    const TrayClick click = tray_click_for(presence_item_id(presence));
    EXPECT_EQ(click.kind, TrayClick::SetPresence);
    EXPECT_EQ(click.presence, presence);
  }
  // Unknown ids map to Nothing; so do the bare prefix, an unknown presence and a different case.
  for (std::string_view other : {"", "presence_", "presence_invisible", "Show", "separator"}) {
    EXPECT_EQ(tray_click_for(other).kind, TrayClick::Nothing) << other;
  }
}

TEST(TrayMenu, ActionPayloadsKeepTheirKeyOrder) {
  // dump must keep kind before presence, and the logout payload carries presence as an explicit
  // null.
  EXPECT_EQ(logout_action_payload().dump(), R"({"kind":"logout","presence":null})");
  EXPECT_EQ(presence_action_payload(Presence::Dnd).dump(),
            R"({"kind":"setPresence","presence":"dnd"})");
}

}  // namespace
}  // namespace murvane
