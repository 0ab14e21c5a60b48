#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "voice/media_server.hpp"
#include "voice/voice_grant.hpp"

namespace murvane::service::voice {

// How long a room token admits its holder to the room.
inline constexpr std::chrono::seconds kRoomTokenLifetime{6 * 60 * 60};

struct RoomTokenRequest {
  std::string room;      // media room name
  std::string identity;  // the user id (`sub`)
  std::string name;      // shown to the other participants
  std::string metadata;  // the join's id, echoed by the media server's webhooks
  VoiceRights rights;
  std::int64_t now_seconds = 0;
  std::chrono::seconds lifetime = kRoomTokenLifetime;
};

// An HS256 room token: `iss` = API key, `sub` = identity, `name`, `metadata`,
// `nbf`, `exp` and a `video` grant to join and subscribe to `room`,
// publishing only the sources `rights` allow. With no source allowed,
// `canPublish` is false (an empty source list would mean "any source").
std::string mint_room_token(const MediaServerSettings& media, const RoomTokenRequest& request);

}  // namespace murvane::service::voice
