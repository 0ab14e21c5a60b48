#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::conversations {

// Rows of the conversation tables. Callers hold the connection.

inline constexpr std::string_view kDirect = "direct";
inline constexpr std::string_view kGroup = "group";

struct ConversationRow {
  std::string id;
  std::string type;  // kDirect or kGroup
  std::optional<std::string> name;
  std::optional<std::string> owner_id;
  std::string updated_at;

  bool is_direct() const { return type == kDirect; }
};

std::optional<ConversationRow> find_conversation(db::Database& db, std::string_view id);

// The direct conversation of a pair, if they have one.
std::optional<ConversationRow> find_direct(db::Database& db, std::string_view user_a,
                                           std::string_view user_b);

// Member ids in the order they joined.
std::vector<std::string> member_ids(db::Database& db, std::string_view conversation_id);
bool is_member(db::Database& db, std::string_view conversation_id, std::string_view user_id);

// Creates a conversation with its members (the first one owns a group);
// returns its id.
std::string insert_conversation(db::Database& db, std::string_view type,
                                const std::optional<std::string>& name,
                                const std::vector<std::string>& members);

void add_members(db::Database& db, std::string_view conversation_id,
                 const std::vector<std::string>& user_ids);

// Turns a direct conversation into a group owned by `owner_id` (same id).
void make_group(db::Database& db, std::string_view conversation_id, std::string_view owner_id);

void set_name(db::Database& db, std::string_view conversation_id,
              const std::optional<std::string>& name);

// Marks new activity: `updated_at`, and `last_message_at` for a message.
void touch(db::Database& db, std::string_view conversation_id, std::string_view at,
           bool by_message);

// Ids of the user's conversations, most recent activity first.
std::vector<std::string> conversation_ids_of(db::Database& db, std::string_view user_id);

// What others see of a member's presence.
using PresenceOf = std::function<std::string(std::string_view user_id)>;

// The summary the client lists: {id, type, name, members, lastMessage,
// lastMessageAt, updatedAt}; `lastMessage` is the newest live message.
nlohmann::json summary(db::Database& db, std::string_view conversation_id,
                       const PresenceOf& presence);

}  // namespace murvane::service::conversations
