#pragma once

// Who may open, join, read and write which conversation. Each check names
// the status and error code it answers with; a refused action changes
// nothing. The rules in prose: service/docs/conversations.md.

#include <string>
#include <string_view>
#include <vector>

#include "conversations/conversation_store.hpp"
#include "db/database.hpp"

namespace murvane::service::conversations {

// Longest group name, in characters.
inline constexpr std::size_t kMaxNameChars = 64;
// Most members a group may have, its owner included.
inline constexpr std::size_t kMaxGroupMembers = 25;

// The conversation, when the user is one of its members; 404
// `voice.conversation_not_found` otherwise (so non-members learn nothing of
// it). Callers hold the connection.
ConversationRow require_member(db::Database& db, std::string_view conversation_id,
                               std::string_view user_id);

// Writing to `other_id` directly: 400 `messages.request_invalid` to oneself;
// 404 `messages.user_unavailable` for no such user; 403
// `messages.direct_message_blocked` when either blocked the other, or when
// they are neither friends nor members of one server.
void require_may_write_directly(db::Database& db, std::string_view user_id,
                                std::string_view other_id);

// Bringing people into a group: each must exist (404
// `messages.user_unavailable`) and be the user's friend (403
// `messages.direct_message_blocked`, metadata `userId`).
void require_friends(db::Database& db, std::string_view user_id,
                     const std::vector<std::string>& people);

// A list of people names each of them once: 400 `messages.request_invalid`
// (metadata `userId`, the first one named twice) otherwise.
void require_each_named_once(const std::vector<std::string>& people);

// Renaming and adding members to a group is its owner's: 403
// `messages.operation_forbidden`. Either member of a direct conversation may
// add people (which makes it a group); nobody renames a direct one (400
// `messages.request_invalid`).
void require_may_add_members(const ConversationRow& conversation, std::string_view user_id);
void require_may_rename(const ConversationRow& conversation, std::string_view user_id);

}  // namespace murvane::service::conversations
