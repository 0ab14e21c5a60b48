#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace murvane {

// The process start time field (clock ticks after boot) of /proc/<pid>/stat.
std::optional<std::uint64_t> parse_stat_start_ticks(std::string_view stat);

// Milliseconds since this process was started by the kernel, so start-up
// figures include loading the executable and its libraries. Null where /proc
// is not available.
std::optional<double> process_age_ms();

}  // namespace murvane
