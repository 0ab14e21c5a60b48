#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "hub/access_policy.hpp"
#include "realtime/event_bus.hpp"
#include "realtime/presence.hpp"
#include "servers/events.hpp"

namespace murvane::service::servers {

// Hub groups of servers and channels: a server's group is open to its
// members, a channel's group to the members who can see the channel.
// Conversation groups are answered by `conversations` (refused without it).
class ServerGroupAccess final : public hub::AccessPolicy {
 public:
  using ConversationCheck =
      std::function<bool(std::string_view user_id, std::string_view conversation_id)>;

  explicit ServerGroupAccess(db::Database& db, ConversationCheck conversations = {});

  bool is_server_member(std::string_view user_id, std::string_view server_id) const override;
  bool can_view_channel(std::string_view user_id, std::string_view channel_id) const override;
  bool is_conversation_member(std::string_view user_id,
                              std::string_view conversation_id) const override;

 private:
  db::Database& db_;
  ConversationCheck conversations_;
};

// The ids of the servers a user belongs to.
std::vector<std::string> server_ids_of_user(db::Database& db, std::string_view user_id);

// Presence reaches the groups of the user's servers; friends are answered by
// `friends` (nobody without it).
class ServerPresenceAudience final : public realtime::PresenceAudience {
 public:
  using FriendsOf = std::function<std::vector<std::string>(std::string_view user_id)>;

  explicit ServerPresenceAudience(db::Database& db, FriendsOf friends = {});

  std::vector<std::string> servers_of(std::string_view user_id) const override;
  std::vector<std::string> friends_of(std::string_view user_id) const override;

 private:
  db::Database& db_;
  FriendsOf friends_;
};

// The ids of a server's channels.
std::vector<std::string> channel_ids_of_server(db::Database& db, std::string_view server_id);

// Server events published through the hub's event bus. With a policy and a
// way to list a server's channels, changes that can take rights away (layout
// and overrides, roles, members' roles) also take connections out of the
// channel groups their users may no longer see.
class HubStructureEvents final : public StructureEvents {
 public:
  using ChannelsOf = std::function<std::vector<std::string>(std::string_view server_id)>;

  explicit HubStructureEvents(std::shared_ptr<realtime::EventBus> bus,
                              std::shared_ptr<const hub::AccessPolicy> policy = nullptr,
                              ChannelsOf channels_of = {});

  void to_server(std::string_view server_id, std::string_view event,
                 const nlohmann::json& args) override;
  void to_user(std::string_view user_id, std::string_view event,
               const nlohmann::json& args) override;
  void drop_from_server(std::string_view user_id, std::string_view server_id) override;

 private:
  void audit_channel_groups(std::string_view server_id);

  std::shared_ptr<realtime::EventBus> bus_;
  std::shared_ptr<const hub::AccessPolicy> policy_;
  ChannelsOf channels_of_;
};

}  // namespace murvane::service::servers
