/*
 * Maps permission flags to and from their names and JSON lists, and works out a member's rights.
 * server_permissions gives the server-wide rights from owner status or the role union.
 * channel_permissions starts from those rights and runs apply_rules twice: once over the
 * category's rules, then over the channel's rules, each pass taking the previous result. A flag's
 * bit position equals its index in kFlagNames, and every conversion here relies on that shared
 * order.
 */
#include "servers/permissions.hpp"

#include <algorithm>

namespace murvane::service::servers {

// Linear search over kFlagNames. The index found is cast straight to Flag because the enum and the
// name table share one order. Matching is exact and case-sensitive.
std::optional<Flag> flag_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
    if (kFlagNames[i] == name) return static_cast<Flag>(i);
  }
  return std::nullopt;
}

nlohmann::json to_json_list(PermissionSet set) {
  auto list = nlohmann::json::array();
  for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
    // Walks the bits in index order, so names come out in canonical order and bits past the last
    // flag are ignored. For example, set 0b101 gives ["Administrator", "CreateInvites"].
    if (set & (PermissionSet{1} << i)) list.push_back(std::string(kFlagNames[i]));
  }
  return list;
}

// One bad entry rejects the whole list, not just that entry. An empty array gives the set 0.
std::optional<PermissionSet> from_json_list(const nlohmann::json& list) {
  if (!list.is_array()) return std::nullopt;
  PermissionSet set = 0;
  for (const auto& entry : list) {
    if (!entry.is_string()) return std::nullopt;
    const auto flag = flag_from_name(entry.get_ref<const std::string&>());
    if (!flag) return std::nullopt;
    set |= bit(*flag);
  }
  return set;
}

std::string_view target_type_name(TargetType type) {
  switch (type) {
    case TargetType::Everyone:
      return "Everyone";
    case TargetType::Role:
      return "Role";
    case TargetType::Member:
      return "Member";
  }
  // Reached only for a value outside the three enumerators.
  return "Everyone";
}

std::optional<TargetType> target_type_from_name(std::string_view name) {
  if (name == "Everyone") return TargetType::Everyone;
  if (name == "Role") return TargetType::Role;
  if (name == "Member") return TargetType::Member;
  return std::nullopt;
}

PermissionSet server_permissions(const MemberFacts& member) {
  if (member.is_owner) return kAllPermissions;
  // Administrator held through any role, including the default role, grants every right
  // server-wide.
  if (has(member.role_union, Flag::Administrator)) return kAllPermissions;
  // The mask drops any stray bits above the defined flags.
  return member.role_union & kAllPermissions;
}

// Each step clears the deny bits and then sets the allow bits, so on one flag an allow in the same
// step wins. Trace: base {ViewChannel, SendMessages}; an everyone rule denies SendMessages; a held
// role allows SendMessages, which restores it; a member rule denies ViewChannel; the result is
// {SendMessages}.
PermissionSet apply_rules(PermissionSet base, const MemberFacts& member,
                          const std::vector<OverrideRule>& rules) {
  // A surface rule never grants or withdraws Administrator: that is a
  // server-wide right only.
  constexpr PermissionSet kSurfaceMask = kAllPermissions & ~bit(Flag::Administrator);
  PermissionSet result = base;
  // Everyone first: a rule on the default role counts as an everyone rule.
  for (const auto& rule : rules) {
    const bool everyone =
        rule.target_type == TargetType::Everyone ||
        (rule.target_type == TargetType::Role && rule.target_id == member.default_role_id);
    // Everyone rules apply one by one in list order, so a later rule can undo an earlier one.
    if (everyone) result = (result & ~(rule.deny & kSurfaceMask)) | (rule.allow & kSurfaceMask);
  }
  PermissionSet role_deny = 0;
  PermissionSet role_allow = 0;
  for (const auto& rule : rules) {
    // Default-role rules were already applied as everyone rules. Rules for roles the member does
    // not hold are skipped.
    if (rule.target_type != TargetType::Role || rule.target_id == member.default_role_id) continue;
    if (std::find(member.role_ids.begin(), member.role_ids.end(), rule.target_id) ==
        member.role_ids.end()) {
      continue;
    }
    // Denies and allows of all held roles are merged before applying, so the order of role rules
    // does not matter. An allow from any held role beats a deny from another.
    role_deny |= rule.deny;
    role_allow |= rule.allow;
  }
  result = (result & ~(role_deny & kSurfaceMask)) | (role_allow & kSurfaceMask);
  for (const auto& rule : rules) {
    // Member rules apply in list order after the role step, so they have the last word.
    if (rule.target_type == TargetType::Member && rule.target_id == member.user_id) {
      result = (result & ~(rule.deny & kSurfaceMask)) | (rule.allow & kSurfaceMask);
    }
  }
  return result & kAllPermissions;
}

PermissionSet channel_permissions(const MemberFacts& member,
                                  const std::vector<OverrideRule>& category_rules,
                                  const std::vector<OverrideRule>& channel_rules) {
  const PermissionSet base = server_permissions(member);
  // The owner and Administrator return before any rule runs, so no deny can reach them.
  if (base == kAllPermissions && (member.is_owner || has(base, Flag::Administrator))) {
    return kAllPermissions;
  }
  // Category rules apply first and channel rules override them. An empty rule list only masks the
  // rights.
  return apply_rules(apply_rules(base, member, category_rules), member, channel_rules);
}

}  // namespace murvane::service::servers
