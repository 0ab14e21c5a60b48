#pragma once

#include <string_view>

namespace murvane::service::messages {

// Channel messages and their files. `seq` orders a channel's history (ids are
// random); a deleted message stays as a tombstone (`deleted_at`) with its text
// and files removed. Bot answers carry the bot's name in `bot_name` and a
// stable id of the bot in `author_id`, which is then no user.
inline constexpr std::string_view kMessageSchema =
    "CREATE TABLE channel_messages ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  id TEXT NOT NULL UNIQUE,"
    "  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,"
    "  author_id TEXT NOT NULL,"
    "  bot_name TEXT,"
    "  content TEXT NOT NULL,"
    "  reply_to_id TEXT,"
    "  link_preview TEXT,"
    "  created_at TEXT NOT NULL,"
    "  edited_at TEXT,"
    "  deleted_at TEXT"
    ");"
    "CREATE INDEX channel_messages_by_channel ON channel_messages(channel_id, seq);"
    "CREATE INDEX channel_messages_by_author ON channel_messages(channel_id, author_id, seq);"
    // An uploaded object belongs to at most one message.
    "CREATE TABLE message_attachments ("
    "  id TEXT PRIMARY KEY,"
    "  message_id TEXT NOT NULL REFERENCES channel_messages(id) ON DELETE CASCADE,"
    "  position INTEGER NOT NULL,"
    "  object_key TEXT NOT NULL UNIQUE,"
    "  file_name TEXT NOT NULL,"
    "  content_type TEXT NOT NULL,"
    "  size_bytes INTEGER NOT NULL"
    ");"
    "CREATE INDEX message_attachments_by_message ON message_attachments(message_id, position);";

// The notification centre of every user. The place columns are plain ids
// (a notification outlives the message or channel it points at); other
// features (friends, conversations) add rows of their own types.
inline constexpr std::string_view kNotificationSchema =
    "CREATE TABLE notifications ("
    "  id TEXT PRIMARY KEY,"
    "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  type TEXT NOT NULL,"
    "  actor_id TEXT,"
    "  server_id TEXT,"
    "  channel_id TEXT,"
    "  message_id TEXT,"
    "  conversation_id TEXT,"
    "  conversation_message_id TEXT,"
    "  friendship_id TEXT,"
    "  title TEXT,"
    "  body TEXT,"
    "  created_at TEXT NOT NULL,"
    "  read_at TEXT"
    ");"
    "CREATE INDEX notifications_by_user ON notifications(user_id, created_at);"
    "CREATE INDEX notifications_by_message ON notifications(message_id);";

// How loudly a channel speaks to one member: the level (`Default`,
// `AllMessages`, `MentionsOnly`, `Nothing`) and a mute that lasts until a time.
inline constexpr std::string_view kChannelPreferenceSchema =
    "CREATE TABLE channel_notification_preferences ("
    "  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,"
    "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  level TEXT NOT NULL DEFAULT 'Default',"
    "  muted_until TEXT,"
    "  PRIMARY KEY (channel_id, user_id)"
    ");";

}  // namespace murvane::service::messages
