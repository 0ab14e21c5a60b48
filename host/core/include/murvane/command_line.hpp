#pragma once

#include <span>
#include <string>
#include <vector>

namespace murvane {

// What the host makes of its process arguments (without the program name).
struct CommandLine {
  // `--hidden` was given (anywhere; repeating it changes nothing): a start at
  // login, which leaves only the tray icon.
  bool start_hidden = false;
  // `murvane:` links the application was opened with, in order.
  std::vector<std::string> deep_links;
  // One log line for every argument that is ignored.
  std::vector<std::string> ignored;
};

CommandLine parse_command_line(std::span<const std::string> arguments);

}  // namespace murvane
