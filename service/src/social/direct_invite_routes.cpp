// POST /api/servers/{serverId}/invites/direct-messages: a fresh invite to the
// server, delivered as a `murvane-invite:` message in the direct conversation
// of the inviter and the person invited, through the conversations' own send
// path.

#include "conversations/conversation_send.hpp"
#include "http/api_error.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"
#include "social/direct_invite_rules.hpp"
#include "social/direct_invite_store.hpp"

namespace murvane::service::social {

namespace {

namespace bhttp = http::bhttp;
using json = nlohmann::json;

// The message text is this prefix followed directly by the new invite code.
constexpr std::string_view kInvitePrefix = "murvane-invite:";
// Bodies larger than 4 KiB are refused on this route; the body carries only targetUserId.
constexpr std::size_t kSmallBody = 4 * 1024;

std::string target_of(const rest::JsonBody& body) {
  // Limited to 64 characters. When no text comes back, a validation error is raised; text that is
  // not a UUID gets a 400 with invites.target_user_invalid.
  const auto id = body.text("targetUserId", {.max_chars = 64});
  if (!id) rest::fail_validation("targetUserId", "required", "Name the user to invite.");
  if (!servers::is_uuid(*id)) {
    throw http::ApiError(bhttp::status::bad_request, "invites.target_user_invalid",
                         "The user to invite must be named by id.");
  }
  return *id;
}

http::Response send_direct_invite(conversations::ConversationServices& s,
                                  const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  // The route pattern always supplies serverId, so find succeeds.
  const std::string& server_id = ctx.params.find("serverId")->second;
  servers::require_uuid(server_id, "serverId");
  const auto target_id = target_of(rest::JsonBody::parse(ctx.request));

  json invite;
  conversations::StoredMessage stored;
  // The inviter check, the target check, the invite row, the direct conversation and the stored
  // message all run in one transaction call. The message is announced only after that call
  // returns.
  s.messages.db.transaction([&](db::Database& db) {
    const auto inviter = require_inviter(db, server_id, user_id);
    require_invitable(db, inviter, target_id);
    const auto created =
        insert_direct_invite(db, server_id, user_id, kDirectInviteHours, kDirectInviteUses);
    invite = direct_invite_record(db, created);
    const auto direct = conversations::open_direct_in(s, db, user_id, target_id);
    stored = conversations::store_message(s, db, user_id, direct.id,
                                          std::string(kInvitePrefix) + created.code, std::nullopt);
    // Tells the announcement whether this send also created the direct conversation.
    stored.conversation_created = direct.created;
  });
  conversations::announce_message(s, stored);
  // Answers 201 with the invite record and the conversation id.
  return http::json_response(bhttp::status::created, {{"invite", std::move(invite)},
                                                      {"conversationId", stored.conversation_id}});
}

}  // namespace

void add_direct_invite_routes(http::Router& router, conversations::ConversationServices& s) {
  router.add(
      bhttp::verb::post, "/api/servers/{serverId}/invites/direct-messages",
      [&s](const http::RequestContext& ctx) { return send_direct_invite(s, ctx); },
      http::RouteOptions{.max_body_bytes = kSmallBody});
}

}  // namespace murvane::service::social
