#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "http/router.hpp"
#include "realtime/event_bus.hpp"
#include "rest/auth_guard.hpp"
#include "rest/rate_limiter.hpp"
#include "social/social_store.hpp"

namespace murvane::service::social {

struct SocialSettings {
  // Requests, answers, removals and blocks per user.
  rest::RateLimit action_limit{30, 120};
  // User searches per user.
  rest::RateLimit search_limit{30, 120};
  std::size_t max_search_results = 20;
};

// What a committed change tells whom: hub events (one payload for all its
// users, serialised once by the bus) and stored notifications to announce.
struct Outbox {
  struct Event {
    std::vector<std::string> user_ids;
    std::string name;
    nlohmann::json payload;
  };
  struct Notice {
    std::string user_id;
    std::string notification_id;
  };
  std::vector<Event> events;
  std::vector<Notice> notices;

  void add(std::vector<std::string> user_ids, std::string name, nlohmann::json payload) {
    events.push_back({std::move(user_ids), std::move(name), std::move(payload)});
  }
};

// Friendships, friend requests, blocks and the user search.
class SocialServices {
 public:
  using BusSource = std::function<std::shared_ptr<realtime::EventBus>()>;
  // What others see of a user's presence, given the stored choice.
  using PresenceLookup =
      std::function<std::string(std::string_view user_id, std::string_view preferred_status)>;

  // `bus` yields the hub's event bus when publishing (it may yield null);
  // without `presence` everyone is shown `offline`.
  SocialServices(db::Database& db, const rest::AuthGuard& guard, BusSource bus,
                 PresenceLookup presence = {}, SocialSettings settings = {});

  db::Database& db;
  const rest::AuthGuard& guard;
  SocialSettings settings;
  rest::RateLimiter limiter;
  PresenceLookup presence;

  std::string status_of(const UserCard& user) const;

  // Sends the outbox's events, then each notification with the new unread
  // counts of its user. Call after the commit, outside any transaction.
  void publish(const Outbox& outbox);

 private:
  BusSource bus_;
};

// /api/friends*.
void add_social_routes(http::Router& router, SocialServices& services);

// /api/users/{userId}/profile and /api/users/{userId}/note.
void add_profile_routes(http::Router& router, SocialServices& services);

// The ids of a user's friends, for presence; takes the connection itself.
std::vector<std::string> friends_to_tell(db::Database& db, std::string_view user_id);

}  // namespace murvane::service::social
