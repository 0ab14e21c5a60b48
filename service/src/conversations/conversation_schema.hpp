#pragma once

#include <string_view>

namespace murvane::service::conversations {

// Direct and group conversations. A direct conversation carries its pair in
// `direct_key` ("<lower id>:<higher id>"), so a pair has at most one; a
// group has none and is run by `owner_id`. A direct conversation that gains
// a member becomes a group in place (same id, history kept) and gives up its
// key, so the pair may open a new direct conversation later. Messages live
// in the shared message table with `place_kind` 'conversation'.
inline constexpr std::string_view kConversationSchema =
    "CREATE TABLE conversations ("
    "  id TEXT PRIMARY KEY,"
    "  type TEXT NOT NULL CHECK (type IN ('direct', 'group')),"
    "  name TEXT,"
    "  owner_id TEXT REFERENCES users(id) ON DELETE SET NULL,"
    "  direct_key TEXT UNIQUE,"
    "  created_at TEXT NOT NULL,"
    "  updated_at TEXT NOT NULL,"
    "  last_message_at TEXT,"
    // Orders the list: raised to the highest value held at every message and
    // change, so that order never depends on equal time stamps.
    "  activity INTEGER NOT NULL DEFAULT 0"
    ");"
    "CREATE INDEX conversations_by_activity ON conversations(activity);"
    // Members in the order they joined (rowid).
    "CREATE TABLE conversation_members ("
    "  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,"
    "  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  joined_at TEXT NOT NULL,"
    "  PRIMARY KEY (conversation_id, user_id)"
    ");"
    "CREATE INDEX conversation_members_by_user ON conversation_members(user_id);"
    "CREATE TRIGGER conversations_drop_messages AFTER DELETE ON conversations BEGIN"
    "  DELETE FROM channel_messages WHERE place_kind = 'conversation' AND channel_id = OLD.id;"
    "END;";

}  // namespace murvane::service::conversations
