/*
 * Keeps an in-memory map from user id to current voice placement, guarded by one mutex, and
 * converts rooms to and from media server room names. join places or moves a user; leave and
 * confirm act only when the room and, if given, the join id match; clear_room removes only
 * confirmed entries. Each entry carries a join order from next_order_, which members_of sorts by.
 */
#include "voice/voice_registry.hpp"

#include <algorithm>

namespace murvane::service::voice {

namespace {
constexpr std::string_view kChannelPrefix = "channel:";
constexpr std::string_view kConversationPrefix = "conversation:";
}  // namespace

std::string RoomRef::media_name() const {
  return std::string(is_channel() ? kChannelPrefix : kConversationPrefix) + id;
}

// Prefix-only names such as "channel:" and unknown prefixes give nothing; "channel:42" gives the
// channel with id 42.
std::optional<RoomRef> RoomRef::from_media_name(std::string_view name) {
  for (const auto& [prefix, scope] : {std::pair{kChannelPrefix, Scope::Channel},
                                      std::pair{kConversationPrefix, Scope::Conversation}}) {
    if (name.starts_with(prefix) && name.size() > prefix.size()) {
      return RoomRef{scope, std::string(name.substr(prefix.size()))};
    }
  }
  return std::nullopt;
}

VoiceRegistry::JoinResult VoiceRegistry::join(RoomRef room, VoiceMember member) {
  std::lock_guard lock(mutex_);
  JoinResult result{std::nullopt, Placement{std::move(room), std::move(member)}};
  const auto it = by_user_.find(result.joined.member.user_id);
  // The counter advances on every join, even a rejoin that then keeps its old order, so no two
  // entries share an order.
  std::uint64_t order = next_order_++;
  if (it != by_user_.end()) {
    if (it->second.placement.room == result.joined.room) {
      // A rejoin keeps the place in the list.
      order = it->second.order;
    } else {
      result.left = it->second.placement;
    }
  }
  // A fresh Entry resets confirmed to false, even when rejoining the same room, so the new join
  // must be confirmed again before clear_room removes it.
  by_user_.insert_or_assign(result.joined.member.user_id, Entry{result.joined, order});
  return result;
}

std::optional<Placement> VoiceRegistry::leave(std::string_view user_id, const RoomRef& room,
                                              std::optional<std::string_view> join_id) {
  std::lock_guard lock(mutex_);
  const auto it = by_user_.find(user_id);
  if (it == by_user_.end() || !(it->second.placement.room == room)) return std::nullopt;
  // A join id different from the stored one belongs to another join of the user, so nothing is
  // removed.
  if (join_id && it->second.placement.member.join_id != *join_id) return std::nullopt;
  Placement removed = std::move(it->second.placement);
  by_user_.erase(it);
  return removed;
}

bool VoiceRegistry::confirm(std::string_view user_id, const RoomRef& room,
                            std::optional<std::string_view> join_id) {
  std::lock_guard lock(mutex_);
  const auto it = by_user_.find(user_id);
  if (it == by_user_.end() || !(it->second.placement.room == room)) return false;
  if (join_id && it->second.placement.member.join_id != *join_id) return false;
  it->second.confirmed = true;
  return true;
}

std::vector<Placement> VoiceRegistry::clear_room(const RoomRef& room) {
  std::lock_guard lock(mutex_);
  std::vector<Placement> removed;
  for (auto it = by_user_.begin(); it != by_user_.end();) {
    if (it->second.placement.room == room && it->second.confirmed) {
      removed.push_back(std::move(it->second.placement));
      it = by_user_.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

std::optional<Placement> VoiceRegistry::where(std::string_view user_id) const {
  std::lock_guard lock(mutex_);
  const auto it = by_user_.find(user_id);
  if (it == by_user_.end()) return std::nullopt;
  return it->second.placement;
}

std::vector<VoiceMember> VoiceRegistry::members_of(const RoomRef& room) const {
  std::vector<std::pair<std::uint64_t, VoiceMember>> found;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [user, entry] : by_user_) {
      if (entry.placement.room == room) found.emplace_back(entry.order, entry.placement.member);
    }
  }
  // Sorting happens after the lock is released; with A joining at 0, B at 1 and A rejoining the
  // same room, A still comes first.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<VoiceMember> members;
  members.reserve(found.size());
  for (auto& [order, member] : found) members.push_back(std::move(member));
  return members;
}

}  // namespace murvane::service::voice
