#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murvane::service::realtime {

// One live hub connection as the bus sees it. Both calls come from any thread
// and never block: the connection queues and writes on its own strand.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Queues one ready-to-send record (shared by every recipient of an event).
  virtual void deliver(std::shared_ptr<const std::string> record) = 0;
  // Ends the connection with a close message carrying `reason`.
  virtual void disconnect(std::string reason, bool allow_reconnect) = 0;
};

// An event pushed to clients: the hub method name they listen to and its
// arguments.
struct HubEvent {
  std::string name;
  nlohmann::json arguments = nlohmann::json::array();

  // The common shape: one payload object.
  static HubEvent with_payload(std::string name, nlohmann::json payload);
};

// Names of the hub groups.
std::string server_group(std::string_view server_id);
std::string channel_group(std::string_view channel_id);
std::string conversation_group(std::string_view conversation_id);

struct PublishFilter {
  std::string_view except_connection;  // empty: none
  std::string_view except_user;        // empty: none

  static PublishFilter excluding_connection(std::string_view id) { return {id, {}}; }
  static PublishFilter excluding_user(std::string_view id) { return {{}, id}; }
};

// Routes events to hub connections: by group (server:<id>, channel:<id>,
// conversation:<id>) or to every connection of a user. REST handlers publish
// after their change is committed; the hub keeps connections and group
// memberships up to date. Thread-safe. Each event is serialised once and the
// same record is queued on every recipient.
class EventBus {
 public:
  explicit EventBus(std::size_t max_groups_per_connection = 1000)
      : max_groups_per_connection_(max_groups_per_connection) {}

  void attach(std::string connection_id, std::string user_id, std::weak_ptr<EventSink> sink);
  void detach(std::string_view connection_id);

  // False when the connection is unknown or already in as many groups as it
  // may be.
  bool join(std::string_view connection_id, std::string_view group);
  void leave(std::string_view connection_id, std::string_view group);
  bool in_group(std::string_view connection_id, std::string_view group) const;
  // Takes every connection of a user out of the given groups, e.g. when the
  // user no longer belongs to a server.
  void leave_groups_of_user(std::string_view user_id, std::span<const std::string> groups);
  // The connections in a group, each with its user: {connection id, user id}.
  std::vector<std::pair<std::string, std::string>> group_members(std::string_view group) const;

  // Each returns how many connections the event was queued on.
  std::size_t publish_to_group(std::string_view group, const HubEvent& event,
                               PublishFilter filter = {});
  std::size_t publish_to_user(std::string_view user_id, const HubEvent& event);
  std::size_t publish_to_users(std::span<const std::string> user_ids, const HubEvent& event);

  // Closes every connection of a user (sign-out everywhere, a ban).
  void disconnect_user(std::string_view user_id, const std::string& reason);
  // Closes every connection, letting clients reconnect (service shutdown).
  void disconnect_all(const std::string& reason);

  std::size_t connection_count() const;
  std::size_t connections_of(std::string_view user_id) const;
  std::size_t group_size(std::string_view group) const;

 private:
  struct Connection {
    std::string user_id;
    std::weak_ptr<EventSink> sink;
    std::set<std::string, std::less<>> groups;
  };

  std::vector<std::shared_ptr<EventSink>> sinks_of_user_locked(std::string_view user_id) const;

  std::size_t max_groups_per_connection_;
  mutable std::mutex mutex_;
  std::map<std::string, Connection, std::less<>> connections_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> groups_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> users_;
};

}  // namespace murvane::service::realtime
