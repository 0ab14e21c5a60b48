#pragma once

#include <memory>
#include <string_view>

#include "db/database.hpp"
#include "messages/message_place.hpp"

namespace murvane::service::conversations {

// Notification type of a reaction to a conversation message.
inline constexpr std::string_view kConversationMessageReacted = "conversation_message_reacted";

// A conversation as the shared message actions see it: every member may
// react and report, nobody manages other people's reactions (403
// `messages.operation_forbidden`), and non-members get 404
// `voice.conversation_not_found`.
std::unique_ptr<messages::MessagePlace> open_conversation_place(db::Database& db,
                                                                std::string_view conversation_id,
                                                                std::string_view user_id);

}  // namespace murvane::service::conversations
