#pragma once

// Who may send whom an invite to a server through their direct conversation.
// Each check names the status and error code it answers with; a refused
// invite creates nothing and posts nothing. The rules in prose:
// service/docs/social.md.

#include <string_view>

#include "db/database.hpp"
#include "servers/access.hpp"

namespace murvane::service::social {

// Direct invites last a day and admit one person.
inline constexpr std::int64_t kDirectInviteHours = 24;
inline constexpr std::int64_t kDirectInviteUses = 1;

// The inviter's standing in the server: 404 `invites.server_not_found` for a
// server that does not exist or that the user is not a member of; 403
// `servers.forbidden` without `CreateInvites`.
servers::Viewer require_inviter(db::Database& db, std::string_view server_id,
                                std::string_view user_id);

// The person invited: 400 `invites.target_user_invalid` for oneself; 404
// `invites.target_user_not_found` for no such user; 409
// `invites.target_already_member` for a member of the server; 403
// `invites.direct_message_blocked` when either blocked the other; 403
// `invites.direct_message_disabled` when they are neither friends nor members
// of one server (so they may not write to each other directly).
void require_invitable(db::Database& db, const servers::Viewer& inviter,
                       std::string_view target_id);

}  // namespace murvane::service::social
