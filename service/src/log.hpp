#pragma once

#include <string_view>

namespace murvane::service {

// One line per call to stderr, prefixed with a UTC time stamp. Lines from
// several threads never interleave. Callers must not pass secrets: tokens,
// passwords and Authorization headers are never logged.
void log_line(std::string_view text);

}  // namespace murvane::service
