#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service::servers {

// A set of permission flags as a bit mask; bit i is kFlagNames[i].
using PermissionSet = std::uint32_t;

// The flags in their canonical order (the order lists are answered in).
inline constexpr std::array<std::string_view, 25> kFlagNames{"Administrator",
                                                             "ManageServerSettings",
                                                             "CreateInvites",
                                                             "ManageInvites",
                                                             "CreateChannels",
                                                             "EditChannels",
                                                             "DeleteChannels",
                                                             "ManageChannelOrder",
                                                             "ManageRoles",
                                                             "KickMembers",
                                                             "MuteMembers",
                                                             "MoveMembers",
                                                             "ManageMessages",
                                                             "AddReactions",
                                                             "ManageReactions",
                                                             "ManageCustomEmoji",
                                                             "UseExternalEmoji",
                                                             "BanMembers",
                                                             "TimeoutMembers",
                                                             "ViewChannel",
                                                             "SendMessages",
                                                             "ReadMessageHistory",
                                                             "Connect",
                                                             "Speak",
                                                             "Stream"};

enum class Flag : unsigned {
  Administrator,
  ManageServerSettings,
  CreateInvites,
  ManageInvites,
  CreateChannels,
  EditChannels,
  DeleteChannels,
  ManageChannelOrder,
  ManageRoles,
  KickMembers,
  MuteMembers,
  MoveMembers,
  ManageMessages,
  AddReactions,
  ManageReactions,
  ManageCustomEmoji,
  UseExternalEmoji,
  BanMembers,
  TimeoutMembers,
  ViewChannel,
  SendMessages,
  ReadMessageHistory,
  Connect,
  Speak,
  Stream,
};

constexpr PermissionSet bit(Flag flag) { return PermissionSet{1} << static_cast<unsigned>(flag); }
inline constexpr PermissionSet kAllPermissions = (PermissionSet{1} << kFlagNames.size()) - 1;

constexpr bool has(PermissionSet set, Flag flag) { return (set & bit(flag)) != 0; }

// What the default role of a new server grants every member.
inline constexpr PermissionSet kDefaultMemberPermissions =
    bit(Flag::CreateInvites) | bit(Flag::AddReactions) | bit(Flag::UseExternalEmoji) |
    bit(Flag::ViewChannel) | bit(Flag::SendMessages) | bit(Flag::ReadMessageHistory) |
    bit(Flag::Connect) | bit(Flag::Speak) | bit(Flag::Stream);

std::optional<Flag> flag_from_name(std::string_view name);

// The flags of `set` as a JSON list of names, in canonical order.
nlohmann::json to_json_list(PermissionSet set);

// Reads a JSON list of flag names. Nothing when it is not a list, holds a
// non-text entry or an unknown name; repeated names are harmless.
std::optional<PermissionSet> from_json_list(const nlohmann::json& list);

// One allow/deny rule on a category or a channel.
enum class TargetType { Everyone, Role, Member };

struct OverrideRule {
  TargetType target_type = TargetType::Everyone;
  std::string target_id;  // role id or user id; empty for Everyone
  PermissionSet allow = 0;
  PermissionSet deny = 0;
};

std::string_view target_type_name(TargetType type);
std::optional<TargetType> target_type_from_name(std::string_view name);

// What the rights computation needs to know about one member.
struct MemberFacts {
  std::string user_id;
  bool is_owner = false;
  std::string default_role_id;
  std::vector<std::string> role_ids;  // held roles, the default role not included
  PermissionSet role_union = 0;       // union of the held roles and the default role
};

// Server-wide rights: every right for the owner and for Administrator,
// otherwise the union of the member's roles including the default role.
PermissionSet server_permissions(const MemberFacts& member);

// Rights in one channel: the server-wide rights, then the category's rules
// (when the channel sits in a category), then the channel's own. On each
// surface the rules apply in the order: everyone (deny, allow), the member's
// roles together (deny, allow), the member (deny, allow). The owner and
// Administrator keep every right whatever the rules say.
PermissionSet channel_permissions(const MemberFacts& member,
                                  const std::vector<OverrideRule>& category_rules,
                                  const std::vector<OverrideRule>& channel_rules);

// Applies one surface's rules to `base`.
PermissionSet apply_rules(PermissionSet base, const MemberFacts& member,
                          const std::vector<OverrideRule>& rules);

}  // namespace murvane::service::servers
