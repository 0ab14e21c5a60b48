/*
 * Works out how long the current process has run. Its start time, in clock ticks since boot, is
 * read from field 22 of /proc/self/stat and subtracted from CLOCK_BOOTTIME.
 */
#include "murvane/process_clock.hpp"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace murvane {

std::optional<std::uint64_t> parse_stat_start_ticks(std::string_view stat) {
  // The command name (field 2) is in parentheses and may itself contain
  // spaces and parentheses, so fields are counted from the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t pos = close + 1;
  // Field 3 starts after ") "; the start time is field 22.
  for (int field = 3; field <= 22; ++field) {
    while (pos < stat.size() && stat[pos] == ' ') ++pos;
    const std::size_t end = std::min(stat.find(' ', pos), stat.size());
    // Text that ends before field 22, or an empty last field, gives nullopt.
    if (pos >= end) return std::nullopt;
    if (field == 22) {
      std::uint64_t ticks = 0;
      const auto [ptr, ec] = std::from_chars(stat.data() + pos, stat.data() + end, ticks);
      // The whole field must be digits.
      if (ec != std::errc{} || ptr != stat.data() + end) return std::nullopt;
      return ticks;
    }
    pos = end;
  }
  return std::nullopt;
}

std::optional<double> process_age_ms() {
  std::ifstream file("/proc/self/stat");
  if (!file) return std::nullopt;
  std::stringstream buffer;
  buffer << file.rdbuf();
  const auto ticks = parse_stat_start_ticks(buffer.str());
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (!ticks || ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
    return std::nullopt;
  const double now_ms =
      static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  // E.g. 12345 ticks at 100 ticks per second is a start 123450 ms after boot.
  const double start_ms =
      static_cast<double>(*ticks) * 1000.0 / static_cast<double>(ticks_per_second);
  // The result is clamped at zero when tick rounding puts the start after now.
  return now_ms > start_ms ? now_ms - start_ms : 0.0;
}

}  // namespace murvane
