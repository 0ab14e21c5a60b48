/*
 * Adapts one conversation to the messages::MessagePlace interface so the shared reaction and
 * report actions can run on it. open_conversation_place checks membership and only then builds a
 * ConversationPlace holding the caller's id and the conversation row. The overrides look messages
 * up within that conversation, use its members as readers, and forbid managing other people's
 * reactions. They also decide whether a reaction earns its author a notification.
 */
#include "conversations/conversation_place.hpp"

#include "conversations/conversation_rules.hpp"
#include "conversations/conversation_store.hpp"
#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "messages/message_store.hpp"

namespace murvane::service::conversations {

namespace {

using json = nlohmann::json;
using messages::NotificationDraft;
using messages::PlacedMessage;

class ConversationPlace final : public messages::MessagePlace {
 public:
  ConversationPlace(std::string user_id, ConversationRow conversation)
      : user_id_(std::move(user_id)), conversation_(std::move(conversation)) {}

  const std::string& caller_id() const override { return user_id_; }
  const std::string& place_id() const override { return conversation_.id; }

  // Looks the message up within this conversation only; by_bot is true whenever the row carries a
  // bot name.
  std::optional<PlacedMessage> find(db::Database& db, std::string_view message_id) const override {
    const auto row =
        messages::find_message(db, conversation_.id, message_id, messages::PlaceKind::conversation);
    if (!row) return std::nullopt;
    return PlacedMessage{row->id, row->author_id, row->bot_name.has_value(), row->is_deleted(),
                         row->content};
  }

  // Empty because opening the place already required membership, so every member may react.
  void require_may_react() const override {}
  void require_may_manage_reactions() const override {
    messages::fail(messages::bhttp::status::forbidden, "messages.operation_forbidden",
                   "Nobody manages other people's reactions in a conversation.");
  }

  std::vector<std::string> readers(db::Database& db) const override {
    return member_ids(db, conversation_.id);
  }

  std::string reaction_event() const override { return "ConversationMessageReactionUpdated"; }
  json event_head(std::string_view message_id) const override {
    return {{"conversationId", conversation_.id}, {"messageId", message_id}};
  }

  // No notice for bot messages, for reactions to one's own message, or when the author is no
  // longer a member.
  std::optional<NotificationDraft> reaction_notice(db::Database& db,
                                                   const PlacedMessage& message) const override {
    if (message.by_bot || message.author_id == user_id_) return std::nullopt;
    if (!is_member(db, conversation_.id, message.author_id)) return std::nullopt;
    // One unread notice per reacting user and message is enough.
    auto held = db.prepare(
        "SELECT 1 FROM notifications WHERE user_id = ? AND type = ? AND actor_id = ? "
        "AND conversation_message_id = ? AND read_at IS NULL");
    held.bind(1, message.author_id)
        .bind(2, kConversationMessageReacted)
        .bind(3, user_id_)
        .bind(4, message.id);
    // An unread notice of this type from the same reactor on the same message suppresses another
    // one, so repeated reactions don't pile up. Once that notice is read, a new one can be
    // created.
    if (held.step()) return std::nullopt;
    NotificationDraft draft;
    draft.user_id = message.author_id;
    draft.type = std::string(kConversationMessageReacted);
    draft.actor_id = user_id_;
    draft.conversation_id = conversation_.id;
    draft.conversation_message_id = message.id;
    // A title is set only for named groups. The body is a 160-character excerpt of the content,
    // left unset when that excerpt is empty.
    if (conversation_.name) draft.title = *conversation_.name;
    const auto body = messages::excerpt(message.content, 160);
    if (!body.empty()) draft.body = body;
    return draft;
  }

 private:
  std::string user_id_;
  ConversationRow conversation_;
};

}  // namespace

std::unique_ptr<messages::MessagePlace> open_conversation_place(db::Database& db,
                                                                std::string_view conversation_id,
                                                                std::string_view user_id) {
  // Missing conversations and non-members both throw before anything is built.
  auto conversation = require_member(db, conversation_id, user_id);
  return std::make_unique<ConversationPlace>(std::string(user_id), std::move(conversation));
}

}  // namespace murvane::service::conversations
