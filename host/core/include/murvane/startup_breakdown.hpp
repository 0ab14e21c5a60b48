#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane {

/** One stretch of the start-up, from the end of the one before. */
struct StartupStage {
  std::string name;
  double ms;
};

/**
 * Splits the time from process start to the client's first frame into
 * stages, from the page's own timings: a JSON object with `timeOrigin`
 * (the page's time origin, milliseconds since the epoch), `documentEnd` and
 * `assetsEnd` (when the document and the files it loads before the script
 * runs arrived) and the client's marks `entry`, `rendered`, `restored` and
 * `first-frame` (milliseconds from the time origin). `process_start_ms` is
 * the process's start in milliseconds since the epoch. Nothing when the
 * timings are incomplete or not in order.
 */
std::optional<std::vector<StartupStage>> startup_breakdown(std::string_view page_timings,
                                                           double process_start_ms);

/** "qt and profile 210 ms, document 4 ms, …, total 512 ms". */
std::string format_startup_breakdown(const std::vector<StartupStage>& stages);

}  // namespace murvane
