/*
 * Stores conversation messages inside the caller's transaction and publishes their events after it
 * commits. store_message checks membership and, for a direct conversation, the rule of writing
 * directly; it then takes the send budget, inserts the message, raises the conversation in the
 * list and drafts one notification per member who is neither the sender nor blocks the sender. It
 * returns a StoredMessage that announce_message later turns into events. store_message leaves
 * `conversation_created` false. open_direct_in either finds the pair's direct conversation or
 * creates one.
 */
#include "conversations/conversation_send.hpp"

#include "conversations/conversation_rules.hpp"
#include "conversations/conversation_store.hpp"
#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "messages/message_store.hpp"
#include "rest/ids.hpp"

namespace murvane::service::conversations {

namespace {

constexpr std::string_view kMessageReceived = "conversation_message_received";
// Length of the message excerpt a notification carries.
constexpr std::size_t kExcerptChars = 160;

// True when `blocker_id` blocked `blocked_id`; one direction only, so the caller picks who blocks
// whom.
bool blocks(db::Database& db, std::string_view blocker_id, std::string_view blocked_id) {
  auto stmt = db.prepare("SELECT 1 FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?");
  stmt.bind(1, blocker_id).bind(2, blocked_id);
  return stmt.step();
}

}  // namespace

DirectConversation open_direct_in(ConversationServices& s, db::Database& db,
                                  std::string_view user_id, std::string_view other_id) {
  // The rule is checked before the lookup, so even an existing conversation is refused once either
  // user blocked the other.
  require_may_write_directly(db, user_id, other_id);
  // Reusing an existing conversation spends no budget; only a new one does.
  if (const auto held = find_direct(db, user_id, other_id)) return {held->id, false};
  messages::take_action_budget(s.messages, user_id);
  return {
      insert_conversation(db, kDirect, std::nullopt, {std::string(user_id), std::string(other_id)}),
      true};
}

StoredMessage store_message(ConversationServices& s, db::Database& db, const std::string& user_id,
                            const std::string& conversation_id, const std::string& content,
                            const std::optional<nlohmann::json>& link_preview) {
  StoredMessage stored;
  stored.conversation_id = conversation_id;
  const auto conversation = require_member(db, conversation_id, user_id);
  stored.members = member_ids(db, conversation_id);
  // Rechecked on every send to a direct conversation, so a block or lost friendship after it was
  // opened stops later messages; groups skip this.
  if (conversation.is_direct()) {
    for (const auto& other : stored.members) {
      if (other != user_id) require_may_write_directly(db, user_id, other);
    }
  }
  messages::NewMessage message;
  message.channel_id = conversation_id;
  message.place_kind = messages::PlaceKind::conversation;
  message.author_id = user_id;
  message.content = content;
  message.link_preview = link_preview;
  // The same time stamp goes to `touch`, so `last_message_at` equals the message's `created_at`.
  message.created_at = rest::now_iso();
  // Taken after every check, so a refused send does not spend budget.
  messages::take_send_budget(s.messages, user_id);
  stored.message_id = messages::insert_message(db, message);
  touch(db, conversation_id, message.created_at, true);
  // Computed once for all drafts; an empty excerpt leaves `body` unset.
  const auto text = messages::excerpt(content, kExcerptChars);
  for (const auto& member : stored.members) {
    // A member who blocked the sender still receives the message in a group,
    // but is not disturbed by it.
    if (member == user_id || blocks(db, member, user_id)) continue;
    messages::NotificationDraft draft;
    draft.user_id = member;
    draft.type = std::string(kMessageReceived);
    draft.actor_id = user_id;
    draft.conversation_id = conversation_id;
    draft.conversation_message_id = stored.message_id;
    draft.title = conversation.name;
    if (!text.empty()) draft.body = text;
    // Each delivery pairs the member with the stored notification, for `announce` to publish after
    // the commit.
    stored.deliveries.push_back({member, messages::insert_notification(db, draft)});
  }
  return stored;
}

nlohmann::json announce_message(ConversationServices& s, const StoredMessage& stored) {
  // Sent before the message event, so members learn of the conversation before its first message
  // arrives.
  if (stored.conversation_created) {
    s.messages.to_users(stored.members, "ConversationUpdated",
                        {{"conversationId", stored.conversation_id}});
  }
  // Holds the connection so that the statements of `message_record` do not interleave with another
  // thread's transaction.
  const auto record = s.messages.db.with_connection([&](db::Database& db) {
    return messages::message_record(db, stored.message_id, messages::record_urls(s.messages));
  });
  // Goes to every member, the sender included.
  s.messages.to_users(stored.members, "ConversationMessageCreated", record);
  messages::announce(s.messages, stored.deliveries);
  return record;
}

}  // namespace murvane::service::conversations
