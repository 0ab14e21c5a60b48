#pragma once

#include <string_view>

namespace murvane::service::social {

// Friendships and blocks. A pair of users has at most one friendship row
// (`user_low` < `user_high` is the pair's key): a request from `requester_id`
// to `addressee_id` that is `pending`, `accepted` (friends since
// `responded_at`) or `rejected` (the requester may ask again). Blocks are
// one-way; each direction is its own row.
inline constexpr std::string_view kSocialSchema =
    "CREATE TABLE friendships ("
    "  id TEXT PRIMARY KEY,"
    "  requester_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  addressee_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  user_low TEXT NOT NULL,"
    "  user_high TEXT NOT NULL,"
    "  status TEXT NOT NULL CHECK (status IN ('pending', 'accepted', 'rejected')),"
    "  created_at TEXT NOT NULL,"
    "  responded_at TEXT,"
    "  UNIQUE (user_low, user_high)"
    ");"
    "CREATE INDEX friendships_by_requester ON friendships(requester_id, status);"
    "CREATE INDEX friendships_by_addressee ON friendships(addressee_id, status);"
    "CREATE TABLE user_blocks ("
    "  blocker_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  blocked_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  created_at TEXT NOT NULL,"
    "  PRIMARY KEY (blocker_id, blocked_id)"
    ");"
    "CREATE INDEX user_blocks_by_blocked ON user_blocks(blocked_id);";

// Private notes: what `author_id` keeps about `target_id`, read only by the
// author. A note left empty is deleted rather than stored.
inline constexpr std::string_view kNoteSchema =
    "CREATE TABLE user_notes ("
    "  author_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  target_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    "  content TEXT NOT NULL,"
    "  updated_at TEXT NOT NULL,"
    "  PRIMARY KEY (author_id, target_id)"
    ");";

}  // namespace murvane::service::social
