#pragma once

// Rules of moderation requests that do not need the database, kept apart so
// they can be checked case by case.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace murvane::service::servers {

// Longest time-out: 28 days.
inline constexpr std::int64_t kTimeoutMaxMinutes = 28 * 24 * 60;

// When a time-out asked for at `now` ends: `duration_minutes` (a whole number
// from 1 to the longest) wins over `until_utc` (an ISO time after `now` and no
// further ahead than the longest). Nothing when neither gives a valid end.
std::optional<std::chrono::system_clock::time_point> timeout_end(
    const nlohmann::json* duration_minutes, std::optional<std::string_view> until_utc,
    std::chrono::system_clock::time_point now);

// True while a member's time-out (`timed_out_until`, ISO time or none) lasts
// at `now`, by the service's clock: sends, reactions and speaking are refused.
bool timeout_active(const std::optional<std::string>& timed_out_until,
                    std::chrono::system_clock::time_point now);

}  // namespace murvane::service::servers
