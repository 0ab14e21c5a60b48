#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace murvane {

// A global shortcut as the client names it: modifiers `CommandOrControl`,
// `Alt`, `Shift` (also `Control`, `Ctrl`, `Command`, `Super`) and one primary
// key, joined by `+`.
struct GlobalShortcut {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  // The X11 keysym name of the primary key ("v", "F8", "space", "Prior").
  std::string keysym_name;
};

// The shortcut, or the reason it cannot be grabbed.
std::variant<GlobalShortcut, std::string> parse_global_shortcut(std::string_view text);

}  // namespace murvane
