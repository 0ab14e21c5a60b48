#pragma once

// Statements of moderation: server mute, time-outs, bans and the moderation
// log. Callers hold the connection and have checked rights and rank.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::servers {

// The action types of the moderation log.
namespace LogKind {
inline constexpr std::string_view kTimeout = "timeout";
inline constexpr std::string_view kTimeoutCleared = "timeout_cleared";
inline constexpr std::string_view kBan = "ban";
inline constexpr std::string_view kBanLifted = "ban_lifted";
inline constexpr std::string_view kKick = "kick";
inline constexpr std::string_view kMute = "mute";
inline constexpr std::string_view kUnmute = "unmute";
}  // namespace LogKind

void set_member_muted(db::Database& db, std::string_view server_id, std::string_view user_id,
                      bool muted);
// Sets the end of the member's time-out, or clears it with nothing.
void set_member_timeout(db::Database& db, std::string_view server_id, std::string_view user_id,
                        std::optional<std::string_view> until);

// Bans the user, or updates the reason and actor of the active ban.
void record_ban(db::Database& db, std::string_view server_id, std::string_view user_id,
                std::string_view actor_id, std::optional<std::string_view> reason);
// Lifts the active ban; false when there is none.
bool lift_ban(db::Database& db, std::string_view server_id, std::string_view user_id);

struct BanRow {
  std::string id;
  std::string user_id;
  std::string username;
  std::string display_name;
  std::optional<std::string> reason;
  bool is_active = false;
  std::optional<std::string> lifted_at;
  std::string created_at;
  std::optional<std::string> actor_display_name;
};
// Active and lifted bans, newest first.
std::vector<BanRow> bans_of(db::Database& db, std::string_view server_id);
nlohmann::json ban_json(const BanRow& ban);

struct LogEntryRow {
  std::string id;
  std::string action_type;
  std::optional<std::string> actor_display_name;
  std::optional<std::string> target_display_name;
  std::optional<std::string> reason;
  std::string created_at;
};
// The latest 500 entries, newest first.
std::vector<LogEntryRow> moderation_log_of(db::Database& db, std::string_view server_id);
nlohmann::json log_entry_json(const LogEntryRow& entry);

}  // namespace murvane::service::servers
