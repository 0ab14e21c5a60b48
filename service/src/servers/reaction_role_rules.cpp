/*
 * Holds the pure decisions behind reaction-role bindings: the rank test, the refusal for a new
 * binding, and the form of the stored emoji key. None of these touch the database. The routes and
 * the reaction follower read the facts and pass them in.
 */
#include "servers/reaction_role_rules.hpp"

namespace murvane::service::servers {

bool binder_reaches(bool binder_is_owner, std::int64_t binder_rank, std::int64_t role_position) {
  // Strict comparison: with rank 5, a role at position 5 is refused and one at position 4 is
  // allowed. The owner passes whatever the numbers are.
  return binder_is_owner || role_position < binder_rank;
}

// The checks run in order (channel, message, emoji, role, rank, duplicate) and the first failure
// is returned. The rank test answers 403, a duplicate 409, and the rest 400.
std::optional<BindingRefusal> binding_refusal(const BindingFacts& facts) {
  if (!facts.channel_in_server || !facts.channel_is_text) {
    return BindingRefusal{400, "reaction_roles.channel_invalid",
                          "The channel is not a text channel of this server."};
  }
  if (!facts.message_in_channel) {
    return BindingRefusal{400, "reaction_roles.message_invalid",
                          "The message was not found in that channel."};
  }
  if (!facts.emoji_key_valid) {
    return BindingRefusal{400, "reaction_roles.emoji_key_invalid",
                          "The emoji must be unicode:<emoji> or custom:<emoji id>."};
  }
  if (!facts.role_found || facts.role_is_default) {
    return BindingRefusal{400, "reaction_roles.role_invalid",
                          "The role is not a role of this server that can be granted."};
  }
  if (!binder_reaches(facts.binder_is_owner, facts.binder_rank, facts.role_position)) {
    return BindingRefusal{403, "servers.rank_too_low",
                          "You can only bind roles below your highest role."};
  }
  if (facts.already_bound) {
    return BindingRefusal{409, "reaction_roles.binding_exists",
                          "This emoji on this message already grants the role."};
  }
  return std::nullopt;
}

// Kind "unicode" and key "x" give "unicode:x". This is the same prefix form valid_emoji_key
// accepts, so a reaction finds the keys that bindings were stored under.
std::string binding_emoji_key(std::string_view kind, std::string_view key) {
  std::string text(kind);
  text += ':';
  text += key;
  return text;
}

}  // namespace murvane::service::servers
