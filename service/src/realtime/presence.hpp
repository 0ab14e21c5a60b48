#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "realtime/event_bus.hpp"

namespace murvane::service::realtime {

// Who hears about a user's presence: the servers the user is a member of
// (their groups get `PresenceChanged`) and the user's friends (each of their
// connections gets `FriendPresenceChanged`). Wired to the server and friend
// tables by the features that own them; the default answers nobody.
class PresenceAudience {
 public:
  virtual ~PresenceAudience() = default;
  virtual std::vector<std::string> servers_of(std::string_view user_id) const = 0;
  virtual std::vector<std::string> friends_of(std::string_view user_id) const = 0;
};

class NoPresenceAudience final : public PresenceAudience {
 public:
  std::vector<std::string> servers_of(std::string_view) const override { return {}; }
  std::vector<std::string> friends_of(std::string_view) const override { return {}; }
};

// Presence values: online, idle, dnd, offline.
bool is_presence_status(std::string_view status);

// Tracks who is connected to the hub and what others should see of them: a
// user is shown with their chosen status while at least one hub connection is
// open, and `offline` otherwise (choosing `offline` hides an online user).
// Every change of what others see is published through the bus. Thread-safe;
// call it outside database transactions, since the audience may read the
// database.
class PresenceTracker {
 public:
  explicit PresenceTracker(std::shared_ptr<EventBus> bus,
                           std::shared_ptr<const PresenceAudience> audience = nullptr);

  void set_audience(std::shared_ptr<const PresenceAudience> audience);

  // A hub connection of the user opened; `preferred` is the status the user
  // has chosen (stored with the account), `online` when invalid.
  void connection_opened(std::string_view user_id, std::string_view preferred);
  void connection_closed(std::string_view user_id);

  // The user chose a new status (for example through their profile).
  void preference_changed(std::string_view user_id, std::string_view status);

  // What others see now: the chosen status while connected, else `offline`.
  std::string visible_status(std::string_view user_id) const;
  bool is_connected(std::string_view user_id) const;

 private:
  struct Entry {
    int connections = 0;
    std::string preferred = "online";
  };
  static std::string visible(const Entry& entry);
  void publish(std::string_view user_id, const std::string& status);

  std::shared_ptr<EventBus> bus_;
  mutable std::mutex mutex_;
  std::shared_ptr<const PresenceAudience> audience_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace murvane::service::realtime
