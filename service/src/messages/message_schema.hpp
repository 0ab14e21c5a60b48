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

// What users do to messages: reactions, pins, edit history, reports and
// forwarded copies. Rows are keyed by message id alone, so that every kind
// of message (channel messages now, conversation messages later) shares
// them; `place_id` is the channel (or conversation) a pin or report belongs
// to. Rows of a channel message go with it; reports outlive their message
// and keep the text they were about.
inline constexpr std::string_view kMessageActionSchema =
    "CREATE TABLE message_reactions ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  message_id TEXT NOT NULL,"
    "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  kind TEXT NOT NULL,"
    "  emoji_key TEXT NOT NULL,"
    "  created_at TEXT NOT NULL,"
    "  UNIQUE (message_id, kind, emoji_key, user_id)"
    ");"
    "CREATE INDEX message_reactions_by_user ON message_reactions(user_id);"
    "CREATE TABLE message_pins ("
    "  message_id TEXT PRIMARY KEY,"
    "  place_id TEXT NOT NULL,"
    "  pinned_by TEXT,"
    "  pinned_at TEXT NOT NULL"
    ");"
    "CREATE INDEX message_pins_by_place ON message_pins(place_id, pinned_at);"
    "CREATE TABLE message_revisions ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  id TEXT NOT NULL UNIQUE,"
    "  message_id TEXT NOT NULL,"
    "  content TEXT NOT NULL,"
    "  captured_at TEXT NOT NULL"
    ");"
    "CREATE INDEX message_revisions_by_message ON message_revisions(message_id, seq);"
    "CREATE TABLE message_reports ("
    "  id TEXT PRIMARY KEY,"
    "  message_id TEXT NOT NULL,"
    "  place_id TEXT NOT NULL,"
    "  reporter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  author_id TEXT NOT NULL,"
    "  content TEXT NOT NULL,"
    "  reason TEXT,"
    "  created_at TEXT NOT NULL,"
    "  UNIQUE (message_id, reporter_id)"
    ");"
    "CREATE INDEX message_reports_by_place ON message_reports(place_id, created_at);"
    "CREATE TABLE message_forwards ("
    "  message_id TEXT PRIMARY KEY,"
    "  source_message_id TEXT NOT NULL,"
    "  source_place_name TEXT NOT NULL,"
    "  source_author_name TEXT NOT NULL"
    ");"
    "CREATE TRIGGER channel_messages_drop_actions AFTER DELETE ON channel_messages BEGIN"
    "  DELETE FROM message_reactions WHERE message_id = OLD.id;"
    "  DELETE FROM message_pins WHERE message_id = OLD.id;"
    "  DELETE FROM message_revisions WHERE message_id = OLD.id;"
    "  DELETE FROM message_forwards WHERE message_id = OLD.id;"
    "END;";

// Polls ride on messages (one poll per message, keyed like the actions
// above); a vote is one user's choice of one option.
inline constexpr std::string_view kPollSchema =
    "CREATE TABLE message_polls ("
    "  message_id TEXT PRIMARY KEY,"
    "  question TEXT NOT NULL,"
    "  multiple_choice INTEGER NOT NULL,"
    "  closes_at TEXT,"
    "  created_at TEXT NOT NULL"
    ");"
    "CREATE TABLE message_poll_options ("
    "  id TEXT PRIMARY KEY,"
    "  message_id TEXT NOT NULL REFERENCES message_polls(message_id) ON DELETE CASCADE,"
    "  position INTEGER NOT NULL,"
    "  label TEXT NOT NULL"
    ");"
    "CREATE INDEX message_poll_options_by_poll ON message_poll_options(message_id, position);"
    "CREATE TABLE message_poll_votes ("
    "  option_id TEXT NOT NULL REFERENCES message_poll_options(id) ON DELETE CASCADE,"
    "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  message_id TEXT NOT NULL,"
    "  voted_at TEXT NOT NULL,"
    "  PRIMARY KEY (option_id, user_id)"
    ");"
    "CREATE INDEX message_poll_votes_by_poll ON message_poll_votes(message_id, user_id);"
    "CREATE TRIGGER channel_messages_drop_poll AFTER DELETE ON channel_messages BEGIN"
    "  DELETE FROM message_polls WHERE message_id = OLD.id;"
    "END;";

// Full-text index of channel message texts (FTS5 over the table itself, by
// `seq`), kept in step by triggers: sends add, edits replace, tombstones
// (whose text is emptied) leave nothing to find.
inline constexpr std::string_view kSearchSchema =
    "CREATE VIRTUAL TABLE channel_message_search USING fts5("
    "  content, content='channel_messages', content_rowid='seq',"
    "  tokenize='unicode61 remove_diacritics 2'"
    ");"
    "INSERT INTO channel_message_search(rowid, content) "
    "  SELECT seq, content FROM channel_messages WHERE deleted_at IS NULL;"
    "CREATE TRIGGER channel_message_search_insert AFTER INSERT ON channel_messages BEGIN"
    "  INSERT INTO channel_message_search(rowid, content) VALUES (NEW.seq, NEW.content);"
    "END;"
    "CREATE TRIGGER channel_message_search_delete AFTER DELETE ON channel_messages BEGIN"
    "  INSERT INTO channel_message_search(channel_message_search, rowid, content)"
    "    VALUES ('delete', OLD.seq, OLD.content);"
    "END;"
    "CREATE TRIGGER channel_message_search_update AFTER UPDATE OF content ON channel_messages "
    "BEGIN"
    "  INSERT INTO channel_message_search(channel_message_search, rowid, content)"
    "    VALUES ('delete', OLD.seq, OLD.content);"
    "  INSERT INTO channel_message_search(rowid, content) VALUES (NEW.seq, NEW.content);"
    "END;";

// Conversation messages share the message table with channel messages:
// `place_kind` names what `channel_id` holds (a channel or a conversation),
// so one store pages, reacts to and reports both. SQLite cannot drop the
// column's reference to `channels`, so the table is rebuilt (its files with
// it, since they refer to it) keeping every `seq`, which the search index
// is keyed by. Deleting a channel now removes its messages by trigger, and
// only channel messages enter the channel search index.
inline constexpr std::string_view kMessagePlaceSchema =
    "CREATE TABLE channel_messages_placed ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  id TEXT NOT NULL UNIQUE,"
    "  place_kind TEXT NOT NULL DEFAULT 'channel' "
    "    CHECK (place_kind IN ('channel', 'conversation')),"
    "  channel_id TEXT NOT NULL,"
    "  author_id TEXT NOT NULL,"
    "  bot_name TEXT,"
    "  content TEXT NOT NULL,"
    "  reply_to_id TEXT,"
    "  link_preview TEXT,"
    "  created_at TEXT NOT NULL,"
    "  edited_at TEXT,"
    "  deleted_at TEXT"
    ");"
    "INSERT INTO channel_messages_placed (seq, id, place_kind, channel_id, author_id, bot_name, "
    "  content, reply_to_id, link_preview, created_at, edited_at, deleted_at) "
    "  SELECT seq, id, 'channel', channel_id, author_id, bot_name, content, reply_to_id, "
    "  link_preview, created_at, edited_at, deleted_at FROM channel_messages;"
    "CREATE TABLE message_attachments_placed ("
    "  id TEXT PRIMARY KEY,"
    "  message_id TEXT NOT NULL REFERENCES channel_messages_placed(id) ON DELETE CASCADE,"
    "  position INTEGER NOT NULL,"
    "  object_key TEXT NOT NULL UNIQUE,"
    "  file_name TEXT NOT NULL,"
    "  content_type TEXT NOT NULL,"
    "  size_bytes INTEGER NOT NULL"
    ");"
    "INSERT INTO message_attachments_placed "
    "  SELECT id, message_id, position, object_key, file_name, content_type, size_bytes "
    "  FROM message_attachments;"
    "DROP TABLE message_attachments;"
    "DROP TABLE channel_messages;"
    "ALTER TABLE channel_messages_placed RENAME TO channel_messages;"
    "ALTER TABLE message_attachments_placed RENAME TO message_attachments;"
    "CREATE INDEX channel_messages_by_channel ON channel_messages(channel_id, seq);"
    "CREATE INDEX channel_messages_by_author ON channel_messages(channel_id, author_id, seq);"
    "CREATE INDEX message_attachments_by_message ON message_attachments(message_id, position);"
    "CREATE TRIGGER channels_drop_messages AFTER DELETE ON channels BEGIN"
    "  DELETE FROM channel_messages WHERE place_kind = 'channel' AND channel_id = OLD.id;"
    "END;"
    "CREATE TRIGGER channel_messages_drop_actions AFTER DELETE ON channel_messages BEGIN"
    "  DELETE FROM message_reactions WHERE message_id = OLD.id;"
    "  DELETE FROM message_pins WHERE message_id = OLD.id;"
    "  DELETE FROM message_revisions WHERE message_id = OLD.id;"
    "  DELETE FROM message_forwards WHERE message_id = OLD.id;"
    "END;"
    "CREATE TRIGGER channel_messages_drop_poll AFTER DELETE ON channel_messages BEGIN"
    "  DELETE FROM message_polls WHERE message_id = OLD.id;"
    "END;"
    "CREATE TRIGGER channel_message_search_insert AFTER INSERT ON channel_messages "
    "WHEN NEW.place_kind = 'channel' BEGIN"
    "  INSERT INTO channel_message_search(rowid, content) VALUES (NEW.seq, NEW.content);"
    "END;"
    "CREATE TRIGGER channel_message_search_delete AFTER DELETE ON channel_messages "
    "WHEN OLD.place_kind = 'channel' BEGIN"
    "  INSERT INTO channel_message_search(channel_message_search, rowid, content)"
    "    VALUES ('delete', OLD.seq, OLD.content);"
    "END;"
    "CREATE TRIGGER channel_message_search_update AFTER UPDATE OF content ON channel_messages "
    "WHEN NEW.place_kind = 'channel' BEGIN"
    "  INSERT INTO channel_message_search(channel_message_search, rowid, content)"
    "    VALUES ('delete', OLD.seq, OLD.content);"
    "  INSERT INTO channel_message_search(rowid, content) VALUES (NEW.seq, NEW.content);"
    "END;";

}  // namespace murvane::service::messages
