#pragma once

// Who may befriend, answer, remove and block whom. The facts between two
// users are read once (relationship_between); each check below names the
// status and error code it answers with, and a refused action changes
// nothing. The rules in prose: service/docs/social.md.

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "social/social_store.hpp"

namespace murvane::service::social {

// How the other user stands to the viewer, as search results carry it.
enum class RelationshipState { none, friends, incoming, outgoing, rejected, blocked };

std::string_view to_text(RelationshipState state);

// The facts between the viewer and one other user.
struct Relationship {
  std::string viewer_id;
  std::string other_id;
  bool viewer_blocks = false;     // the viewer blocked the other user
  bool blocked_by_other = false;  // the other user blocked the viewer
  std::optional<FriendshipRow> friendship;

  bool is_self() const { return viewer_id == other_id; }
  bool is_friend() const { return friendship && friendship->status == kAccepted; }
  bool is_pending() const { return friendship && friendship->status == kPending; }
  bool viewer_asked() const { return friendship && friendship->requester_id == viewer_id; }

  // `blocked` either way; the viewer's rejected request is `rejected`, a
  // request the viewer rejected counts as `none`.
  RelationshipState state() const;
  // The friendship id for every state but `none` and `blocked`.
  std::optional<std::string> visible_friendship_id() const;
};

// Callers hold the connection.
Relationship relationship_between(db::Database& db, std::string_view viewer_id,
                                  std::string_view other_id);

// Sending a friend request: 400 `friends.self_request` to oneself; 403
// `friends.user_blocked` when the viewer blocked the user, 403
// `friends.blocked_by_user` when the user blocked the viewer; 409
// `friends.already_friends`; 409 `friends.request_exists` when the viewer's
// request is pending; 409 `friends.request_incoming` (metadata
// `friendshipId`) when the user's request to the viewer is pending, which the
// viewer answers instead. A rejected request may be sent again.
void require_may_request(const Relationship& relationship);

// Accepting or rejecting: the request must be pending and involve the viewer
// (404 `friends.request_not_found` otherwise, so strangers learn nothing of
// it), and be addressed to the viewer (403 `friends.request_not_addressed`).
void require_answerable(const std::optional<FriendshipRow>& request, std::string_view viewer_id);

// Withdrawing: pending and involving the viewer (404
// `friends.request_not_found`), sent by the viewer (403
// `friends.request_not_sent`).
void require_withdrawable(const std::optional<FriendshipRow>& request, std::string_view viewer_id);

// Removing a friend: 404 `friends.friend_not_found` unless they are friends.
void require_friend(const Relationship& relationship);

// Blocking: 400 `friends.self_block`; 409 `friends.already_blocked`. A user
// who blocked the viewer may be blocked back.
void require_may_block(const Relationship& relationship);

// Unblocking: 404 `friends.block_not_found` unless the viewer blocked them.
void require_blocking(const Relationship& relationship);

// The other user must exist: 404 `friends.user_not_found`.
[[noreturn]] void user_not_found();

}  // namespace murvane::service::social
