/*
 * Parses accelerator text such as "CmdOrCtrl+Shift+K" into modifier flags and an X keysym name.
 * Modifier aliases are compared without case. Exactly one key other than a modifier is required,
 * and errors come back as the string alternative of the variant.
 */
#include "murvane/global_shortcut.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace murvane {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Letters become lower case ("K" gives "k") and digits stay as they are. "f1" to "f24" give "F1"
// to "F24", and the named keys map to their keysym names. Anything else gives nullopt.
std::optional<std::string> keysym_for(std::string_view key) {
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) return lower(key);
  if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0]))) return std::string(key);
  const std::string name = lower(key);
  // Only two or three characters starting with f reach this branch; a lone "f" was already taken
  // as a letter. "F0", "F25" and "Fx" give nullopt.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      number = number * 10 + (name[i] - '0');
    }
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    return std::nullopt;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kNamed = {{
      {"space", "space"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"escape", "Escape"},
      {"enter", "Return"},
      {"tab", "Tab"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Prior"},
      {"pagedown", "Next"},
  }};
  for (const auto& [client_name, keysym] : kNamed) {
    if (name == client_name) return std::string(keysym);
  }
  return std::nullopt;
}

}  // namespace

// "Ctrl+Shift+F5" sets control and shift with keysym F5. "Ctrl" alone has no key, "A+B" has two
// keys, and a repeated modifier such as "Ctrl+Control+K" is accepted.
std::variant<GlobalShortcut, std::string> parse_global_shortcut(std::string_view text) {
  GlobalShortcut shortcut;
  std::optional<std::string> primary;
  if (text.empty()) return std::string("the shortcut is empty");
  while (true) {
    const auto plus = text.find('+');
    // A trailing "+" after a modifier means the plus key itself, which no
    // capture produces; it is refused like any unknown key.
    std::string_view part = text.substr(0, plus);
    const std::string name = lower(part);
    if (name == "commandorcontrol" || name == "cmdorctrl" || name == "control" || name == "ctrl") {
      shortcut.control = true;
    } else if (name == "alt" || name == "option") {
      shortcut.alt = true;
    } else if (name == "shift") {
      shortcut.shift = true;
    } else if (name == "super" || name == "meta" || name == "command" || name == "cmd") {
      shortcut.super = true;
    } else {
      // By now `text` has lost the parts before this one, so the message quotes the rest of the
      // input from the earlier key onward.
      if (primary) return "more than one key in '" + std::string(text) + "'";
      primary = keysym_for(part);
      if (!primary) return "the key '" + std::string(part) + "' cannot be a global shortcut";
    }
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  if (!primary) return std::string("the shortcut has no key besides its modifiers");
  shortcut.keysym_name = *primary;
  return shortcut;
}

}  // namespace murvane
