#pragma once

// A member's own settings of channels (read position, notification level,
// mute) and the server's bot commands. Callers hold the connection.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::servers {

void save_read_state(db::Database& db, std::string_view channel_id, std::string_view user_id,
                     const std::optional<std::string>& last_read_message_id,
                     std::string_view read_at);

// Changes the notification level or the mute end of a channel for the user
// (whichever is given) and answers {channelId, level, mutedUntil}.
struct ChannelPreferenceChange {
  std::optional<std::string> level;
  bool set_mute = false;
  std::optional<std::string> muted_until;
};
nlohmann::json change_channel_preference(db::Database& db, std::string_view channel_id,
                                         std::string_view user_id,
                                         const ChannelPreferenceChange& change);

// The server's bot commands by name.
nlohmann::json commands_of(db::Database& db, std::string_view server_id);

}  // namespace murvane::service::servers
