/*
 * Tests parse_global_shortcut, which turns a "Modifier+Key" text into either a GlobalShortcut or a
 * string giving the reason it cannot be grabbed. A GlobalShortcut holds modifier flags and a key
 * symbol name.
 */
#include "murvane/global_shortcut.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

TEST(GlobalShortcut, ReadsTheShortcutsTheCaptureProduces) {
  struct Case {
    const char* text;
    bool control, alt, shift;
    const char* keysym;
  };
  for (const Case& c : {
           // CommandOrControl sets control, and single letters come out lower case. Some keys are
           // renamed: Space becomes space and PageDown becomes Next.
           Case{"Alt+Shift+V", false, true, true, "v"},
           Case{"CommandOrControl+Shift+F12", true, false, true, "F12"},
           Case{"F8", false, false, false, "F8"},
           Case{"Alt+Escape", false, true, false, "Escape"},
           Case{"CommandOrControl+Space", true, false, false, "space"},
           Case{"Shift+PageDown", false, false, true, "Next"},
           Case{"Alt+7", false, true, false, "7"},
           Case{"Up", false, false, false, "Up"},
       }) {
    const auto parsed = parse_global_shortcut(c.text);
    ASSERT_TRUE(std::holds_alternative<GlobalShortcut>(parsed)) << c.text;
    const auto& shortcut = std::get<GlobalShortcut>(parsed);
    EXPECT_EQ(shortcut.control, c.control) << c.text;
    EXPECT_EQ(shortcut.alt, c.alt) << c.text;
    EXPECT_EQ(shortcut.shift, c.shift) << c.text;
    EXPECT_EQ(shortcut.keysym_name, c.keysym) << c.text;
  }
}

TEST(GlobalShortcut, GivesTheReasonForTextsItCannotGrab) {
  struct Case {
    const char* text;
    const char* reason;
  };
  for (const Case& c : {
           // Only a fragment of each reason is matched, so the wording around it may change. An
           // empty text, modifiers alone, two keys, an unknown key such as F25, a trailing plus
           // and a non-ASCII key each fail.
           Case{"", "empty"},
           Case{"Alt+Shift", "no key besides"},
           Case{"Alt+V+W", "more than one key"},
           Case{"Alt+F25", "cannot be a global shortcut"},
           Case{"Alt+", "cannot be a global shortcut"},
           Case{"Ctrl+ü", "cannot be a global shortcut"},
       }) {
    const auto parsed = parse_global_shortcut(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos)
        << c.text << ": " << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace murvane
