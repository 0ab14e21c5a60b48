/*
 * Time rules for moderation that need no database: timeout_end turns a requested duration or end
 * time into a time-out end, and timeout_active decides whether a stored end is still ahead.
 */
#include "servers/moderation_rules.hpp"

#include "servers/ids.hpp"

namespace murvane::service::servers {

std::optional<std::chrono::system_clock::time_point> timeout_end(
    const nlohmann::json* duration_minutes, std::optional<std::string_view> until_utc,
    std::chrono::system_clock::time_point now) {
  // kTimeoutMaxMinutes is 40320, so an untilUtc more than 28 days after now is refused.
  const auto longest = now + std::chrono::minutes(kTimeoutMaxMinutes);
  if (duration_minutes && !duration_minutes->is_null()) {
    if (!duration_minutes->is_number_integer()) return std::nullopt;
    const auto minutes = duration_minutes->get<std::int64_t>();
    // For example, 60 gives now plus an hour, while 0, 40321 or a value such as 1.5 give nothing.
    if (minutes < 1 || minutes > kTimeoutMaxMinutes) return std::nullopt;
    return now + std::chrono::minutes(minutes);
  }
  if (!until_utc) return std::nullopt;
  const auto until = parse_iso_time(*until_utc);
  if (!until || *until <= now || *until > longest) return std::nullopt;
  return until;
}

bool timeout_active(const std::optional<std::string>& timed_out_until,
                    std::chrono::system_clock::time_point now) {
  if (!timed_out_until) return false;
  // A stored end that does not parse counts as no time-out.
  const auto until = parse_iso_time(*timed_out_until);
  return until && *until > now;
}

}  // namespace murvane::service::servers
