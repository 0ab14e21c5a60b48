/*
 * Routes hub events to live connections through three maps kept in step under one mutex.
 * connections_ holds each connection's user, weak sink and joined groups, while groups_ and users_
 * index connection ids by group and by user. Membership calls update the connection record and the
 * index together, and erase_from_index drops index keys that become empty. Publishing collects the
 * live sinks under the lock, then serialises the event once and delivers the shared record after
 * the lock is released. Sinks are held weakly, so a connection whose sink has expired is skipped
 * without error.
 */
#include "realtime/event_bus.hpp"

#include "hub/hub_protocol.hpp"

namespace murvane::service::realtime {

HubEvent HubEvent::with_payload(std::string name, nlohmann::json payload) {
  return HubEvent{std::move(name), nlohmann::json::array({std::move(payload)})};
}

std::string server_group(std::string_view server_id) { return "server:" + std::string(server_id); }
std::string channel_group(std::string_view channel_id) {
  return "channel:" + std::string(channel_id);
}
std::string conversation_group(std::string_view conversation_id) {
  return "conversation:" + std::string(conversation_id);
}

namespace {

// The record is shared by pointer so every recipient queues the same bytes.
std::shared_ptr<const std::string> record_of(const HubEvent& event) {
  return std::make_shared<const std::string>(hub::invocation_record(event.name, event.arguments));
}

// Removes one member and deletes the key once its set is empty. This way group_size and
// connections_of report zero, not an empty set, and the maps do not grow with stale keys. A
// missing key or member is ignored.
template <typename Map, typename Key>
void erase_from_index(Map& index, const Key& key, std::string_view member) {
  const auto it = index.find(key);
  if (it == index.end()) return;
  if (const auto m = it->second.find(member); m != it->second.end()) it->second.erase(m);
  if (it->second.empty()) index.erase(it);
}

}  // namespace

// users_ is indexed before user_id and connection_id are moved into the Connection, so that order
// must stay.
void EventBus::attach(std::string connection_id, std::string user_id,
                      std::weak_ptr<EventSink> sink) {
  std::lock_guard lock(mutex_);
  users_[user_id].insert(connection_id);
  connections_[std::move(connection_id)] = Connection{std::move(user_id), std::move(sink), {}};
}

void EventBus::detach(std::string_view connection_id) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connection_id);
  if (it == connections_.end()) return;
  // Every group recorded on the connection is cleared from groups_ before the record goes,
  // otherwise group indexes would keep ids with no connection.
  for (const auto& group : it->second.groups) erase_from_index(groups_, group, connection_id);
  erase_from_index(users_, it->second.user_id, connection_id);
  connections_.erase(it);
}

bool EventBus::join(std::string_view connection_id, std::string_view group) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connection_id);
  if (it == connections_.end()) return false;
  // Rejoining a group already held succeeds even when the connection is at its limit. Only a new
  // group counts against max_groups_per_connection_: with a limit of 1000 and 1000 groups held, a
  // new group returns false.
  if (it->second.groups.contains(group)) return true;
  if (it->second.groups.size() >= max_groups_per_connection_) return false;
  it->second.groups.emplace(group);
  auto members = groups_.find(group);
  if (members == groups_.end())
    members = groups_.emplace(std::string(group), std::set<std::string, std::less<>>{}).first;
  members->second.emplace(connection_id);
  return true;
}

void EventBus::leave(std::string_view connection_id, std::string_view group) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connection_id);
  if (it == connections_.end()) return;
  if (const auto g = it->second.groups.find(group); g != it->second.groups.end()) {
    it->second.groups.erase(g);
  }
  // The group index is cleaned even when the connection's own set did not list the group.
  erase_from_index(groups_, group, connection_id);
}

void EventBus::leave_groups_of_user(std::string_view user_id, std::span<const std::string> groups) {
  std::lock_guard lock(mutex_);
  const auto ids = users_.find(user_id);
  if (ids == users_.end()) return;
  // Only groups the connection actually holds are erased, so asking to leave a group it never
  // joined does nothing.
  for (const auto& id : ids->second) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) continue;
    for (const auto& group : groups) {
      if (const auto g = it->second.groups.find(group); g != it->second.groups.end()) {
        it->second.groups.erase(g);
        erase_from_index(groups_, group, id);
      }
    }
  }
}

std::vector<std::pair<std::string, std::string>> EventBus::group_members(
    std::string_view group) const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> members;
  const auto ids = groups_.find(group);
  if (ids == groups_.end()) return members;
  for (const auto& id : ids->second) {
    if (const auto it = connections_.find(id); it != connections_.end()) {
      members.emplace_back(id, it->second.user_id);
    }
  }
  return members;
}

bool EventBus::in_group(std::string_view connection_id, std::string_view group) const {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connection_id);
  return it != connections_.end() && it->second.groups.contains(group);
}

std::size_t EventBus::publish_to_group(std::string_view group, const HubEvent& event,
                                       PublishFilter filter) {
  // Sinks are gathered under the lock and used after it is released. That keeps serialisation and
  // delivery out of the critical section, and lets a sink call back into the bus without relocking
  // the non-recursive mutex.
  std::vector<std::shared_ptr<EventSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    const auto members = groups_.find(group);
    if (members == groups_.end()) return 0;
    sinks.reserve(members->second.size());
    for (const auto& id : members->second) {
      // An empty filter field excludes nobody. The connection filter is checked first because it
      // needs no lookup.
      if (!filter.except_connection.empty() && id == filter.except_connection) continue;
      const auto it = connections_.find(id);
      if (it == connections_.end()) continue;
      if (!filter.except_user.empty() && it->second.user_id == filter.except_user) continue;
      if (auto sink = it->second.sink.lock()) sinks.push_back(std::move(sink));
    }
  }
  if (sinks.empty()) return 0;
  // Serialised outside the lock, once for everyone.
  const auto record = record_of(event);
  for (const auto& sink : sinks) sink->deliver(record);
  // The count covers only sinks still alive, not every id in the group.
  return sinks.size();
}

// Reads users_ and connections_ without locking, so the caller must already hold mutex_.
std::vector<std::shared_ptr<EventSink>> EventBus::sinks_of_user_locked(
    std::string_view user_id) const {
  std::vector<std::shared_ptr<EventSink>> sinks;
  const auto ids = users_.find(user_id);
  if (ids == users_.end()) return sinks;
  for (const auto& id : ids->second) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) continue;
    if (auto sink = it->second.sink.lock()) sinks.push_back(std::move(sink));
  }
  return sinks;
}

std::size_t EventBus::publish_to_user(std::string_view user_id, const HubEvent& event) {
  const std::string id(user_id);
  // The span points at a local that outlives the call it is passed to.
  return publish_to_users(std::span<const std::string>(&id, 1), event);
}

std::size_t EventBus::publish_to_users(std::span<const std::string> user_ids,
                                       const HubEvent& event) {
  std::vector<std::shared_ptr<EventSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    // A user listed twice has their sinks collected twice, so each of their connections gets the
    // event twice and the count includes both.
    for (const auto& user_id : user_ids) {
      auto more = sinks_of_user_locked(user_id);
      sinks.insert(sinks.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    }
  }
  if (sinks.empty()) return 0;
  const auto record = record_of(event);
  for (const auto& sink : sinks) sink->deliver(record);
  return sinks.size();
}

void EventBus::disconnect_user(std::string_view user_id, const std::string& reason) {
  std::vector<std::shared_ptr<EventSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_of_user_locked(user_id);
  }
  // allow_reconnect is false here and true in disconnect_all. The bus maps are not changed by
  // either call.
  for (const auto& sink : sinks) sink->disconnect(reason, /*allow_reconnect=*/false);
}

void EventBus::disconnect_all(const std::string& reason) {
  std::vector<std::shared_ptr<EventSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, connection] : connections_) {
      if (auto sink = connection.sink.lock()) sinks.push_back(std::move(sink));
    }
  }
  for (const auto& sink : sinks) sink->disconnect(reason, /*allow_reconnect=*/true);
}

std::size_t EventBus::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::size_t EventBus::connections_of(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const auto it = users_.find(user_id);
  return it == users_.end() ? 0 : it->second.size();
}

std::size_t EventBus::group_size(std::string_view group) const {
  std::lock_guard lock(mutex_);
  const auto it = groups_.find(group);
  return it == groups_.end() ? 0 : it->second.size();
}

}  // namespace murvane::service::realtime
