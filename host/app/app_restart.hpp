#pragma once

#include <optional>
#include <string>

namespace murvane {

// Asks for the process to start `executable` in its place once the event
// loop has ended and everything (the single-instance claim, the web engine)
// has been released; main() does the replacing.
void request_restart(std::string executable);

// The executable asked for, if any.
std::optional<std::string> requested_restart();

// Replaces the process image with the requested executable and the same
// arguments. Returns only when that fails.
void restart_now(const std::string& executable, char** argv);

}  // namespace murvane
