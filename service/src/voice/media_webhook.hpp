#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "voice/media_server.hpp"

namespace murvane::service::voice {

// One event the media server posts to the webhook, reduced to what the
// voice state needs.
struct MediaWebhookEvent {
  std::string event;     // "participant_left", "room_finished", ...
  std::string room;      // the room's name
  std::string identity;  // the participant's identity (user id), when the event has one
  std::string metadata;  // the participant's metadata, when the event has one
};

enum class WebhookRejection {
  Unauthorized,  // no token, a bad signature, issuer or lifetime, or no `sha256` claim
  BodyMismatch,  // the token does not sign this body
  Malformed,     // the body is not a JSON event
};

struct WebhookCheck {
  std::optional<MediaWebhookEvent> event;
  std::optional<WebhookRejection> rejection;
};

// Checks a webhook post: `authorization` (the header, with or without
// "Bearer ") must be a token signed with the API secret and issued by the
// API key whose `sha256` claim is the base64 SHA-256 of `body`; then the
// body is read as the event.
WebhookCheck check_media_webhook(const MediaServerSettings& media, std::string_view authorization,
                                 std::string_view body, std::int64_t now_seconds);

}  // namespace murvane::service::voice
