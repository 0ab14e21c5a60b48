#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace murvane::service::messages {

// Reactions of any message, by message id. Callers hold the connection.

// One emoji as reactions name it: `unicode` with the emoji text as key, or
// `custom` with the custom emoji's id.
struct ReactionEmoji {
  std::string kind;
  std::string key;
};

// The emoji a request names by exactly one of `unicodeEmoji` and
// `customEmojiId` (from a body or from query parameters). 400
// `messages.request_invalid` (metadata `reason`) for both, neither, text that
// is no emoji, or a custom emoji that does not exist.
ReactionEmoji requested_emoji(db::Database& db, const std::optional<std::string>& unicode,
                              const std::optional<std::string>& custom_id);

// The message's reactions, one entry per emoji in the order each was first
// used: key, kind, unicodeEmoji, customEmoji, count, reactedByCurrentUser
// (for `viewer_id`; false for everyone when it is empty).
nlohmann::json reaction_list(db::Database& db, std::string_view message_id,
                             std::string_view viewer_id);

// Who reacted, per emoji (one emoji when `only` is set): {reactions: [{key,
// kind, unicodeEmoji, customEmoji, count, users: [{userId, displayName,
// username, avatarUrl, isCurrentUser}]}]}.
nlohmann::json reaction_details(db::Database& db, std::string_view message_id,
                                std::string_view viewer_id,
                                const std::optional<ReactionEmoji>& only);

// True when the reaction was new (or existed and was removed).
bool add_reaction(db::Database& db, std::string_view message_id, std::string_view user_id,
                  const ReactionEmoji& emoji);
bool remove_reaction(db::Database& db, std::string_view message_id, std::string_view user_id,
                     const ReactionEmoji& emoji);
void clear_reactions(db::Database& db, std::string_view message_id);

// Users who reacted to the message with anything.
std::set<std::string> reactors(db::Database& db, std::string_view message_id);

}  // namespace murvane::service::messages
