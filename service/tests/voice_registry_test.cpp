/*
 * Tests VoiceRegistry's bookkeeping. A user is in at most one room, and a room is keyed by scope
 * and id together. Each join carries a join id, so leave and confirm calls that name a stale join
 * or the wrong room change nothing. clear_room removes only joins that were confirmed. RoomRef
 * media names round-trip through a scope prefix.
 */
#include "voice/voice_registry.hpp"

#include <gtest/gtest.h>

namespace murvane::service::voice {
namespace {

const RoomRef kLounge{RoomRef::Scope::Channel, "lounge"};
const RoomRef kGaming{RoomRef::Scope::Channel, "gaming"};
// Shares the id "lounge" with kLounge but has another scope, which is used to show that scope is
// part of a room's identity.
const RoomRef kCall{RoomRef::Scope::Conversation, "lounge"};

// The join id is the last field. The tests tell successive connections of one user apart by this
// field.
VoiceMember member(std::string user, std::string join_id) {
  return VoiceMember{user, user + " name", std::nullopt, "server", std::move(join_id)};
}

// Returns user ids in the order members_of gives them, so the tests also check each member's
// position.
std::vector<std::string> users_in(const VoiceRegistry& registry, const RoomRef& room) {
  std::vector<std::string> users;
  for (const auto& m : registry.members_of(room)) users.push_back(m.user_id);
  return users;
}

TEST(VoiceRegistry, AUserIsInOneRoomAtATime) {
  VoiceRegistry registry;
  // The user's first join has no previous room, so nothing is reported as left.
  EXPECT_FALSE(registry.join(kLounge, member("ada", "j1")).left);
  registry.join(kLounge, member("linus", "j2"));
  // Joining a different room moves the user and reports the room they left.
  const auto moved = registry.join(kGaming, member("ada", "j3"));
  ASSERT_TRUE(moved.left);
  EXPECT_EQ(moved.left->room, kLounge);
  EXPECT_EQ(users_in(registry, kLounge), std::vector<std::string>{"linus"});
  EXPECT_EQ(users_in(registry, kGaming), std::vector<std::string>{"ada"});
  // A channel and a conversation with the same id are different rooms.
  EXPECT_TRUE(registry.join(kCall, member("ada", "j4")).left);
  EXPECT_TRUE(users_in(registry, kGaming).empty());
  EXPECT_EQ(users_in(registry, kCall), std::vector<std::string>{"ada"});
}

TEST(VoiceRegistry, ARejoinKeepsItsPlaceAndOutlivesTheOldConnection) {
  VoiceRegistry registry;
  registry.join(kLounge, member("ada", "first"));
  registry.join(kLounge, member("linus", "l1"));
  // A reload: the new join arrives before the old connection is reported gone.
  EXPECT_FALSE(registry.join(kLounge, member("ada", "second")).left);
  EXPECT_EQ(users_in(registry, kLounge), (std::vector<std::string>{"ada", "linus"}));
  // The leave names the replaced join "first", so it is ignored and ada stays.
  EXPECT_FALSE(registry.leave("ada", kLounge, std::string_view("first")));
  EXPECT_EQ(users_in(registry, kLounge), (std::vector<std::string>{"ada", "linus"}));
  // Leaving with the current join id removes her and returns the removed member.
  const auto gone = registry.leave("ada", kLounge, std::string_view("second"));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->member.join_id, "second");
  EXPECT_EQ(users_in(registry, kLounge), std::vector<std::string>{"linus"});
}

TEST(VoiceRegistry, LeavingAnotherRoomChangesNothing) {
  VoiceRegistry registry;
  registry.join(kGaming, member("ada", "j1"));
  // A late leave of the room the user was moved out of.
  EXPECT_FALSE(registry.leave("ada", kLounge));
  // A user who never joined cannot leave.
  EXPECT_FALSE(registry.leave("grace", kGaming));
  ASSERT_TRUE(registry.where("ada"));
  EXPECT_EQ(registry.where("ada")->room, kGaming);
  // A leave without a join id succeeds when the room matches.
  EXPECT_TRUE(registry.leave("ada", kGaming));
  EXPECT_FALSE(registry.where("ada"));
}

TEST(VoiceRegistry, AFinishedRoomLetsGoOfConnectedJoinsOnly) {
  VoiceRegistry registry;
  registry.join(kLounge, member("ada", "a1"));
  registry.join(kLounge, member("linus", "l"));
  registry.join(kGaming, member("grace", "g"));
  // Confirming succeeds with the current join id or with no id. It fails with a stale id ("old")
  // or with a room the user is not in.
  EXPECT_TRUE(registry.confirm("ada", kLounge, std::string_view("a1")));
  EXPECT_TRUE(registry.confirm("linus", kLounge));
  EXPECT_TRUE(registry.confirm("grace", kGaming));
  EXPECT_FALSE(registry.confirm("ada", kLounge, std::string_view("old")));
  EXPECT_FALSE(registry.confirm("ada", kGaming));
  // Ada reloads: her new join is not connected yet when the room ends.
  registry.join(kLounge, member("ada", "a2"));
  // ada's confirmed join a1 was replaced by the unconfirmed a2, so only linus is removed. grace,
  // who is in another room, is untouched.
  const auto removed = registry.clear_room(kLounge);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].member.user_id, "linus");
  EXPECT_EQ(users_in(registry, kLounge), std::vector<std::string>{"ada"});
  EXPECT_EQ(users_in(registry, kGaming), std::vector<std::string>{"grace"});
}

TEST(VoiceRegistry, MediaRoomNamesRoundTrip) {
  EXPECT_EQ(kLounge.media_name(), "channel:lounge");
  EXPECT_EQ(kCall.media_name(), "conversation:lounge");
  EXPECT_EQ(RoomRef::from_media_name("channel:lounge"), kLounge);
  EXPECT_EQ(RoomRef::from_media_name("conversation:lounge"), kCall);
  // An empty name, an empty id, a missing separator and an unknown scope are all refused.
  for (const char* other : {"", "channel:", "lobby", "server:lounge"}) {
    EXPECT_FALSE(RoomRef::from_media_name(other)) << other;
  }
}

}  // namespace
}  // namespace murvane::service::voice
