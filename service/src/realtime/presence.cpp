/*
 * Derives each user's visible presence from how many hub connections they have in this process and
 * the status they chose. It publishes a change whenever that visible value differs before and
 * after an update. Entries exist only while a user has at least one connection, and a user without
 * one shows as offline. Events go to the groups of the user's servers and to the user's friends,
 * as named by a swappable audience. Every update reads before and after under the lock and
 * publishes after releasing it.
 */
#include "realtime/presence.hpp"

namespace murvane::service::realtime {

bool is_presence_status(std::string_view status) {
  return status == "online" || status == "idle" || status == "dnd" || status == "offline";
}

// A null audience becomes a NoPresenceAudience, so publish never dereferences null.
PresenceTracker::PresenceTracker(std::shared_ptr<EventBus> bus,
                                 std::shared_ptr<const PresenceAudience> audience)
    : bus_(std::move(bus)),
      audience_(audience ? std::move(audience) : std::make_shared<NoPresenceAudience>()) {}

void PresenceTracker::set_audience(std::shared_ptr<const PresenceAudience> audience) {
  std::lock_guard lock(mutex_);
  audience_ = audience ? std::move(audience) : std::make_shared<NoPresenceAudience>();
}

// The preferred status stays hidden behind offline until a connection exists.
std::string PresenceTracker::visible(const Entry& entry) {
  return entry.connections > 0 ? entry.preferred : "offline";
}

void PresenceTracker::connection_opened(std::string_view user_id, std::string_view preferred) {
  std::string before;
  std::string after;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(user_id);
    if (it == entries_.end()) it = entries_.emplace(std::string(user_id), Entry{}).first;
    before = visible(it->second);
    // The first connection brings the stored choice; later ones keep what
    // this process has seen since (it may be newer than what they read).
    if (it->second.connections == 0) {
      // An unrecognised stored status falls back to online. When a user with stored dnd opens a
      // first connection, the value goes from offline to dnd and one event is sent, while a second
      // connection changes nothing and sends none.
      it->second.preferred = is_presence_status(preferred) ? std::string(preferred) : "online";
    }
    ++it->second.connections;
    after = visible(it->second);
  }
  if (before != after) publish(user_id, after);
}

void PresenceTracker::connection_closed(std::string_view user_id) {
  std::string before;
  std::string after;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(user_id);
    // Closing more connections than were opened is ignored instead of driving the count below
    // zero.
    if (it == entries_.end() || it->second.connections == 0) return;
    before = visible(it->second);
    --it->second.connections;
    after = visible(it->second);
    // Dropping the entry forgets the preference, so the next first connection starts again from
    // the status it passes in.
    if (it->second.connections == 0) entries_.erase(it);
  }
  if (before != after) publish(user_id, after);
}

void PresenceTracker::preference_changed(std::string_view user_id, std::string_view status) {
  // An unknown status is ignored silently.
  if (!is_presence_status(status)) return;
  std::string before;
  std::string after;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(user_id);
    // Nobody sees a disconnected user's choice until they connect again.
    if (it == entries_.end()) return;
    before = visible(it->second);
    it->second.preferred = std::string(status);
    after = visible(it->second);
  }
  // A preference change published only while connected; choosing offline hides the user from
  // others while still counted connected.
  if (before != after) publish(user_id, after);
}

std::string PresenceTracker::visible_status(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(user_id);
  return it == entries_.end() ? "offline" : visible(it->second);
}

bool PresenceTracker::is_connected(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(user_id);
  return it != entries_.end() && it->second.connections > 0;
}

void PresenceTracker::publish(std::string_view user_id, const std::string& status) {
  std::shared_ptr<const PresenceAudience> audience;
  {
    std::lock_guard lock(mutex_);
    // The audience pointer is copied under the lock so set_audience may swap it while this call
    // keeps using the old one.
    audience = audience_;
  }
  const nlohmann::json payload = {{"userId", user_id}, {"status", status}};
  const auto change = HubEvent::with_payload("PresenceChanged", payload);
  // Each server gets its own group publish, so a viewer in two shared servers may receive
  // PresenceChanged twice.
  for (const auto& server_id : audience->servers_of(user_id)) {
    bus_->publish_to_group(server_group(server_id), change);
  }
  const auto friends = audience->friends_of(user_id);
  if (!friends.empty()) {
    bus_->publish_to_users(friends, HubEvent::with_payload("FriendPresenceChanged", payload));
  }
}

}  // namespace murvane::service::realtime
