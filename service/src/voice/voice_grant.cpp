/*
 * Maps a member's standing in a channel to the tracks they may publish, and those rights to the
 * media server's source names.
 */
#include "voice/voice_grant.hpp"

namespace murvane::service::voice {

using servers::Flag;
using servers::has;

VoiceRights channel_voice_rights(const ChannelStanding& s) {
  const bool stream = has(s.rights, Flag::Stream);
  // Stream grants both screen share and camera; for example, Speak and Stream while server-muted
  // give no microphone, so publish_sources yields camera, screen_share, screen_share_audio.
  return VoiceRights{.microphone = has(s.rights, Flag::Speak) && !s.server_muted && !s.timed_out,
                     .screen_share = stream,
                     .camera = stream};
}

VoiceRights conversation_voice_rights() { return VoiceRights{.microphone = true}; }

std::vector<std::string> publish_sources(const VoiceRights& rights) {
  std::vector<std::string> sources;
  if (rights.microphone) sources.emplace_back("microphone");
  if (rights.camera) sources.emplace_back("camera");
  // Screen share adds two sources, video and its audio.
  if (rights.screen_share) {
    sources.emplace_back("screen_share");
    sources.emplace_back("screen_share_audio");
  }
  return sources;
}

}  // namespace murvane::service::voice
