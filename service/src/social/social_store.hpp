#pragma once

// The friendship and block tables. Every function expects the caller to hold
// the connection (inside db.with_connection or db.transaction).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::social {

// A user as friends lists show them; `stored_status` is the chosen presence,
// not what others see.
struct UserCard {
  std::string id;
  std::string username;
  std::string display_name;
  std::optional<std::string> avatar_url;
  std::string stored_status;
};

inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kAccepted = "accepted";
inline constexpr std::string_view kRejected = "rejected";

struct FriendshipRow {
  std::string id;
  std::string requester_id;
  std::string addressee_id;
  std::string status;  // kPending, kAccepted or kRejected
  std::string created_at;
  std::optional<std::string> responded_at;

  bool involves(std::string_view user_id) const {
    return requester_id == user_id || addressee_id == user_id;
  }
  const std::string& other_than(std::string_view user_id) const {
    return requester_id == user_id ? addressee_id : requester_id;
  }
};

// Users banned from the whole platform are not found.
std::optional<UserCard> find_user(db::Database& db, std::string_view user_id);
std::optional<UserCard> find_user_by_username(db::Database& db, std::string_view username);

std::optional<FriendshipRow> find_friendship(db::Database& db, std::string_view friendship_id);
std::optional<FriendshipRow> friendship_between(db::Database& db, std::string_view a,
                                                std::string_view b);

// A new pending request; an earlier row of the pair (a rejected request) is
// replaced. Returns the new friendship id.
std::string insert_request(db::Database& db, std::string_view requester_id,
                           std::string_view addressee_id);
// Sets a pending request to kAccepted or kRejected, stamping the answer time.
void answer_request(db::Database& db, std::string_view friendship_id, std::string_view status);
void delete_friendship(db::Database& db, std::string_view friendship_id);

bool is_blocked(db::Database& db, std::string_view blocker_id, std::string_view blocked_id);
void insert_block(db::Database& db, std::string_view blocker_id, std::string_view blocked_id);
void delete_block(db::Database& db, std::string_view blocker_id, std::string_view blocked_id);

struct FriendEntry {
  UserCard user;
  std::string friendship_id;
  std::string since;
  std::optional<std::string> direct_conversation_id;
};
struct RequestEntry {
  std::string friendship_id;
  UserCard user;
  std::string created_at;
};
struct BlockEntry {
  UserCard user;
  std::string created_at;
};

// Accepted friendships, by display name.
std::vector<FriendEntry> friends_of(db::Database& db, std::string_view user_id);
// Pending requests to (incoming) or from (outgoing) the user, newest first.
std::vector<RequestEntry> pending_requests(db::Database& db, std::string_view user_id,
                                           bool incoming);
// Users the user blocked (`by_user`) or who blocked the user, newest first.
std::vector<BlockEntry> blocks_of(db::Database& db, std::string_view user_id, bool by_user);

std::vector<std::string> friend_ids(db::Database& db, std::string_view user_id);

// Users whose user name or display name contains `query` (case-insensitive
// for ASCII), best first: exact user name, exact display name, user name
// prefix, display name prefix, then the rest; ties by user name. Leaves out
// the searcher, users who blocked the searcher and platform-banned users.
std::vector<UserCard> search_users(db::Database& db, std::string_view searcher_id,
                                   std::string_view query, std::size_t limit);

}  // namespace murvane::service::social
