/*
 * Broadcasts joined and left voice events over the realtime bus, choosing the audience from the
 * database by room kind. Conversation rooms go to every conversation member. Channel rooms go to
 * members holding ViewChannel on the channel, or to the server's group when the channel no longer
 * exists.
 */
#include "voice/voice_announcer.hpp"

#include "conversations/conversation_store.hpp"
#include "servers/access.hpp"

namespace murvane::service::voice {

nlohmann::json participant_json(const VoiceMember& member) {
  return {{"userId", member.user_id},
          {"displayName", member.display_name},
          {"avatarUrl", member.avatar_url ? nlohmann::json(*member.avatar_url) : nullptr}};
}

void announce_voice_state(VoiceServices& s, const Placement& placement, std::string_view action) {
  // No bus accessor, or one that answers null, means nothing is sent.
  const auto bus = s.bus ? s.bus() : nullptr;
  if (!bus) return;
  auto payload = participant_json(placement.member);
  payload["action"] = action;
  const auto& room = placement.room;
  if (!room.is_channel()) {
    payload["conversationId"] = room.id;
    const auto members = s.db.with_connection(
        [&](db::Database& db) { return conversations::member_ids(db, room.id); });
    bus->publish_to_users(members, realtime::HubEvent::with_payload("ConversationVoiceStateChanged",
                                                                    std::move(payload)));
    return;
  }
  payload["channelId"] = room.id;
  // Only those who can see the channel learn who is in it.
  const auto audience = s.db.with_connection([&](db::Database& db) {
    const auto channel = servers::find_channel_anywhere(db, room.id);
    // A deleted channel gives no audience; the server group is then used when server_id is known,
    // and with an empty server_id no one is told.
    if (!channel) return std::optional<std::vector<std::string>>();
    return std::optional(servers::members_with_channel_rights(
        db, *channel, servers::bit(servers::Flag::ViewChannel)));
  });
  auto event = realtime::HubEvent::with_payload("VoiceStateChanged", std::move(payload));
  if (audience) {
    bus->publish_to_users(*audience, event);
  } else if (!placement.member.server_id.empty()) {
    bus->publish_to_group(realtime::server_group(placement.member.server_id), event);
  }
}

}  // namespace murvane::service::voice
