#pragma once

// Who may enter which voice room, and with what rights. Each check names the
// status and error code it answers with; callers hold no lock.

#include <string_view>

#include "db/database.hpp"
#include "voice/voice_grant.hpp"
#include "voice/voice_registry.hpp"

namespace murvane::service::voice {

struct Admission {
  RoomRef room;
  VoiceMember member;  // without a join id yet
  VoiceRights rights;
};

// A server's voice channel: 404 `voice.channel_not_found` when the channel is
// missing, in a server the user is not in, or hidden from them; 400
// `voice.channel_type_invalid` for a text channel; 403 `servers.forbidden`
// (metadata `permission`: `Connect`) without `Connect`; 403
// `voice.join_blocked_by_timeout` while the member is timed out. The rights
// follow the channel's `Speak` and `Stream` and the member's server mute.
Admission admit_to_channel(db::Database& db, std::string_view channel_id, std::string_view user_id);

// A conversation's call: 404 `voice.conversation_not_found` for non-members;
// in a direct conversation 403 `voice.conversation_call_blocked` when either
// blocked the other, 409 `voice.conversation_participant_unavailable` when the
// other person's account is banned platform-wide.
Admission admit_to_conversation(db::Database& db, std::string_view conversation_id,
                                std::string_view user_id);

// Addressing a room one may have left since: the same 404s as above, no
// rights needed.
void require_channel_visible(db::Database& db, std::string_view channel_id,
                             std::string_view user_id);

}  // namespace murvane::service::voice
