/*
 * Checks that run before a direct invite is made: require_inviter resolves the caller's standing
 * in the server and demands the invite right, then require_invitable vets the target against that
 * Viewer. Every refusal throws an http::ApiError through fail, so a caller that gets past both
 * calls may go on to create the invite.
 */
#include "social/direct_invite_rules.hpp"

#include "http/api_error.hpp"
#include "servers/store.hpp"
#include "social/profile_store.hpp"
#include "social/relationship.hpp"

namespace murvane::service::social {

namespace {

namespace bhttp = http::bhttp;

// Never returns, so callers can dereference or return after a failing branch without a fallthrough
// path.
[[noreturn]] void fail(bhttp::status status, std::string code, std::string message) {
  throw http::ApiError(status, std::move(code), std::move(message));
}

}  // namespace

servers::Viewer require_inviter(db::Database& db, std::string_view server_id,
                                std::string_view user_id) {
  auto viewer = servers::find_viewer(db, server_id, user_id);
  // find_viewer gives no Viewer when the server is absent or the user has no standing there, and
  // both cases answer the same 404.
  if (!viewer) {
    fail(bhttp::status::not_found, "invites.server_not_found", "The server was not found.");
  }
  servers::require_right(*viewer, servers::Flag::CreateInvites);
  return std::move(*viewer);
}

void require_invitable(db::Database& db, const servers::Viewer& inviter,
                       std::string_view target_id) {
  // The self check comes first, so inviting oneself answers 400 without any user lookup.
  if (target_id == inviter.user_id) {
    fail(bhttp::status::bad_request, "invites.target_user_invalid", "You cannot invite yourself.");
  }
  if (!find_user(db, target_id)) {
    fail(bhttp::status::not_found, "invites.target_user_not_found", "The user was not found.");
  }
  if (servers::is_member(db, inviter.server.id, target_id)) {
    fail(bhttp::status::conflict, "invites.target_already_member",
         "This user is already a member of the server.");
  }
  const auto relationship = relationship_between(db, inviter.user_id, target_id);
  if (relationship.viewer_blocks || relationship.blocked_by_other) {
    fail(bhttp::status::forbidden, "invites.direct_message_blocked",
         "You cannot send direct messages to this user.");
  }
  // Either condition is enough: friendship, or any one server in common, which need not be the
  // server of the invite.
  if (!relationship.is_friend() && !share_a_server(db, inviter.user_id, target_id)) {
    fail(bhttp::status::forbidden, "invites.direct_message_disabled",
         "You can send invites only to friends and people who share a server with you.");
  }
}

}  // namespace murvane::service::social
