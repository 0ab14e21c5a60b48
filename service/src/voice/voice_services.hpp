#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "db/database.hpp"
#include "http/router.hpp"
#include "realtime/event_bus.hpp"
#include "rest/auth_guard.hpp"
#include "rest/rate_limiter.hpp"
#include "voice/media_server.hpp"
#include "voice/voice_registry.hpp"

namespace murvane::service::voice {

// Voice rooms of channels and conversations: admission with media-server
// room tokens, who is in which room, and the events that tell others.
struct VoiceServices {
  using BusSource = std::function<std::shared_ptr<realtime::EventBus>()>;

  VoiceServices(db::Database& db, const rest::AuthGuard& guard, rest::RateLimiter& limiter,
                BusSource bus)
      : db(db), guard(guard), limiter(limiter), bus(std::move(bus)) {}

  db::Database& db;
  const rest::AuthGuard& guard;
  rest::RateLimiter& limiter;
  // The hub's bus; events are dropped while there is none.
  BusSource bus;
  // Unconfigured until the command line or the environment names a server.
  MediaServerSettings media;
  // Calls rung a minute per user.
  rest::RateLimit ping_limit{5, 20};
  VoiceRegistry registry;
};

// POST /api/channels/{channelId}/voice/join|leave,
// /api/conversations/{conversationId}/voice/join|leave|ping,
// GET /api/conversations/{conversationId}/voice/participants,
// GET /api/servers/{serverId}/voice-state,
// PUT /api/servers/{serverId}/members/{userId}/voice-channel and the media
// server's webhook POST /api/voice/webhook.
void add_voice_routes(http::Router& router, VoiceServices& services);

}  // namespace murvane::service::voice
