#pragma once

// Sending a message into a conversation, shared by the conversation's own
// message route and by the features that post on a user's behalf (direct
// server invites), so that every message meets the same rules, budget,
// notifications and events.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "conversations/conversation_services.hpp"
#include "messages/notifications.hpp"

namespace murvane::service::conversations {

// A direct conversation of a pair, opened when missing. Checks the rule of
// writing directly (conversation_rules.hpp); `created` tells whether it is new.
struct DirectConversation {
  std::string id;
  bool created = false;
};
DirectConversation open_direct_in(ConversationServices& s, db::Database& db,
                                  std::string_view user_id, std::string_view other_id);

// A message stored, waiting for its events.
struct StoredMessage {
  std::string conversation_id;
  std::string message_id;
  std::vector<std::string> members;
  std::vector<messages::Delivery> deliveries;
  bool conversation_created = false;
};

// Stores a message by `user_id` in the conversation, inside the caller's
// transaction: the sender must be a member and, in a direct conversation, may
// write directly; takes one unit of the send budget; notifies the other
// members who have not blocked the sender. `content` is already checked.
StoredMessage store_message(ConversationServices& s, db::Database& db, const std::string& user_id,
                            const std::string& conversation_id, const std::string& content,
                            const std::optional<nlohmann::json>& link_preview);

// After the commit: ConversationUpdated for a new conversation,
// ConversationMessageCreated to the members and the notifications. Returns the
// message record.
nlohmann::json announce_message(ConversationServices& s, const StoredMessage& stored);

}  // namespace murvane::service::conversations
