/*
 * Writes one line to stderr with a "[murvane] " prefix and a trailing newline, then flushes stderr
 * straight away.
 */
#include "murvane/log.hpp"

#include <cstdio>
#include <string>

namespace murvane {

void log_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 11);
  line.append("[murvane] ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace murvane
