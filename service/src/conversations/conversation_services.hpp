#pragma once

#include <string>
#include <string_view>

#include "conversations/conversation_store.hpp"
#include "db/database.hpp"
#include "http/router.hpp"
#include "messages/message_services.hpp"

namespace murvane::service::conversations {

// Direct and group conversations. Their messages, reactions and reports go
// through the message services, which also publish their events.
struct ConversationServices {
  messages::MessageServices& messages;
  // What others see of a member's presence; without it, the stored choice.
  PresenceOf presence;
};

// /api/conversations*.
void add_conversation_routes(http::Router& router, ConversationServices& services);

// Whether the user belongs to the conversation (hub groups ask this); takes
// the connection itself.
bool is_conversation_member(db::Database& db, std::string_view user_id,
                            std::string_view conversation_id);

}  // namespace murvane::service::conversations
