/*
 * Tests the text of the desktop autostart entry and the check for whether an existing entry would
 * start the program.
 */
#include "murvane/autostart_entry.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

TEST(AutostartEntry, StartsTheProgramHiddenWithItsPathQuoted) {
  // This path has a space and a percent sign, so it must be quoted with its % doubled, and
  // --hidden is appended.
  const std::string text = autostart_entry_text("Murvane", "/opt/My Apps/100%/murvane");
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/100%%/murvane\" --hidden\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_TRUE(autostart_entry_enabled(text));
}

TEST(AutostartEntry, ReportsEntriesTheSessionWouldSkipAsOff) {
  struct Case {
    const char* text;
    bool enabled;
  };
  // An entry counts as on only when it has a [Desktop Entry] group and an Exec line, and neither
  // Hidden=true nor the autostart-enabled key set to false.
  for (const Case& c : {
           Case{"[Desktop Entry]\nExec=/x --hidden\n", true},
           Case{"[Desktop Entry]\nExec=/x\nHidden=true\n", false},
           Case{"[Desktop Entry]\nExec=/x\nHidden=false\n", true},
           Case{"[Desktop Entry]\nExec=/x\nX-GNOME-Autostart-enabled=false\n", false},
           Case{"[Desktop Entry]\nName=Murvane\n", false},
           Case{"[Other]\nExec=/x\n", false},
           Case{"", false},
       }) {
    EXPECT_EQ(autostart_entry_enabled(c.text), c.enabled) << c.text;
  }
}

}  // namespace
}  // namespace murvane
