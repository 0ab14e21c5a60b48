/*
 * Builds the profile and note JSON one user sees of another, and validates the body of a note
 * update. Each reader first checks that the target exists through require_user, which throws 404,
 * then gathers its parts from the profile, relationship and conversation stores.
 */
#include "social/profile_rules.hpp"

#include "conversations/conversation_store.hpp"
#include "social/profile_store.hpp"
#include "social/relationship.hpp"

namespace murvane::service::social {

namespace {

using json = nlohmann::json;

json optional_text(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

UserCard require_user(db::Database& db, std::string_view user_id) {
  auto user = find_user(db, user_id);
  // user_not_found throws, so the dereference below runs only for a found user.
  if (!user) user_not_found();
  return std::move(*user);
}

}  // namespace

json profile_summary(db::Database& db, const SocialServices& services, std::string_view viewer_id,
                     std::string_view target_id) {
  const auto user = require_user(db, target_id);
  const auto relationship = relationship_between(db, viewer_id, target_id);
  const bool is_self = relationship.is_self();
  // isFriend is always false on one's own profile.
  const bool is_friend = !is_self && relationship.is_friend();
  std::optional<std::string> direct_id;
  // No direct conversation lookup for oneself, so directConversationId is null there.
  if (!is_self) {
    if (const auto direct = conversations::find_direct(db, viewer_id, target_id)) {
      direct_id = direct->id;
    }
  }
  auto servers = json::array();
  for (const auto& server : shared_servers(db, viewer_id, target_id)) {
    servers.push_back({{"serverId", server.id},
                       {"name", server.name},
                       {"iconUrl", optional_text(server.icon_url)},
                       {"memberCount", server.member_count}});
  }
  auto friends = json::array();
  for (const auto& person : shared_friends(db, viewer_id, target_id)) {
    friends.push_back({{"userId", person.id},
                       {"displayName", person.display_name},
                       {"username", person.username},
                       {"avatarUrl", optional_text(person.avatar_url)}});
  }
  // isBot is always false; friendsSince is the friendship's responded_at, and null unless they are
  // friends.
  return {{"userId", user.id},
          {"username", user.username},
          {"displayName", user.display_name},
          {"avatarUrl", optional_text(user.avatar_url)},
          {"status", services.status_of(user)},
          {"isCurrentUser", is_self},
          {"isBot", false},
          {"isFriend", is_friend},
          {"friendsSince",
           is_friend ? optional_text(relationship.friendship->responded_at) : json(nullptr)},
          {"directConversationId", optional_text(direct_id)},
          {"mutualServers", std::move(servers)},
          {"mutualFriends", std::move(friends)}};
}

std::string checked_note(const rest::JsonBody& body) {
  // A missing key and a null value differ: a missing content key is refused, while null passes on
  // to the text read below.
  if (!body.value().contains("content")) {
    rest::fail_validation("content", "required", "content is required (null clears the note).");
  }
  // A null value becomes an empty string here, which save_note treats as deleting the note.
  return body.text("content", rest::TextRule{.max_chars = kMaxNoteChars, .allow_line_breaks = true})
      .value_or("");
}

json note_record(db::Database& db, std::string_view viewer_id, std::string_view target_id) {
  // Called for its 404 only; the user record itself is discarded.
  require_user(db, target_id);
  return {{"content", optional_text(find_note(db, viewer_id, target_id))}};
}

}  // namespace murvane::service::social
