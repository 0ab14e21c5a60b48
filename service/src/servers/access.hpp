#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "servers/permissions.hpp"
#include "servers/store.hpp"

namespace murvane::service::servers {

// Rank of the owner: above every role.
inline constexpr std::int64_t kOwnerRank = std::numeric_limits<std::int64_t>::max();

// One user's standing in one server: membership, roles, server-wide rights
// and rank (the highest position among the member's roles other than the
// default role; 0 with none).
struct Viewer {
  ServerRow server;
  std::string user_id;
  MemberFacts facts;
  PermissionSet permissions = 0;
  std::int64_t rank = 0;

  bool is_owner() const { return facts.is_owner; }
  bool can(Flag flag) const { return has(permissions, flag); }
};

// The user's standing, or nothing when the server does not exist or the user
// is not a member. Callers hold the connection.
std::optional<Viewer> find_viewer(db::Database& db, std::string_view server_id,
                                  std::string_view user_id);

// As find_viewer; a server that is missing or not the user's answers 404
// `moderation.server_not_found`, so non-members learn nothing of it.
Viewer require_viewer(db::Database& db, std::string_view server_id, std::string_view user_id);

// 403 `servers.forbidden` naming the flag, unless the viewer holds it.
void require_right(const Viewer& viewer, Flag flag);
// 403 unless the viewer holds at least one of the flags.
void require_any_right(const Viewer& viewer, std::initializer_list<Flag> flags);
// 403 `servers.owner_only` unless the viewer owns the server.
void require_owner(const Viewer& viewer);

// Rank of any member of the server (kOwnerRank for the owner).
std::int64_t member_rank(db::Database& db, const ServerRow& server, std::string_view user_id);

// Acting on another member: the owner may act on anyone but the owner; others
// only on members ranked below themselves and never on the owner. 403
// `servers.rank_too_low` otherwise.
void require_outranks(db::Database& db, const Viewer& viewer, std::string_view target_user_id);

// Managing a role: the owner may manage any role; others need a rank above
// the role's position (the default role: any rank above 0). 403
// `servers.rank_too_low` otherwise.
void require_role_manageable(const Viewer& viewer, const RoleRow& role);

// The viewer's rights in a channel, category and channel rules applied.
PermissionSet channel_rights(db::Database& db, const Viewer& viewer, const ChannelRow& channel);

// The members holding every one of `required` in a channel, by the same rules
// as channel_rights. Reads the server's roles, memberships and the two rule
// surfaces once for all members: it runs for every message sent.
std::vector<std::string> members_with_channel_rights(db::Database& db, const ChannelRow& channel,
                                                     PermissionSet required);

}  // namespace murvane::service::servers
