#include "murvane/startup_breakdown.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace murvane {
namespace {

std::optional<double> number_at(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<StartupStage>> startup_breakdown(std::string_view page_timings,
                                                           double process_start_ms) {
  const auto timings = nlohmann::json::parse(page_timings, nullptr, /*allow_exceptions=*/false);
  if (!timings.is_object()) return std::nullopt;
  const auto origin = number_at(timings, "timeOrigin");
  if (!origin) return std::nullopt;

  // Each point is measured from the process start; a stage is the stretch
  // between its point and the one before.
  struct Point {
    const char* stage;
    const char* key;
  };
  static constexpr Point kPoints[] = {
      {"document", "documentEnd"}, {"assets", "assetsEnd"},   {"script", "entry"},
      {"render", "rendered"},      {"hydration", "restored"}, {"first frame", "first-frame"},
  };
  std::vector<StartupStage> stages;
  double previous = *origin - process_start_ms;
  if (previous < 0) return std::nullopt;
  stages.push_back({"qt and profile", previous});
  for (const auto& point : kPoints) {
    const auto at = number_at(timings, point.key);
    if (!at) return std::nullopt;
    // Files that arrived before the document finished (or a clock step) must
    // not make a stage negative.
    const double since_start = std::max(*origin - process_start_ms + *at, previous);
    stages.push_back({point.stage, since_start - previous});
    previous = since_start;
  }
  return stages;
}

std::string format_startup_breakdown(const std::vector<StartupStage>& stages) {
  std::string line;
  double total = 0;
  for (const auto& stage : stages) {
    line += stage.name + ' ' + std::to_string(std::lround(stage.ms)) + " ms, ";
    total += stage.ms;
  }
  return line + "total " + std::to_string(std::lround(total)) + " ms";
}

}  // namespace murvane
