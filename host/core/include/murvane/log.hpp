#pragma once

#include <string_view>

namespace murvane {

// Writes one line to stderr, prefixed with "[murvane] ", as a single write so
// lines from different threads never interleave.
void log_line(std::string_view text);

}  // namespace murvane
