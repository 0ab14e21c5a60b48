/*
 * Writes and reads XDG desktop entry files for launching the application at login. The writer
 * builds the Exec line with desktop_entry_exec_argument and adds --hidden. The reader decides
 * whether an existing entry is still active.
 */
#include "murvane/autostart_entry.hpp"

#include <algorithm>
#include <cctype>

#include "murvane/single_instance.hpp"

namespace murvane {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string autostart_entry_text(std::string_view product_name, std::string_view executable) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  text.append(product_name);
  text.append("\nExec=");
  text.append(desktop_entry_exec_argument(executable));
  // parse_command_line turns --hidden into start_hidden, so a launch from this entry starts
  // hidden.
  text.append(" --hidden\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  return text;
}

// Only keys in the [Desktop Entry] group count; lines in any other group are skipped. Hidden=true
// or X-GNOME-Autostart-enabled=false turns the entry off as soon as it is seen, wherever it
// stands, and values are compared without case. Otherwise the entry counts as enabled only when a
// non-empty Exec was found, so empty text gives false.
bool autostart_entry_enabled(std::string_view entry_text) {
  bool in_main_group = false;
  bool has_exec = false;
  while (!entry_text.empty()) {
    const auto end = entry_text.find('\n');
    std::string_view line = trim(entry_text.substr(0, end));
    // Without a newline the rest of the text is used up, which ends the loop.
    entry_text.remove_prefix(end == std::string_view::npos ? entry_text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == "Hidden" && equals_ignoring_case(value, "true")) return false;
    if (key == "X-GNOME-Autostart-enabled" && equals_ignoring_case(value, "false")) return false;
    if (key == "Exec" && !value.empty()) has_exec = true;
  }
  return has_exec;
}

}  // namespace murvane
