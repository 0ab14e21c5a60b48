/*
 * Connects server data to the realtime hub. ServerGroupAccess answers the hub's group access
 * questions from the database, and ServerPresenceAudience tells presence which servers and friends
 * a user has. HubStructureEvents publishes server events on the event bus. After events that can
 * change rights, it rechecks each connection in the server's channel groups through the access
 * policy and removes the ones that may no longer view. The two id helpers supply the lists these
 * classes walk.
 */
#include "servers/hub_bridge.hpp"

#include <map>

#include "servers/access.hpp"
#include "servers/ids.hpp"
#include "servers/store.hpp"

namespace murvane::service::servers {

ServerGroupAccess::ServerGroupAccess(db::Database& db, ConversationCheck conversations)
    : db_(db), conversations_(std::move(conversations)) {}

bool ServerGroupAccess::is_server_member(std::string_view user_id,
                                         std::string_view server_id) const {
  // Malformed ids are refused before any database work.
  if (!is_uuid(server_id)) return false;
  return db_.with_connection([&](db::Database& db) { return is_member(db, server_id, user_id); });
}

bool ServerGroupAccess::can_view_channel(std::string_view user_id,
                                         std::string_view channel_id) const {
  if (!is_uuid(channel_id)) return false;
  return db_.with_connection([&](db::Database& db) {
    // The channel is found by id alone; its own server_id then decides whose membership and rights
    // count. A non-member gets no viewer and so gets false.
    const auto channel = find_channel_anywhere(db, channel_id);
    if (!channel) return false;
    const auto viewer = find_viewer(db, channel->server_id, user_id);
    return viewer && has(channel_rights(db, *viewer, *channel), Flag::ViewChannel);
  });
}

bool ServerGroupAccess::is_conversation_member(std::string_view user_id,
                                               std::string_view conversation_id) const {
  // Without a conversation check, every conversation group is refused.
  return conversations_ && conversations_(user_id, conversation_id);
}

std::vector<std::string> server_ids_of_user(db::Database& db, std::string_view user_id) {
  return db.with_connection([&](db::Database& conn) {
    std::vector<std::string> ids;
    for (const auto& server : servers_of_user(conn, user_id)) ids.push_back(server.id);
    return ids;
  });
}

ServerPresenceAudience::ServerPresenceAudience(db::Database& db, FriendsOf friends)
    : db_(db), friends_(std::move(friends)) {}

std::vector<std::string> ServerPresenceAudience::servers_of(std::string_view user_id) const {
  return server_ids_of_user(db_, user_id);
}

std::vector<std::string> ServerPresenceAudience::friends_of(std::string_view user_id) const {
  // With no friends callback, the user has no friends to reach.
  return friends_ ? friends_(user_id) : std::vector<std::string>{};
}

std::vector<std::string> channel_ids_of_server(db::Database& db, std::string_view server_id) {
  return db.with_connection([&](db::Database& conn) {
    std::vector<std::string> ids;
    for (const auto& channel : channels_of(conn, server_id)) ids.push_back(channel.id);
    return ids;
  });
}

HubStructureEvents::HubStructureEvents(std::shared_ptr<realtime::EventBus> bus,
                                       std::shared_ptr<const hub::AccessPolicy> policy,
                                       ChannelsOf channels_of)
    : bus_(std::move(bus)), policy_(std::move(policy)), channels_of_(std::move(channels_of)) {}

void HubStructureEvents::to_server(std::string_view server_id, std::string_view event,
                                   const nlohmann::json& args) {
  bus_->publish_to_group(realtime::server_group(server_id),
                         realtime::HubEvent::with_payload(std::string(event), args));
  // Only these three events start the audit; the event itself is published first in every case.
  if (event == "ChannelLayoutChanged" || event == "ServerRolesChanged" ||
      event == "ServerMembersChanged") {
    audit_channel_groups(server_id);
  }
}

void HubStructureEvents::audit_channel_groups(std::string_view server_id) {
  // Without a policy or a way to list channels, the audit has nothing to decide with and is
  // skipped.
  if (!policy_ || !channels_of_) return;
  for (const auto& channel_id : channels_of_(server_id)) {
    const auto group = realtime::channel_group(channel_id);
    // The map is rebuilt for each channel, so a user with several connections in one group is
    // asked about once per channel, and each of that user's connections leaves when refused.
    std::map<std::string, bool, std::less<>> may_view;  // per user, asked once
    for (const auto& [connection_id, user_id] : bus_->group_members(group)) {
      auto known = may_view.find(user_id);
      if (known == may_view.end()) {
        known = may_view.emplace(user_id, policy_->can_view_channel(user_id, channel_id)).first;
      }
      if (!known->second) bus_->leave(connection_id, group);
    }
  }
}

void HubStructureEvents::to_user(std::string_view user_id, std::string_view event,
                                 const nlohmann::json& args) {
  bus_->publish_to_user(user_id, realtime::HubEvent::with_payload(std::string(event), args));
}

void HubStructureEvents::drop_from_server(std::string_view user_id, std::string_view server_id) {
  // A one-element list, so the user leaves only this server's group and keeps every other group.
  const std::string groups[] = {realtime::server_group(server_id)};
  bus_->leave_groups_of_user(user_id, groups);
}

}  // namespace murvane::service::servers
