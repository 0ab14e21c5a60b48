/*
 * Decides whether a user may enter a server voice channel or a conversation call, and builds the
 * Admission with room, member details and publish rights. Every refusal is thrown as an
 * http::ApiError through fail, so callers get either a complete Admission or an exception. Each
 * check runs inside one db.with_connection call. Channel admission starts with visible_channel,
 * which require_channel_visible also runs on its own.
 */
#include "voice/voice_admission.hpp"

#include <chrono>

#include "accounts/users.hpp"
#include "conversations/conversation_rules.hpp"
#include "http/api_error.hpp"
#include "servers/access.hpp"
#include "servers/ids.hpp"
#include "social/relationship.hpp"

namespace murvane::service::voice {

namespace {

namespace bhttp = http::bhttp;
using servers::Flag;

// Marked noreturn so callers can use it as a guard with no return after it.
[[noreturn]] void fail(bhttp::status status, std::string code, std::string message,
                       nlohmann::json metadata = nlohmann::json::object()) {
  throw http::ApiError(status, std::move(code), std::move(message), std::move(metadata));
}

[[noreturn]] void channel_not_found() {
  fail(bhttp::status::not_found, "voice.channel_not_found", "The voice channel was not found.");
}

struct VisibleChannel {
  servers::ChannelRow channel;
  servers::Viewer viewer;
  servers::PermissionSet rights = 0;
};

// A missing channel, a server where the user is not a viewer and a channel without ViewChannel all
// answer the same 404, so a hidden channel looks like a missing one.
VisibleChannel visible_channel(db::Database& db, std::string_view channel_id,
                               std::string_view user_id) {
  auto channel = servers::find_channel_anywhere(db, channel_id);
  if (!channel) channel_not_found();
  auto viewer = servers::find_viewer(db, channel->server_id, user_id);
  if (!viewer) channel_not_found();
  const auto rights = servers::channel_rights(db, *viewer, *channel);
  if (!servers::has(rights, Flag::ViewChannel)) channel_not_found();
  return {std::move(*channel), std::move(*viewer), rights};
}

// An unparsable timestamp or one already past counts as not timed out.
bool is_timed_out(const servers::MemberRow& member) {
  if (!member.timed_out_until) return false;
  const auto until = servers::parse_iso_time(*member.timed_out_until);
  return until && *until > std::chrono::system_clock::now();
}

}  // namespace

void require_channel_visible(db::Database& db, std::string_view channel_id,
                             std::string_view user_id) {
  // The result is discarded; only the 404s thrown by visible_channel matter.
  db.with_connection([&](db::Database& d) { visible_channel(d, channel_id, user_id); });
}

Admission admit_to_channel(db::Database& db, std::string_view channel_id,
                           std::string_view user_id) {
  return db.with_connection([&](db::Database& d) {
    const auto seen = visible_channel(d, channel_id, user_id);
    // Checks run as visibility, type, Connect, membership, timeout, so a hidden text channel
    // answers 404 rather than 400.
    if (seen.channel.type != "voice") {
      fail(bhttp::status::bad_request, "voice.channel_type_invalid",
           "This channel is not a voice channel.");
    }
    if (!servers::has(seen.rights, Flag::Connect)) {
      fail(bhttp::status::forbidden, "servers.forbidden",
           "You need the Connect permission for this.", {{"permission", "Connect"}});
    }
    const auto member = servers::find_member(d, seen.channel.server_id, user_id);
    // A missing member row answers the same 404 as a hidden channel.
    if (!member) channel_not_found();
    const bool timed_out = is_timed_out(*member);
    if (timed_out) {
      fail(bhttp::status::forbidden, "voice.join_blocked_by_timeout",
           "You cannot join voice because of a timeout restriction.",
           {{"timedOutUntil", *member->timed_out_until}});
    }
    Admission admission;
    admission.room = RoomRef{RoomRef::Scope::Channel, seen.channel.id};
    admission.member.user_id = std::string(user_id);
    // The server nickname, when set, replaces the account's display name.
    admission.member.display_name = member->nickname.value_or(member->display_name);
    admission.member.avatar_url = member->avatar_url;
    admission.member.server_id = seen.channel.server_id;
    admission.rights = channel_voice_rights(
        {.rights = seen.rights, .server_muted = member->is_muted, .timed_out = timed_out});
    return admission;
  });
}

Admission admit_to_conversation(db::Database& db, std::string_view conversation_id,
                                std::string_view user_id) {
  return db.with_connection([&](db::Database& d) {
    const auto conversation = conversations::require_member(d, conversation_id, user_id);
    // Direct conversations check every other member: a block in either direction answers 403, and
    // a missing or platform-banned account answers 409; other conversations skip these checks.
    if (conversation.is_direct()) {
      for (const auto& other_id : conversations::member_ids(d, conversation.id)) {
        if (other_id == user_id) continue;
        const auto relationship = social::relationship_between(d, user_id, other_id);
        if (relationship.viewer_blocks || relationship.blocked_by_other) {
          fail(bhttp::status::forbidden, "voice.conversation_call_blocked",
               "You cannot call this person.");
        }
        const auto other = accounts::find_user(d, other_id);
        if (!other || other->platform_banned) {
          fail(bhttp::status::conflict, "voice.conversation_participant_unavailable",
               "The other person in this conversation is not available.");
        }
      }
    }
    // The caller's own account must exist, as it supplies the display name and avatar.
    const auto user = accounts::find_user(d, user_id);
    if (!user) {
      fail(bhttp::status::not_found, "voice.user_unavailable", "Your account is not available.");
    }
    Admission admission;
    admission.room = RoomRef{RoomRef::Scope::Conversation, conversation.id};
    admission.member.user_id = std::string(user_id);
    admission.member.display_name = user->display_name;
    admission.member.avatar_url = user->avatar_url;
    admission.rights = conversation_voice_rights();
    return admission;
  });
}

}  // namespace murvane::service::voice
