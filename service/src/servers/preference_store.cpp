/*
 * Writes and reads a member's own per-channel state and lists a server's bot commands, each
 * running statements on the caller's database. save_read_state records the read position with one
 * upsert. change_channel_preference makes sure a preference row exists, applies whichever of mute
 * and level the change carries, then reads the row back as JSON. commands_of only reads.
 */
#include "servers/preference_store.hpp"

namespace murvane::service::servers {

using json = nlohmann::json;

void save_read_state(db::Database& db, std::string_view channel_id, std::string_view user_id,
                     const std::optional<std::string>& last_read_message_id,
                     std::string_view read_at) {
  // The upsert is keyed on (channel_id, user_id), so saving again overwrites the position and time
  // instead of failing.
  auto upsert = db.prepare(
      "INSERT INTO channel_read_states (channel_id, user_id, last_read_message_id, "
      "last_read_at) VALUES (?, ?, ?, ?) ON CONFLICT (channel_id, user_id) DO UPDATE "
      "SET last_read_message_id = excluded.last_read_message_id, "
      "last_read_at = excluded.last_read_at");
  upsert.bind(1, channel_id).bind(2, user_id);
  // With no message id, NULL is stored as the read position.
  if (last_read_message_id) {
    upsert.bind(3, *last_read_message_id);
  } else {
    upsert.bind_null(3);
  }
  upsert.bind(4, read_at).run();
}

json change_channel_preference(db::Database& db, std::string_view channel_id,
                               std::string_view user_id, const ChannelPreferenceChange& change) {
  // Makes sure the row exists so the UPDATEs below have something to change. Columns it does not
  // name take the table's defaults, which the final read may return as the level.
  db.prepare(
        "INSERT INTO channel_notification_preferences (channel_id, user_id) VALUES (?, ?) "
        "ON CONFLICT (channel_id, user_id) DO NOTHING")
      .bind(1, channel_id)
      .bind(2, user_id)
      .run();
  // set_mute tells "leave the mute alone" apart from "clear it": set_mute with no muted_until
  // writes NULL and unmutes.
  if (change.set_mute) {
    auto update = db.prepare(
        "UPDATE channel_notification_preferences SET muted_until = ? "
        "WHERE channel_id = ? AND user_id = ?");
    if (change.muted_until) {
      update.bind(1, *change.muted_until);
    } else {
      update.bind_null(1);
    }
    update.bind(2, channel_id).bind(3, user_id).run();
  }
  // With no level given, the stored level is left as it is.
  if (change.level) {
    db.prepare(
          "UPDATE channel_notification_preferences SET level = ? "
          "WHERE channel_id = ? AND user_id = ?")
        .bind(1, *change.level)
        .bind(2, channel_id)
        .bind(3, user_id)
        .run();
  }
  auto read = db.prepare(
      "SELECT level, muted_until FROM channel_notification_preferences "
      "WHERE channel_id = ? AND user_id = ?");
  read.bind(1, channel_id).bind(2, user_id);
  // The step result is not checked because the insert above made sure the row exists.
  read.step();
  // A NULL muted_until is answered as JSON null rather than text.
  return {{"channelId", std::string(channel_id)},
          {"level", read.column_text(0)},
          {"mutedUntil", read.column_is_null(1) ? json(nullptr) : json(read.column_text(1))}};
}

json commands_of(db::Database& db, std::string_view server_id) {
  // Sorted by name, with id breaking ties between equal names so the order stays stable.
  auto stmt = db.prepare(
      "SELECT id, name, description, bot_display_name FROM server_commands "
      "WHERE server_id = ? ORDER BY name, id");
  stmt.bind(1, server_id);
  auto list = json::array();
  // With no commands the answer is an empty array.
  while (stmt.step()) {
    list.push_back({{"id", stmt.column_text(0)},
                    {"name", stmt.column_text(1)},
                    {"description", stmt.column_text(2)},
                    {"botDisplayName", stmt.column_text(3)}});
  }
  return list;
}

}  // namespace murvane::service::servers
