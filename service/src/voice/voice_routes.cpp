// Voice rooms over REST: joining and leaving channel and conversation rooms,
// who is in them, ringing a conversation, moving a member and the media
// server's webhook.

#include <chrono>

#include "conversations/conversation_rules.hpp"
#include "conversations/conversation_store.hpp"
#include "http/api_error.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/access.hpp"
#include "servers/ids.hpp"
#include "voice/media_webhook.hpp"
#include "voice/room_token.hpp"
#include "voice/voice_admission.hpp"
#include "voice/voice_announcer.hpp"
#include "voice/voice_services.hpp"

namespace murvane::service::voice {

namespace {

namespace bhttp = http::bhttp;
using json = nlohmann::json;
using servers::Flag;

// Request-body cap passed to every POST and PUT route below: 64 * 1024 = 65536 bytes. The GET
// routes leave the router's default.
constexpr std::size_t kSmallBody = 64 * 1024;

// Throws ApiError instead of returning. Being [[noreturn]], it can end any branch, including in
// lambdas that must otherwise return a response.
[[noreturn]] void fail(bhttp::status status, std::string code, std::string message) {
  throw http::ApiError(status, std::move(code), std::move(message));
}

// Reads a route parameter and passes it through servers::require_uuid before returning it. The
// lookup dereferences without a check, so `name` must be a placeholder in that route's pattern.
std::string path_id(const http::RequestContext& ctx, std::string_view name) {
  const std::string& value = ctx.params.find(name)->second;
  servers::require_uuid(value, name);
  return value;
}

// 204 with the request's HTTP version. no-store keeps caches from holding the answer, and
// prepare_payload sets the length headers for the empty body.
http::Response no_content(const http::RequestContext& ctx) {
  http::StringResponse response{bhttp::status::no_content, ctx.request.version()};
  response.set(bhttp::field::cache_control, "no-store");
  response.prepare_payload();
  return response;
}

http::Response ok(const json& body) { return http::json_response(bhttp::status::ok, body); }

// Whole seconds since the Unix epoch from the system clock. It serves as the token's issue time in
// join and as the reference time for the webhook check.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gate for join and the webhook. With no media server configured there is nothing to mint tokens
// or check signatures with, so the answer is 503.
void require_media_server(const VoiceServices& s) {
  if (!s.media.configured()) {
    fail(bhttp::status::service_unavailable, "voice.media_server_unavailable",
         "Voice is not available: no media server is configured.");
  }
}

// Room members in the registry's order, each rendered by participant_json; an empty or unknown
// room gives [].
json participants_json(const VoiceServices& s, const RoomRef& room) {
  auto list = json::array();
  for (const auto& member : s.registry.members_of(room)) list.push_back(participant_json(member));
  return list;
}

// Puts the admitted user into the room, tells the rooms they left and
// entered, and answers the grant.
http::Response join(VoiceServices& s, Admission admission) {
  // Checked before anything changes, so an unconfigured service neither registers the user nor
  // announces anything.
  require_media_server(s);
  // A fresh token per join travels as the room token's metadata. The webhook hands it back as
  // event.metadata, so its leave and confirm calls can be matched to this join rather than just to
  // the user.
  admission.member.join_id = rest::random_token(18);
  const RoomTokenRequest token_request{.room = admission.room.media_name(),
                                       .identity = admission.member.user_id,
                                       .name = admission.member.display_name,
                                       .metadata = admission.member.join_id,
                                       .rights = admission.rights,
                                       .now_seconds = now_seconds()};
  // Minted before registry.join: if minting throws, the registry is untouched and nobody hears of
  // a join.
  const auto token = mint_room_token(s.media, token_request);
  const auto result = s.registry.join(admission.room, admission.member);
  // result.left is set when this join took the user out of another room; that room hears "left"
  // before the new one hears "joined".
  if (result.left) announce_voice_state(s, *result.left, "left");
  announce_voice_state(s, result.joined, "joined");
  // Participants are read after registry.join, so the list already includes the caller.
  return ok({{"token", token},
             {"url", s.media.url},
             {"participants", participants_json(s, admission.room)},
             {"canPublishMicrophone", admission.rights.microphone},
             {"canShareScreen", admission.rights.screen_share}});
}

// Takes the user out of the room when they are in it; a room they are not in
// (any more) changes nothing, so a late or repeated leave is harmless.
void leave(VoiceServices& s, std::string_view user_id, const RoomRef& room) {
  // The registry returns the removed entry only when the user was in that room; otherwise nothing
  // is announced.
  if (const auto removed = s.registry.leave(user_id, room)) {
    announce_voice_state(s, *removed, "left");
  }
}

void add_channel_routes(http::Router& router, VoiceServices& s) {
  router.add(
      bhttp::verb::post, "/api/channels/{channelId}/voice/join",
      [&s](const http::RequestContext& ctx) {
        // Each handler authenticates before reading anything else from the request.
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto channel_id = path_id(ctx, "channelId");
        // Admission decides whether the user may join and with which microphone and screen-share
        // rights; join only acts on its result.
        return join(s, admit_to_channel(s.db, channel_id, user_id));
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::post, "/api/channels/{channelId}/voice/leave",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto channel_id = path_id(ctx, "channelId");
        const RoomRef room{RoomRef::Scope::Channel, channel_id};
        // The channel may be gone or hidden by now; leaving it still works.
        const auto placed = s.registry.where(user_id);
        // The visibility check runs only when the caller is not in this room. A member who is in
        // it can always leave; for anyone else leave changes nothing, and the check only decides
        // whether they get an error or a 204.
        if (!placed || !(placed->room == room)) {
          require_channel_visible(s.db, channel_id, user_id);
        }
        leave(s, user_id, room);
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::get, "/api/servers/{serverId}/voice-state",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto server_id = path_id(ctx, "serverId");
        // Filtering uses one database connection, and participants are read from the registry
        // after it is released. Example: a server with a text channel and two voice channels, one
        // of which the viewer cannot view, yields one entry.
        const auto channels = s.db.with_connection([&](db::Database& db) {
          const auto viewer = servers::require_viewer(db, server_id, user_id);
          std::vector<std::string> visible;
          for (const auto& channel : servers::channels_of(db, server_id)) {
            // Only voice channels can have rooms, so others are skipped before rights are
            // computed.
            if (channel.type != "voice") continue;
            if (!servers::has(servers::channel_rights(db, viewer, channel), Flag::ViewChannel)) {
              continue;
            }
            visible.push_back(channel.id);
          }
          return visible;
        });
        auto list = json::array();
        for (const auto& channel_id : channels) {
          list.push_back({{"channelId", channel_id},
                          {"participants",
                           participants_json(s, RoomRef{RoomRef::Scope::Channel, channel_id})}});
        }
        return ok(list);
      });

  router.add(
      bhttp::verb::put, "/api/servers/{serverId}/members/{userId}/voice-channel",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto server_id = path_id(ctx, "serverId");
        const auto target_id = path_id(ctx, "userId");
        const auto body = rest::JsonBody::parse(ctx.request);
        // A missing channelId and a non-UUID channelId give the same 400 as a destination that is
        // not a voice channel.
        const auto channel_id = body.text("channelId");
        if (!channel_id || !servers::is_uuid(*channel_id)) {
          fail(bhttp::status::bad_request, "moderation.move_target_channel_invalid",
               "The destination must be a voice channel.");
        }
        s.db.with_connection([&](db::Database& db) {
          const auto viewer = servers::require_viewer(db, server_id, user_id);
          // The caller needs MoveMembers on the server.
          servers::require_right(viewer, Flag::MoveMembers);
          if (!servers::is_member(db, server_id, target_id)) {
            fail(bhttp::status::not_found, "moderation.member_not_found",
                 "The member was not found.");
          }
          // Moving oneself skips the rank comparison; moving anyone else requires outranking them.
          if (target_id != user_id) servers::require_outranks(db, viewer, target_id);
          const auto channel = servers::find_channel(db, server_id, *channel_id);
          // A missing channel and one the caller cannot view give the same 404.
          if (!channel ||
              !servers::has(servers::channel_rights(db, viewer, *channel), Flag::ViewChannel)) {
            fail(bhttp::status::not_found, "moderation.move_target_channel_not_found",
                 "The destination channel was not found.");
          }
          if (channel->type != "voice") {
            fail(bhttp::status::bad_request, "moderation.move_target_channel_invalid",
                 "The destination must be a voice channel.");
          }
        });
        const auto placed = s.registry.where(target_id);
        // The target must currently be in a channel room of this same server; a conversation call
        // or another server's channel gives 409.
        if (!placed || !placed->room.is_channel() || placed->member.server_id != server_id) {
          fail(bhttp::status::conflict, "moderation.move_target_member_not_in_voice",
               "The member is not in a voice channel.");
        }
        // The member's client joins the destination itself, with its own
        // rights there; the service only asks it to.
        if (placed->room.id != *channel_id) {
          // The bus source may be empty or return null. The event is then dropped while the
          // request still succeeds.
          if (const auto bus = s.bus ? s.bus() : nullptr) {
            bus->publish_to_user(
                target_id, realtime::HubEvent::with_payload("VoiceChannelMoveRequested",
                                                            {{"serverId", server_id},
                                                             {"fromChannelId", placed->room.id},
                                                             {"toChannelId", *channel_id}}));
          }
        }
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});
}

void add_conversation_routes(http::Router& router, VoiceServices& s) {
  router.add(
      bhttp::verb::post, "/api/conversations/{conversationId}/voice/join",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto conversation_id = path_id(ctx, "conversationId");
        return join(s, admit_to_conversation(s.db, conversation_id, user_id));
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::post, "/api/conversations/{conversationId}/voice/leave",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto conversation_id = path_id(ctx, "conversationId");
        const RoomRef room{RoomRef::Scope::Conversation, conversation_id};
        // Same rule as the channel leave: conversation membership is checked only when the caller
        // is not in this room.
        const auto placed = s.registry.where(user_id);
        if (!placed || !(placed->room == room)) {
          s.db.with_connection([&](db::Database& db) {
            conversations::require_member(db, conversation_id, user_id);
          });
        }
        leave(s, user_id, room);
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});

  router.add(
      bhttp::verb::get, "/api/conversations/{conversationId}/voice/participants",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto conversation_id = path_id(ctx, "conversationId");
        // Only members of the conversation may list its participants.
        s.db.with_connection(
            [&](db::Database& db) { conversations::require_member(db, conversation_id, user_id); });
        return ok(participants_json(s, RoomRef{RoomRef::Scope::Conversation, conversation_id}));
      });

  router.add(
      bhttp::verb::post, "/api/conversations/{conversationId}/voice/ping",
      [&s](const http::RequestContext& ctx) {
        const auto user_id = s.guard.authenticate(ctx.request).user_id;
        const auto conversation_id = path_id(ctx, "conversationId");
        // Ringing is refused where joining would be.
        const auto admission = admit_to_conversation(s.db, conversation_id, user_id);
        // Rate limiting comes after admission, so refused pings do not use up the allowance. The
        // key is per user, so it is shared across all conversations.
        s.limiter.enforce("voice-ping:" + user_id, s.ping_limit);
        const auto [name, others] = s.db.with_connection([&](db::Database& db) {
          const auto conversation = conversations::find_conversation(db, conversation_id);
          auto members = conversations::member_ids(db, conversation_id);
          // The caller is removed from the recipients, so they do not ring themselves.
          std::erase(members, user_id);
          // A missing conversation or one without a name gives nullopt, and conversationName is
          // then left out of the payload.
          return std::pair{conversation ? conversation->name : std::nullopt, members};
        });
        json payload = {{"conversationId", conversation_id},
                        {"actorUserId", user_id},
                        {"actorDisplayName", admission.member.display_name}};
        if (name) payload["conversationName"] = *name;
        if (const auto bus = s.bus ? s.bus() : nullptr) {
          bus->publish_to_users(others, realtime::HubEvent::with_payload(
                                            "ConversationVoicePingReceived", std::move(payload)));
        }
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});
}

// The media server reports participants leaving and rooms ending; a client
// that crashed never says goodbye itself.
void add_webhook_route(http::Router& router, VoiceServices& s) {
  router.add(
      bhttp::verb::post, "/api/voice/webhook",
      [&s](const http::RequestContext& ctx) -> http::Response {
        // Without a media server there is no secret to check the signature against, so the answer
        // is 503 before the header is read.
        require_media_server(s);
        const auto authorization = ctx.request[bhttp::field::authorization];
        const auto checked =
            check_media_webhook(s.media, authorization, ctx.request.body(), now_seconds());
        // A bad signature and a body that does not match it both give 401. Other rejections fall
        // through to the event check below.
        if (checked.rejection == WebhookRejection::Unauthorized ||
            checked.rejection == WebhookRejection::BodyMismatch) {
          fail(bhttp::status::unauthorized, "voice.webhook_unauthorized",
               "The webhook is not signed by the media server.");
        }
        // A signed request whose body did not parse as an event gives 400.
        if (!checked.event) {
          fail(bhttp::status::bad_request, http::codes::kInvalidJson,
               "The webhook body is not an event.");
        }
        const auto& event = *checked.event;
        // from_media_name yields nothing for room names the service did not create; every branch
        // below then skips and the answer is still 204.
        const auto room = RoomRef::from_media_name(event.room);
        // Rooms the service did not name are not its business.
        std::optional<std::string_view> join_id;
        // Empty metadata is passed to the registry as an absent join_id rather than as an empty
        // string.
        if (!event.metadata.empty()) join_id = event.metadata;
        if (room && event.event == "participant_joined" && !event.identity.empty()) {
          // A join is only confirmed here; registry entries are created by the join route.
          s.registry.confirm(event.identity, *room, join_id);
        } else if (room && event.event == "participant_left" && !event.identity.empty()) {
          // Only a registry entry actually removed is announced, so a leave the registry no longer
          // holds stays silent.
          if (const auto removed = s.registry.leave(event.identity, *room, join_id)) {
            announce_voice_state(s, *removed, "left");
          }
        } else if (room && event.event == "room_finished") {
          // Ending a room removes every member, and each removed member is announced as left.
          for (const auto& removed : s.registry.clear_room(*room)) {
            announce_voice_state(s, removed, "left");
          }
        }
        // Unrecognised event types are acknowledged with 204 as well.
        return no_content(ctx);
      },
      http::RouteOptions{.max_body_bytes = kSmallBody});
}

}  // namespace

// Registers the channel, conversation and webhook routes on one router, all sharing the same
// VoiceServices.
void add_voice_routes(http::Router& router, VoiceServices& services) {
  add_channel_routes(router, services);
  add_conversation_routes(router, services);
  add_webhook_route(router, services);
}

}  // namespace murvane::service::voice
