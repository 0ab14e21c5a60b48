#include "servers/hub_bridge.hpp"

#include "servers/access.hpp"
#include "servers/ids.hpp"

namespace murvane::service::servers {

ServerGroupAccess::ServerGroupAccess(db::Database& db, ConversationCheck conversations)
    : db_(db), conversations_(std::move(conversations)) {}

bool ServerGroupAccess::is_server_member(std::string_view user_id,
                                         std::string_view server_id) const {
  if (!is_uuid(server_id)) return false;
  return db_.with_connection([&](db::Database& db) { return is_member(db, server_id, user_id); });
}

bool ServerGroupAccess::can_view_channel(std::string_view user_id,
                                         std::string_view channel_id) const {
  if (!is_uuid(channel_id)) return false;
  return db_.with_connection([&](db::Database& db) {
    const auto channel = find_channel_anywhere(db, channel_id);
    if (!channel) return false;
    const auto viewer = find_viewer(db, channel->server_id, user_id);
    return viewer && has(channel_rights(db, *viewer, *channel), Flag::ViewChannel);
  });
}

bool ServerGroupAccess::is_conversation_member(std::string_view user_id,
                                               std::string_view conversation_id) const {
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
  return friends_ ? friends_(user_id) : std::vector<std::string>{};
}

HubStructureEvents::HubStructureEvents(std::shared_ptr<realtime::EventBus> bus)
    : bus_(std::move(bus)) {}

void HubStructureEvents::to_server(std::string_view server_id, std::string_view event,
                                   const nlohmann::json& args) {
  bus_->publish_to_group(realtime::server_group(server_id),
                         realtime::HubEvent::with_payload(std::string(event), args));
}

void HubStructureEvents::to_user(std::string_view user_id, std::string_view event,
                                 const nlohmann::json& args) {
  bus_->publish_to_user(user_id, realtime::HubEvent::with_payload(std::string(event), args));
}

void HubStructureEvents::drop_from_server(std::string_view user_id, std::string_view server_id,
                                          std::span<const std::string> channel_ids) {
  std::vector<std::string> groups{realtime::server_group(server_id)};
  for (const auto& channel_id : channel_ids) groups.push_back(realtime::channel_group(channel_id));
  bus_->leave_groups_of_user(user_id, groups);
}

}  // namespace murvane::service::servers
