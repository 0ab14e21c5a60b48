#pragma once

// The changes to friendships and blocks. Each runs inside the caller's
// transaction, applies the rules of relationship.hpp first (a refusal throws
// and changes nothing) and returns what to tell whom once committed.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "social/social_services.hpp"

namespace murvane::service::social {

// Notification types of friendships.
inline constexpr std::string_view kFriendRequestReceived = "friend_request_received";
inline constexpr std::string_view kFriendRequestAccepted = "friend_request_accepted";

struct Change {
  Outbox outbox;
  std::string friendship_id;  // the friendship made or answered, if any
};

// FriendshipUpdated to both and `friend_request_received` to the addressee.
Change send_request(db::Database& db, std::string_view viewer_id, std::string_view target_id);
// FriendshipUpdated to both and `friend_request_accepted` to the requester.
Change accept_request(db::Database& db, std::string_view viewer_id, std::string_view friendship_id);
// FriendshipUpdated to both; the requester sees the request as rejected.
Change reject_request(db::Database& db, std::string_view viewer_id, std::string_view friendship_id);
// FriendshipRemoved to both.
Change withdraw_request(db::Database& db, std::string_view viewer_id,
                        std::string_view friendship_id);
Change remove_friend(db::Database& db, std::string_view viewer_id, std::string_view friend_id);
// UserBlockUpdated to both; a friendship or request between them ends
// (FriendshipRemoved to both).
Change block_user(db::Database& db, std::string_view viewer_id, std::string_view target_id);
Change unblock_user(db::Database& db, std::string_view viewer_id, std::string_view target_id);

// {friends, incomingRequests, outgoingRequests, blockedUsers, blockedByUsers}.
nlohmann::json overview(db::Database& db, const SocialServices& services,
                        std::string_view viewer_id);

// The Friend record of `friend_id` for the viewer.
nlohmann::json friend_record(db::Database& db, const SocialServices& services,
                             std::string_view viewer_id, std::string_view friend_id);

// Users matching the (trimmed, at least 2 characters) query, each with its
// `relationshipState` and `friendshipId` for the viewer.
nlohmann::json search(db::Database& db, const SocialServices& services, std::string_view viewer_id,
                      std::string_view query);

}  // namespace murvane::service::social
