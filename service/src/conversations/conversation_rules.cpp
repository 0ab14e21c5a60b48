/*
 * Enforces the rules that conversation routes check before changing anything. Each failed rule
 * throws http::ApiError with a status, an error code and sometimes metadata, so a caller goes on
 * only when the rule holds. The checks read users, server memberships and social relationships and
 * write nothing.
 */
#include "conversations/conversation_rules.hpp"

#include <unordered_set>

#include "http/api_error.hpp"
#include "social/relationship.hpp"

namespace murvane::service::conversations {

namespace {

namespace bhttp = http::bhttp;

[[noreturn]] void fail(bhttp::status status, std::string code, std::string message,
                       nlohmann::json metadata = nlohmann::json::object()) {
  throw http::ApiError(status, std::move(code), std::move(message), std::move(metadata));
}

// Platform-banned users count as absent.
bool user_exists(db::Database& db, std::string_view user_id) {
  auto stmt = db.prepare("SELECT 1 FROM users WHERE id = ? AND platform_banned_at IS NULL");
  stmt.bind(1, user_id);
  return stmt.step();
}

// Self-join on server_members: true when some server has both users as members.
bool share_a_server(db::Database& db, std::string_view a, std::string_view b) {
  auto stmt = db.prepare(
      "SELECT 1 FROM server_members x JOIN server_members y ON y.server_id = x.server_id "
      "WHERE x.user_id = ? AND y.user_id = ? LIMIT 1");
  stmt.bind(1, a).bind(2, b);
  return stmt.step();
}

}  // namespace

ConversationRow require_member(db::Database& db, std::string_view conversation_id,
                               std::string_view user_id) {
  auto conversation = find_conversation(db, conversation_id);
  // A missing conversation and a non-member get the same 404, so an outsider can't tell which case
  // applies.
  if (!conversation || !is_member(db, conversation_id, user_id)) {
    fail(bhttp::status::not_found, "voice.conversation_not_found",
         "The conversation could not be found.");
  }
  return std::move(*conversation);
}

void require_may_write_directly(db::Database& db, std::string_view user_id,
                                std::string_view other_id) {
  // The order of checks sets the answer: self 400, missing or banned 404, a block either way 403
  // `blocked`, then neither friends nor a shared server 403 `not_connected`.
  if (user_id == other_id) {
    fail(bhttp::status::bad_request, "messages.request_invalid",
         "A direct conversation needs another person.");
  }
  if (!user_exists(db, other_id)) {
    fail(bhttp::status::not_found, "messages.user_unavailable", "This user is not available.");
  }
  const auto relationship = social::relationship_between(db, user_id, other_id);
  if (relationship.viewer_blocks || relationship.blocked_by_other) {
    fail(bhttp::status::forbidden, "messages.direct_message_blocked",
         "You cannot send direct messages to this user.", {{"reason", "blocked"}});
  }
  if (!relationship.is_friend() && !share_a_server(db, user_id, other_id)) {
    fail(bhttp::status::forbidden, "messages.direct_message_blocked",
         "You cannot send direct messages to this user.", {{"reason", "not_connected"}});
  }
}

// Stops at the first person who fails and names them in userId metadata; an empty list passes.
void require_friends(db::Database& db, std::string_view user_id,
                     const std::vector<std::string>& people) {
  for (const auto& person : people) {
    if (!user_exists(db, person)) {
      fail(bhttp::status::not_found, "messages.user_unavailable", "This user is not available.",
           {{"userId", person}});
    }
    if (!social::relationship_between(db, user_id, person).is_friend()) {
      fail(bhttp::status::forbidden, "messages.direct_message_blocked",
           "Groups are open only to your friends.", {{"userId", person}});
    }
  }
}

void require_each_named_once(const std::vector<std::string>& people) {
  // The views point into the strings of people, which outlive the set. The first repeat fails, so
  // [B, C, B] fails on B.
  std::unordered_set<std::string_view> seen;
  for (const auto& person : people) {
    if (!seen.insert(person).second) {
      fail(bhttp::status::bad_request, "messages.request_invalid",
           "Each person may be named only once.", {{"userId", person}});
    }
  }
}

void require_may_add_members(const ConversationRow& conversation, std::string_view user_id) {
  // Any member may add to a direct conversation, which add_people then turns into a group; only
  // the owner may add to a group.
  if (!conversation.is_direct() && conversation.owner_id != user_id) {
    fail(bhttp::status::forbidden, "messages.operation_forbidden",
         "Only the group's owner can add members.");
  }
}

void require_may_rename(const ConversationRow& conversation, std::string_view user_id) {
  // Direct conversations are checked first, so their members get 400 rather than 403.
  if (conversation.is_direct()) {
    fail(bhttp::status::bad_request, "messages.request_invalid",
         "A direct conversation has no name.");
  }
  if (conversation.owner_id != user_id) {
    fail(bhttp::status::forbidden, "messages.operation_forbidden",
         "Only the group's owner can rename it.");
  }
}

}  // namespace murvane::service::conversations
