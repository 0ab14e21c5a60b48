/*
 * Holds the shared pieces of the social handlers (database, auth guard, settings, rate limiter,
 * presence lookup) and delivers a committed change's outbox to the realtime bus. publish sends
 * every hub event first. It then reads each stored notification and the unread counts of each
 * notified user in one connection. Only after that connection is released does it push one
 * NotificationCreated per notice and one NotificationCountsUpdated per distinct user. Nothing at
 * all is sent when the bus source is empty or yields null.
 */
#include "social/social_services.hpp"

#include <set>

#include "messages/notifications.hpp"

namespace murvane::service::social {

SocialServices::SocialServices(db::Database& db, const rest::AuthGuard& guard, BusSource bus,
                               PresenceLookup presence, SocialSettings settings)
    : db(db),
      guard(guard),
      settings(settings),
      presence(std::move(presence)),
      bus_(std::move(bus)) {}

std::string SocialServices::status_of(const UserCard& user) const {
  // Without a presence lookup every user is shown "offline", whatever status they stored.
  return presence ? presence(user.id, user.stored_status) : "offline";
}

void SocialServices::publish(const Outbox& outbox) {
  // The bus is fetched again on each publish rather than kept, and a null result drops the whole
  // outbox.
  const auto bus = bus_ ? bus_() : nullptr;
  if (!bus) return;
  for (const auto& event : outbox.events) {
    bus->publish_to_users(event.user_ids,
                          realtime::HubEvent::with_payload(event.name, event.payload));
  }
  if (outbox.notices.empty()) return;
  std::vector<std::pair<std::string, nlohmann::json>> created;
  std::vector<std::pair<std::string, nlohmann::json>> counts;
  db.with_connection([&](db::Database& conn) {
    // A set, so a user with several notices gets one counts event: notices for A, A and B give two
    // NotificationCreated for A and one for B, then counts for A and B once each, in id order.
    std::set<std::string> users;
    for (const auto& notice : outbox.notices) {
      created.emplace_back(notice.user_id,
                           messages::notification_record(conn, notice.notification_id));
      users.insert(notice.user_id);
    }
    for (const auto& user_id : users) {
      counts.emplace_back(user_id, messages::notification_counts(conn, user_id));
    }
  });
  for (const auto& [user_id, record] : created) {
    bus->publish_to_user(user_id, realtime::HubEvent::with_payload("NotificationCreated", record));
  }
  for (const auto& [user_id, payload] : counts) {
    bus->publish_to_user(user_id,
                         realtime::HubEvent::with_payload("NotificationCountsUpdated", payload));
  }
}

std::vector<std::string> friends_to_tell(db::Database& db, std::string_view user_id) {
  return db.with_connection([&](db::Database& conn) { return friend_ids(conn, user_id); });
}

}  // namespace murvane::service::social
