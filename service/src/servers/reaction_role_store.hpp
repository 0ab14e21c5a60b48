#pragma once

// Reaction-role bindings. Callers hold the connection and have checked rights.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::servers {

struct ReactionRoleRow {
  std::string id;
  std::string server_id;
  std::string channel_id;
  std::string message_id;
  std::string emoji_key;
  std::string role_id;
  std::string creator_id;
};

std::vector<ReactionRoleRow> reaction_roles_of(db::Database& db, std::string_view server_id);
std::optional<ReactionRoleRow> find_reaction_role(db::Database& db, std::string_view server_id,
                                                  std::string_view binding_id);
bool reaction_role_exists(db::Database& db, std::string_view message_id, std::string_view emoji_key,
                          std::string_view role_id);
void insert_reaction_role(db::Database& db, const ReactionRoleRow& binding);
void delete_reaction_role(db::Database& db, std::string_view binding_id);
// The bindings a reaction with the key on the message follows.
std::vector<ReactionRoleRow> reaction_roles_for(db::Database& db, std::string_view message_id,
                                                std::string_view emoji_key);

// True when the channel message exists, is not deleted and lies in the channel.
bool channel_message_in(db::Database& db, std::string_view message_id, std::string_view channel_id);
bool member_holds_role(db::Database& db, std::string_view server_id, std::string_view user_id,
                       std::string_view role_id);

// {id, channelId, messageId, emojiKey, roleId}
nlohmann::json reaction_role_json(const ReactionRoleRow& binding);

}  // namespace murvane::service::servers
