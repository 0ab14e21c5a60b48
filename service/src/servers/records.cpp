/*
 * Builds the JSON records the API sends for servers, categories, channels, roles, members and
 * permission overrides, each a flat object keyed by camelCase names. Optional text fields go
 * through nullable, so an absent value still appears, as JSON null. Permission sets go out as name
 * lists through to_json_list. Only the server record takes the database, because it counts members
 * while being built.
 */
#include "servers/records.hpp"

#include "rest/ids.hpp"

namespace murvane::service::servers {

namespace {
// An empty optional becomes JSON null and a present one becomes its string, so every optional key
// is always present in a record.
nlohmann::json nullable(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
}  // namespace

// rights is the caller's own permission set and fills currentUserPermissions; memberCount is read
// through member_count each time a record is built.
nlohmann::json server_json(db::Database& db, const ServerRow& server, PermissionSet rights) {
  return {{"id", server.id},
          {"name", server.name},
          {"iconUrl", nullable(server.icon_url)},
          {"backgroundUrl", nullable(server.background_url)},
          {"ownerId", server.owner_id},
          {"memberCount", member_count(db, server.id)},
          {"vanityCode", nullable(server.vanity_code)},
          {"createdAt", server.created_at},
          {"currentUserPermissions", to_json_list(rights)}};
}

nlohmann::json category_json(const CategoryRow& category) {
  return {{"id", category.id},
          {"serverId", category.server_id},
          {"name", category.name},
          {"position", category.position}};
}

nlohmann::json channel_json(const ChannelRow& channel, PermissionSet rights) {
  // The same list fills both effectivePermissions and currentUserPermissions, so it is built once
  // and copied into both keys.
  const auto list = to_json_list(rights);
  // canPublishMicrophone and canShareScreen come from the Speak and Stream flags of the same
  // rights passed in.
  return {{"id", channel.id},
          {"serverId", channel.server_id},
          {"categoryId", nullable(channel.category_id)},
          {"name", channel.name},
          {"topic", nullable(channel.topic)},
          {"type", channel.type},
          {"position", channel.position},
          {"slowmodeSeconds", channel.slowmode_seconds},
          {"effectivePermissions", list},
          {"currentUserPermissions", list},
          {"canPublishMicrophone", has(rights, Flag::Speak)},
          {"canShareScreen", has(rights, Flag::Stream)}};
}

nlohmann::json role_json(const RoleRow& role) {
  return {{"id", role.id},
          {"name", role.name},
          {"colorHex", nullable(role.color_hex)},
          {"position", role.position},
          {"permissions", to_json_list(role.permissions)},
          {"displaySeparately", role.display_separately},
          {"mentionable", role.mentionable},
          {"isSystemDefault", role.is_system_default}};
}

// Without a presence lookup every member is reported offline; with one, the lookup picks the
// status from the user id and the stored preferred status. timedOutUntil is compared with
// rest::now_iso() as text, so both must use one ISO layout for that comparison to order times
// correctly.
nlohmann::json member_json(const MemberRow& member, const PresenceLookup& presence) {
  return {{"userId", member.user_id},
          {"username", member.username},
          {"displayName", member.display_name},
          {"nickname", nullable(member.nickname)},
          {"avatarUrl", nullable(member.avatar_url)},
          {"status",
           presence ? presence(member.user_id, member.preferred_status) : std::string("offline")},
          {"roleIds", member.role_ids},
          {"isMuted", member.is_muted},
          {"isTextMuted", member.is_text_muted},
          // A time-out that has run out is no time-out.
          {"timedOutUntil", member.timed_out_until && *member.timed_out_until > rest::now_iso()
                                ? nlohmann::json(*member.timed_out_until)
                                : nlohmann::json(nullptr)},
          {"mentionsEnabled", member.mentions_enabled},
          {"joinedAt", member.joined_at},
          {"isBot", false}};
}

// The rule's single target_id goes into targetRoleId or targetUserId according to the target type,
// and the other key is null; a type that is neither leaves both null.
nlohmann::json override_json(const OverrideRule& rule) {
  const bool role = rule.target_type == TargetType::Role;
  const bool member = rule.target_type == TargetType::Member;
  return {{"targetType", std::string(target_type_name(rule.target_type))},
          {"targetRoleId", role ? nlohmann::json(rule.target_id) : nlohmann::json(nullptr)},
          {"targetUserId", member ? nlohmann::json(rule.target_id) : nlohmann::json(nullptr)},
          {"allowPermissions", to_json_list(rule.allow)},
          {"denyPermissions", to_json_list(rule.deny)}};
}

}  // namespace murvane::service::servers
