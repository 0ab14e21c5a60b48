#pragma once

#include <string>
#include <vector>

#include "servers/permissions.hpp"

namespace murvane::service::voice {

// What a member may send in a voice room. Receiving is always allowed.
struct VoiceRights {
  bool microphone = false;
  bool screen_share = false;  // with its audio
  bool camera = false;

  bool operator==(const VoiceRights&) const = default;
};

// A member's standing in a voice channel, as far as the grant cares.
struct ChannelStanding {
  servers::PermissionSet rights = 0;  // effective rights in the channel
  bool server_muted = false;
  bool timed_out = false;
};

// `Speak` gives the microphone unless the member is server-muted or timed
// out; `Stream` gives screen share and camera.
VoiceRights channel_voice_rights(const ChannelStanding& standing);

// Conversation calls carry voice only.
VoiceRights conversation_voice_rights();

// The media server's track source names for `rights`, in a fixed order
// (microphone, camera, screen_share, screen_share_audio).
std::vector<std::string> publish_sources(const VoiceRights& rights);

}  // namespace murvane::service::voice
