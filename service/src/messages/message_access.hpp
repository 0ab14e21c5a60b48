#pragma once

// Shared checks of the message routes.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "http/api_error.hpp"
#include "http/router.hpp"
#include "messages/message_services.hpp"
#include "messages/message_store.hpp"
#include "servers/access.hpp"

namespace murvane::service::messages {

namespace bhttp = http::bhttp;

[[noreturn]] inline void fail(bhttp::status status, std::string code, std::string message,
                              nlohmann::json metadata = nlohmann::json::object()) {
  throw http::ApiError(status, std::move(code), std::move(message), std::move(metadata));
}

// A text channel the user can see, with the user's standing and rights in it.
struct ChannelAccess {
  servers::Viewer viewer;
  servers::ChannelRow channel;
  servers::PermissionSet rights = 0;

  bool can(servers::Flag flag) const { return servers::has(rights, flag); }
};

// 404 `servers.channel_not_found` for an unknown channel, one of a server the
// user is not in, or one the user cannot see; 400 `messages.request_invalid`
// for a voice channel. Callers hold the connection.
ChannelAccess require_channel(db::Database& db, std::string_view channel_id,
                              std::string_view user_id);

// 403 `messages.operation_forbidden` naming the flag unless it is held.
void require_channel_right(const ChannelAccess& access, servers::Flag flag);

// Refuses a user who may not post now: no SendMessages right (403
// `messages.operation_forbidden`), a text mute or an active time-out (403
// `messages.send_blocked`). Callers hold the connection.
void require_may_post(db::Database& db, const ChannelAccess& access);

// 403 `messages.send_blocked` (reason `timed_out`) while the member's
// time-out lasts.
void require_not_timed_out(const servers::MemberRow& member);

// Members who may read the channel (ViewChannel and ReadMessageHistory).
std::vector<std::string> channel_readers(db::Database& db, const servers::ChannelRow& channel);

// 429 `messages.slowmode_rate_limited` while the channel's slow mode keeps
// the user waiting; ManageMessages passes. Callers hold the connection.
void check_slowmode(db::Database& db, const ChannelAccess& access);

// Takes one reaction, pin, vote or report from the user's budget: 429
// `common.rate_limited` with `retryAfterSeconds` when it is spent.
void take_action_budget(MessageServices& services, std::string_view user_id);

// Signs the attachment addresses inside message records.
AttachmentUrl record_urls(MessageServices& services);

// MessageUpdated for a channel message to the users watching the channel,
// each with their own reactions and votes marked. Call after the commit.
void announce_message_update(MessageServices& services, std::string_view channel_id,
                             std::string_view message_id);

// Takes one message from the user's send budget: 429 `messages.rate_limited`
// with `retryAfterSeconds` when it is spent.
void take_send_budget(MessageServices& services, std::string_view user_id);

// The path parameter `name`, checked to be a UUID (400 `common.invalid_id`).
std::string path_id(const http::RequestContext& ctx, std::string_view name);

http::Response no_content(const http::RequestContext& ctx);

}  // namespace murvane::service::messages
