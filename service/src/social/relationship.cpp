/*
 * Derives the relationship between a viewer and another user and enforces the friendship and block
 * rules on it. relationship_between loads both block directions and the friendship row once,
 * state() reduces them to one RelationshipState, and each require_ function throws an ApiError
 * with a fixed status and code when a change is not allowed. Callers run these guards before
 * writing, so a refusal leaves the database unchanged.
 */
#include "social/relationship.hpp"

#include "http/api_error.hpp"

namespace murvane::service::social {

namespace {

namespace bhttp = http::bhttp;

[[noreturn]] void fail(bhttp::status status, std::string code, std::string message,
                       nlohmann::json metadata = nlohmann::json::object()) {
  throw http::ApiError(status, std::move(code), std::move(message), std::move(metadata));
}

[[noreturn]] void request_not_found() {
  fail(bhttp::status::not_found, "friends.request_not_found", "The friend request was not found.");
}

// A missing row, one not pending and one not involving the viewer all give the same 404, so an
// outsider cannot tell a foreign request from a missing one.
void require_pending_with(const std::optional<FriendshipRow>& request, std::string_view viewer_id) {
  if (!request || request->status != kPending || !request->involves(viewer_id)) {
    request_not_found();
  }
}

}  // namespace

// none, and any value outside the enum, fall through to "none".
std::string_view to_text(RelationshipState state) {
  switch (state) {
    case RelationshipState::friends:
      return "friends";
    case RelationshipState::incoming:
      return "incoming";
    case RelationshipState::outgoing:
      return "outgoing";
    case RelationshipState::rejected:
      return "rejected";
    case RelationshipState::blocked:
      return "blocked";
    case RelationshipState::none:
      break;
  }
  return "none";
}

RelationshipState Relationship::state() const {
  // A block in either direction outranks any friendship row.
  if (viewer_blocks || blocked_by_other) return RelationshipState::blocked;
  if (!friendship) return RelationshipState::none;
  if (friendship->status == kAccepted) return RelationshipState::friends;
  if (friendship->status == kPending) {
    return viewer_asked() ? RelationshipState::outgoing : RelationshipState::incoming;
  }
  // Any other status: the requester sees rejected while the addressee sees none.
  return viewer_asked() ? RelationshipState::rejected : RelationshipState::none;
}

std::optional<std::string> Relationship::visible_friendship_id() const {
  const auto current = state();
  // In every remaining state a friendship row exists, so the dereference below holds.
  if (current == RelationshipState::none || current == RelationshipState::blocked) {
    return std::nullopt;
  }
  return friendship->id;
}

Relationship relationship_between(db::Database& db, std::string_view viewer_id,
                                  std::string_view other_id) {
  Relationship relationship;
  relationship.viewer_id = viewer_id;
  relationship.other_id = other_id;
  // For oneself the flags stay false and no friendship is loaded.
  if (viewer_id == other_id) return relationship;
  relationship.viewer_blocks = is_blocked(db, viewer_id, other_id);
  relationship.blocked_by_other = is_blocked(db, other_id, viewer_id);
  relationship.friendship = friendship_between(db, viewer_id, other_id);
  return relationship;
}

// Checks run in this order, so a block outranks an existing friendship; an incoming request
// returns its friendshipId in the metadata so the caller can answer it instead.
void require_may_request(const Relationship& r) {
  if (r.is_self()) {
    fail(bhttp::status::bad_request, "friends.self_request",
         "You cannot send a friend request to yourself.");
  }
  if (r.viewer_blocks) {
    fail(bhttp::status::forbidden, "friends.user_blocked",
         "You blocked this user; unblock them first.");
  }
  if (r.blocked_by_other) {
    fail(bhttp::status::forbidden, "friends.blocked_by_user",
         "This user does not accept friend requests from you.");
  }
  if (r.is_friend()) {
    fail(bhttp::status::conflict, "friends.already_friends", "You are already friends.");
  }
  if (r.is_pending() && r.viewer_asked()) {
    fail(bhttp::status::conflict, "friends.request_exists",
         "Your friend request is already waiting for an answer.");
  }
  if (r.is_pending()) {
    fail(bhttp::status::conflict, "friends.request_incoming",
         "This user already sent you a friend request.", {{"friendshipId", r.friendship->id}});
  }
}

void require_answerable(const std::optional<FriendshipRow>& request, std::string_view viewer_id) {
  require_pending_with(request, viewer_id);
  // require_pending_with has already thrown on an empty row, so request holds a row here.
  if (request->addressee_id != viewer_id) {
    fail(bhttp::status::forbidden, "friends.request_not_addressed",
         "Only the person asked can answer a friend request.");
  }
}

void require_withdrawable(const std::optional<FriendshipRow>& request, std::string_view viewer_id) {
  require_pending_with(request, viewer_id);
  if (request->requester_id != viewer_id) {
    fail(bhttp::status::forbidden, "friends.request_not_sent",
         "Only the sender can withdraw a friend request.");
  }
}

void require_friend(const Relationship& r) {
  if (!r.is_friend()) {
    fail(bhttp::status::not_found, "friends.friend_not_found", "This user is not your friend.");
  }
}

void require_may_block(const Relationship& r) {
  if (r.is_self()) {
    fail(bhttp::status::bad_request, "friends.self_block", "You cannot block yourself.");
  }
  // A block by the other side does not stop the viewer from blocking too; only a repeat of the
  // viewer's own block is refused.
  if (r.viewer_blocks) {
    fail(bhttp::status::conflict, "friends.already_blocked", "You already blocked this user.");
  }
}

void require_blocking(const Relationship& r) {
  if (!r.viewer_blocks) {
    fail(bhttp::status::not_found, "friends.block_not_found", "You have not blocked this user.");
  }
}

// Always throws through fail.
void user_not_found() {
  fail(bhttp::status::not_found, "friends.user_not_found", "The user was not found.");
}

}  // namespace murvane::service::social
