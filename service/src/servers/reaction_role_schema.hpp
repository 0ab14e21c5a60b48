#pragma once

// Reaction-role bindings: a reaction with `emoji_key` on the message grants
// the role. Bindings go with their message, channel or role.
namespace murvane::service::servers {

inline constexpr const char* kReactionRoleSchema =
    "CREATE TABLE server_reaction_roles ("
    "  id TEXT PRIMARY KEY,"
    "  server_id TEXT NOT NULL REFERENCES servers(id) ON DELETE CASCADE,"
    "  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,"
    "  message_id TEXT NOT NULL REFERENCES channel_messages(id) ON DELETE CASCADE,"
    "  emoji_key TEXT NOT NULL,"
    "  role_id TEXT NOT NULL REFERENCES server_roles(id) ON DELETE CASCADE,"
    "  creator_id TEXT NOT NULL,"
    "  created_at TEXT NOT NULL,"
    "  UNIQUE (message_id, emoji_key, role_id)"
    ");"
    "CREATE INDEX server_reaction_roles_by_server ON server_reaction_roles(server_id, created_at);";

}  // namespace murvane::service::servers
