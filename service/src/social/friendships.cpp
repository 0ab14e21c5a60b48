/*
 * Carries out friendship and block changes and builds the JSON views of a user's social state.
 * Each change method checks the current Relationship with the guards of relationship.hpp, writes
 * rows, re-reads what it needs and fills a Change whose Outbox holds the events and notifications
 * for both users. The read methods (overview, friend_record, search) turn UserCard, FriendEntry
 * and Relationship values into records, adding each user's status from SocialServices.
 */
#include "social/friendships.hpp"

#include "http/api_error.hpp"
#include "messages/notifications.hpp"
#include "rest/json_body.hpp"
#include "social/relationship.hpp"

namespace murvane::service::social {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMinSearchChars = 2;
// Longer than any user name or display name.
constexpr std::size_t kMaxSearchChars = 64;

json card_json(const UserCard& user) {
  return {{"userId", user.id},
          {"username", user.username},
          {"displayName", user.display_name},
          {"avatarUrl", user.avatar_url ? json(*user.avatar_url) : json(nullptr)}};
}

json card_with_status(const UserCard& user, const SocialServices& services) {
  auto card = card_json(user);
  card["status"] = services.status_of(user);
  return card;
}

json friend_json(const FriendEntry& entry, const SocialServices& services) {
  auto record = card_with_status(entry.user, services);
  record["directConversationId"] =
      entry.direct_conversation_id ? json(*entry.direct_conversation_id) : json(nullptr);
  record["friendsSince"] = entry.since;
  return record;
}

json friendship_payload(const FriendshipRow& row) {
  return {{"friendshipId", row.id},
          {"requesterId", row.requester_id},
          {"addresseeId", row.addressee_id},
          {"status", row.status}};
}

// FriendshipRemoved names the other party for each side.
void tell_removed(Outbox& outbox, const FriendshipRow& row) {
  for (const auto& [to, other] : {std::pair{row.requester_id, row.addressee_id},
                                  std::pair{row.addressee_id, row.requester_id}}) {
    outbox.add({to}, "FriendshipRemoved", {{"userId", other}, {"friendshipId", row.id}});
  }
}

void tell_updated(Outbox& outbox, const FriendshipRow& row) {
  outbox.add({row.requester_id, row.addressee_id}, "FriendshipUpdated", friendship_payload(row));
}

// Inserts the notification row now, inside the caller's transaction, and queues its result for
// user_id in outbox.notices.
void notify(db::Database& db, Outbox& outbox, std::string_view type, const std::string& user_id,
            const std::string& actor_id, const std::string& friendship_id) {
  messages::NotificationDraft draft;
  draft.user_id = user_id;
  draft.type = std::string(type);
  draft.actor_id = actor_id;
  draft.friendship_id = friendship_id;
  outbox.notices.push_back({user_id, messages::insert_notification(db, draft)});
}

// An unknown other user ends in 404 friends.user_not_found before any relationship rule is
// applied.
Relationship require_other(db::Database& db, std::string_view viewer_id,
                           std::string_view other_id) {
  if (!find_user(db, other_id)) user_not_found();
  return relationship_between(db, viewer_id, other_id);
}

// Dereferences without a check: each caller has just written or verified this row earlier in the
// same call.
FriendshipRow reread(db::Database& db, std::string_view friendship_id) {
  return *find_friendship(db, friendship_id);
}

}  // namespace

Change send_request(db::Database& db, std::string_view viewer_id, std::string_view target_id) {
  const auto relationship = require_other(db, viewer_id, target_id);
  require_may_request(relationship);
  Change change;
  change.friendship_id = insert_request(db, viewer_id, target_id);
  // Re-read so the events carry the row as stored, with its status, rather than the inputs.
  const auto row = reread(db, change.friendship_id);
  tell_updated(change.outbox, row);
  notify(db, change.outbox, kFriendRequestReceived, row.addressee_id, row.requester_id, row.id);
  return change;
}

Change accept_request(db::Database& db, std::string_view viewer_id,
                      std::string_view friendship_id) {
  // Throws unless the row is a pending request addressed to the viewer; answer_request then sets
  // the new status.
  require_answerable(find_friendship(db, friendship_id), viewer_id);
  answer_request(db, friendship_id, kAccepted);
  const auto row = reread(db, friendship_id);
  Change change{{}, row.id};
  tell_updated(change.outbox, row);
  // The acceptance notice goes to the requester, with the addressee as the actor.
  notify(db, change.outbox, kFriendRequestAccepted, row.requester_id, row.addressee_id, row.id);
  return change;
}

Change reject_request(db::Database& db, std::string_view viewer_id,
                      std::string_view friendship_id) {
  require_answerable(find_friendship(db, friendship_id), viewer_id);
  // A rejection queues no notification; both sides get only FriendshipUpdated.
  answer_request(db, friendship_id, kRejected);
  const auto row = reread(db, friendship_id);
  Change change{{}, row.id};
  tell_updated(change.outbox, row);
  return change;
}

Change withdraw_request(db::Database& db, std::string_view viewer_id,
                        std::string_view friendship_id) {
  // Captured before the delete so the removal events can still name both users and the id.
  const auto row = find_friendship(db, friendship_id);
  require_withdrawable(row, viewer_id);
  delete_friendship(db, friendship_id);
  Change change{{}, row->id};
  tell_removed(change.outbox, *row);
  return change;
}

Change remove_friend(db::Database& db, std::string_view viewer_id, std::string_view friend_id) {
  // No existence check on friend_id: an unknown user has no friendship, so require_friend answers
  // 404 friends.friend_not_found.
  const auto relationship = relationship_between(db, viewer_id, friend_id);
  require_friend(relationship);
  delete_friendship(db, relationship.friendship->id);
  Change change{{}, relationship.friendship->id};
  tell_removed(change.outbox, *relationship.friendship);
  return change;
}

Change block_user(db::Database& db, std::string_view viewer_id, std::string_view target_id) {
  const auto relationship = require_other(db, viewer_id, target_id);
  require_may_block(relationship);
  // relationship was read before this insert, so its friendship is the one in place before the
  // block.
  insert_block(db, viewer_id, target_id);
  Change change;
  // Friends part, and requests either way are withdrawn: nothing waits
  // behind a block to come back when it is lifted.
  if (relationship.friendship) {
    delete_friendship(db, relationship.friendship->id);
    change.friendship_id = relationship.friendship->id;
    tell_removed(change.outbox, *relationship.friendship);
  }
  // Sent to both users even when no friendship existed; isBlocked true marks a new block.
  change.outbox.add({std::string(viewer_id), std::string(target_id)}, "UserBlockUpdated",
                    {{"blockerId", viewer_id}, {"blockedId", target_id}, {"isBlocked", true}});
  return change;
}

Change unblock_user(db::Database& db, std::string_view viewer_id, std::string_view target_id) {
  // Only the viewer's own block can be lifted; a block by the other side alone leaves
  // require_blocking throwing 404.
  require_blocking(relationship_between(db, viewer_id, target_id));
  delete_block(db, viewer_id, target_id);
  Change change;
  change.outbox.add({std::string(viewer_id), std::string(target_id)}, "UserBlockUpdated",
                    {{"blockerId", viewer_id}, {"blockedId", target_id}, {"isBlocked", false}});
  return change;
}

json friend_record(db::Database& db, const SocialServices& services, std::string_view viewer_id,
                   std::string_view friend_id) {
  // Linear scan over all of the viewer's friends; null JSON when friend_id is not among them.
  for (const auto& entry : friends_of(db, viewer_id)) {
    if (entry.user.id == friend_id) return friend_json(entry, services);
  }
  return nullptr;
}

json overview(db::Database& db, const SocialServices& services, std::string_view viewer_id) {
  json friends = json::array();
  for (const auto& entry : friends_of(db, viewer_id))
    friends.push_back(friend_json(entry, services));
  const auto requests = [&](bool incoming) {
    json list = json::array();
    for (const auto& entry : pending_requests(db, viewer_id, incoming)) {
      list.push_back({{"friendshipId", entry.friendship_id},
                      {"user", card_with_status(entry.user, services)},
                      {"createdAt", entry.created_at}});
    }
    return list;
  };
  // by_viewer true lists users the viewer blocked, with blockedAt; false lists users blocking the
  // viewer, without a date.
  const auto blocks = [&](bool by_viewer) {
    json list = json::array();
    for (const auto& entry : blocks_of(db, viewer_id, by_viewer)) {
      auto card = card_json(entry.user);
      if (by_viewer) card["blockedAt"] = entry.created_at;
      list.push_back(std::move(card));
    }
    return list;
  };
  return {{"friends", std::move(friends)},
          {"incomingRequests", requests(true)},
          {"outgoingRequests", requests(false)},
          {"blockedUsers", blocks(true)},
          {"blockedByUsers", blocks(false)}};
}

json search(db::Database& db, const SocialServices& services, std::string_view viewer_id,
            std::string_view text) {
  // Length is counted in UTF-8 characters after trimming: " a " trims to "a", length 1, and is
  // refused with 400 friends.search_query_too_short.
  const auto query = rest::trim(text);
  const auto length = rest::utf8_length(query);
  if (length < kMinSearchChars) {
    throw http::ApiError(http::bhttp::status::bad_request, "friends.search_query_too_short",
                         "Type at least 2 characters to search.", {{"minLength", kMinSearchChars}});
  }
  // Over 64 characters goes through the generic validation error on field q instead.
  if (length > kMaxSearchChars) {
    rest::fail_validation("q", "too_long", "The search text is too long.",
                          {{"maxLength", kMaxSearchChars}});
  }
  json results = json::array();
  for (const auto& user :
       search_users(db, viewer_id, query, services.settings.max_search_results)) {
    const auto relationship = relationship_between(db, viewer_id, user.id);
    auto record = card_with_status(user, services);
    record["relationshipState"] = to_text(relationship.state());
    // Null unless the state is friends, incoming, outgoing or rejected, as
    // Relationship::visible_friendship_id decides.
    const auto id = relationship.visible_friendship_id();
    record["friendshipId"] = id ? json(*id) : json(nullptr);
    results.push_back(std::move(record));
  }
  return results;
}

}  // namespace murvane::service::social
