/*
 * Sorts the process arguments into the hidden-start flag, the murvane: deep links, and messages
 * for ignored arguments. Scanning stops at --webEngineArgs.
 */
#include "murvane/command_line.hpp"

#include <algorithm>
#include <string_view>

namespace murvane {
namespace {

// Only the characters of `text` are folded to lower case, and only in ASCII, so `prefix` must
// already be lower case: "MURVANE:x" matches "murvane:".
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
         });
}

// A URL-looking argument: an ASCII letter followed by scheme characters and a
// colon. These are left alone rather than reported as options.
bool looks_like_url(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(text.front())) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
  CommandLine result;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--hidden") {
      result.start_hidden = true;
    } else if (argument == "--webEngineArgs") {
      // Everything after this marker belongs to the web engine.
      break;
    } else if (starts_with_ignoring_case(argument, "murvane:")) {
      result.deep_links.push_back(argument);
    } else if (looks_like_url(argument)) {
      result.ignored.push_back("link argument ignored (not a murvane: link): " + argument);
    } else if (!argument.empty() && argument.front() == '-') {
      result.ignored.push_back("unknown option ignored: " + argument);
    } else {
      result.ignored.push_back("unexpected argument ignored: " + argument);
    }
  }
  return result;
}

}  // namespace murvane
