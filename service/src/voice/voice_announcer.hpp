#pragma once

#include <string_view>

#include "voice/voice_services.hpp"

namespace murvane::service::voice {

// Tells who can see a room that someone joined or left it:
// `VoiceStateChanged` to the members who can see the channel (the server's
// group when the channel is gone), `ConversationVoiceStateChanged` to the
// conversation's members. Payload: `action` ("joined" or "left"),
// `channelId` or `conversationId`, `userId`, `displayName`, `avatarUrl`.
void announce_voice_state(VoiceServices& services, const Placement& placement,
                          std::string_view action);

// The entry of a voice participant list: `userId`, `displayName`,
// `avatarUrl`.
nlohmann::json participant_json(const VoiceMember& member);

}  // namespace murvane::service::voice
