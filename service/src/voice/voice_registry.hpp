#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service::voice {

// A voice room: a server's voice channel or a conversation's call.
struct RoomRef {
  enum class Scope { Channel, Conversation };
  Scope scope = Scope::Channel;
  std::string id;

  bool operator==(const RoomRef&) const = default;
  bool is_channel() const { return scope == Scope::Channel; }

  // The media server's room name: `channel:<id>` or `conversation:<id>`.
  std::string media_name() const;
  static std::optional<RoomRef> from_media_name(std::string_view name);
};

// One person in a voice room as others are told of them.
struct VoiceMember {
  std::string user_id;
  std::string display_name;
  std::optional<std::string> avatar_url;
  std::string server_id;  // the channel's server; empty for a conversation
  std::string join_id;    // this join, carried in the room token's metadata
};

struct Placement {
  RoomRef room;
  VoiceMember member;
};

// Who is in which voice room. A user is in at most one room; joining
// another takes them out of the first. Kept in memory: after a restart of
// the service everyone rejoins. Thread-safe.
class VoiceRegistry {
 public:
  struct JoinResult {
    std::optional<Placement> left;  // the other room the user was in
    Placement joined;
  };
  JoinResult join(RoomRef room, VoiceMember member);

  // Takes the user out of `room`, but only when they are in it and, when
  // `join_id` is given, only that join of theirs: the late end of an earlier
  // connection must not remove a newer one (a reload rejoins before the old
  // connection is noticed gone). Answers the placement removed.
  std::optional<Placement> leave(std::string_view user_id, const RoomRef& room,
                                 std::optional<std::string_view> join_id = std::nullopt);

  // The media server reports the user's join connected (matched like
  // `leave`). False when the user is not in the room by that join.
  bool confirm(std::string_view user_id, const RoomRef& room,
               std::optional<std::string_view> join_id = std::nullopt);

  // The media server reports the room empty: everyone whose join it had
  // confirmed is taken out and answered. Joins not yet connected stay: a
  // reloaded page's new join can come before its old connection's end, and
  // with it the end of the room.
  std::vector<Placement> clear_room(const RoomRef& room);

  std::optional<Placement> where(std::string_view user_id) const;
  // The room's members in the order they joined.
  std::vector<VoiceMember> members_of(const RoomRef& room) const;

 private:
  struct Entry {
    Placement placement;
    std::uint64_t order = 0;
    bool confirmed = false;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> by_user_;
  std::uint64_t next_order_ = 0;
};

}  // namespace murvane::service::voice
