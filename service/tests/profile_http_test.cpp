// Profiles, private notes and the notification centre through the HTTP API of
// the whole service.
#include <gtest/gtest.h>

#include "messages/notifications.hpp"
#include "profile_fixture.hpp"

namespace murvane::service {
namespace {

using json = nlohmann::json;
using testing::JsonReply;
using testing::TestUser;

// Uses ProfileFixture unchanged; the name only groups these tests.
class ProfileTest : public testing::ProfileFixture {};

// ann and ben share one server and one friend; each also has a server and a
// friend of their own, which the other must not see.
TEST_F(ProfileTest, MutualServersAndFriendsAreOnlyThoseBothShare) {
  const auto ann = user("ann");
  const auto ben = user("ben");
  const auto cat = user("cat");  // friend of both
  const auto dan = user("dan");  // ann's friend only
  const auto eve = user("eve");  // ben's friend only
  // server_of returns the new server's id, and only this one is kept because it is the one both
  // users should see.
  const auto shared = server_of(ann, "Shared", {&ben});
  server_of(ann, "Ann only", {&dan});
  server_of(ben, "Ben only", {&eve});
  befriend(ann, cat);
  befriend(ben, cat);
  befriend(ann, dan);
  befriend(ben, eve);

  const auto seen = as(ann, "GET", "/users/" + ben.id + "/profile");
  ASSERT_EQ(seen.status, 200u) << seen.raw.body;
  EXPECT_EQ(seen.body["userId"], ben.id);
  EXPECT_EQ(seen.body["username"], "ben");
  EXPECT_EQ(seen.body["isCurrentUser"], false);
  // ann and ben are not friends, so friendsSince is null rather than a time.
  EXPECT_EQ(seen.body["isFriend"], false);
  EXPECT_TRUE(seen.body["friendsSince"].is_null());
  EXPECT_EQ(ids_of(seen.body["mutualServers"], "serverId"), std::vector<std::string>{shared});
  EXPECT_EQ(seen.body["mutualServers"][0]["name"], "Shared");
  // Two members: ann, who created it, and ben, who joined.
  EXPECT_EQ(seen.body["mutualServers"][0]["memberCount"], 2);
  // cat is the only friend of both; dan and eve are each friends of one side only.
  EXPECT_EQ(ids_of(seen.body["mutualFriends"], "userId"), std::vector<std::string>{cat.id});
  EXPECT_EQ(seen.body["mutualFriends"][0]["username"], "cat");

  // Oneself: one's own servers and friends.
  const auto own = as(ann, "GET", "/users/" + ann.id + "/profile");
  ASSERT_EQ(own.status, 200u) << own.raw.body;
  EXPECT_EQ(own.body["isCurrentUser"], true);
  // For oneself the lists are one's own: the servers Shared and Ann only, and the friends cat and
  // dan.
  EXPECT_EQ(own.body["mutualServers"].size(), 2u);
  EXPECT_EQ(ids_of(own.body["mutualFriends"], "userId").size(), 2u);
}

TEST_F(ProfileTest, AFriendsProfileCarriesTheFriendshipAndTheDirectConversation) {
  const auto ann = user("ann");
  const auto ben = user("ben");
  befriend(ann, ben);
  // ann opens the direct conversation; ben's view of her profile below must return its id.
  const auto opened = as(ann, "POST", "/conversations/direct/" + ben.id);
  ASSERT_EQ(opened.status, 201u) << opened.raw.body;

  // The profile is read by ben, the side that did not open the conversation.
  const auto seen = as(ben, "GET", "/users/" + ann.id + "/profile");
  ASSERT_EQ(seen.status, 200u) << seen.raw.body;
  EXPECT_EQ(seen.body["isFriend"], true);
  EXPECT_TRUE(seen.body["friendsSince"].is_string());
  EXPECT_EQ(seen.body["directConversationId"], opened.body["id"]);
  // The two have no other friend, and neither counts as the other's mutual friend.
  EXPECT_EQ(seen.body["mutualFriends"].size(), 0u);
}

TEST_F(ProfileTest, UnknownOrMalformedUsersAreRefused) {
  const auto ann = user("ann");
  const std::string nobody = "00000000-0000-4000-8000-000000000000";
  struct Case {
    std::string path;
    std::string method;
    unsigned status;
    std::string code;
  };
  const std::vector<Case> cases{
      {"/users/" + nobody + "/profile", "GET", 404, "friends.user_not_found"},
      {"/users/" + nobody + "/note", "GET", 404, "friends.user_not_found"},
      {"/users/" + nobody + "/note", "PUT", 404, "friends.user_not_found"},
      {"/users/not-an-id/profile", "GET", 400, "common.invalid_id"},
  };
  for (const auto& c : cases) {
    // Only PUT sends a body; the GET cases send none.
    const auto reply =
        as(ann, c.method, c.path,
           c.method == "PUT" ? std::optional<json>(json{{"content", "x"}}) : std::nullopt);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code) << c.path;
  }
  // The refused PUT to an unknown user stored nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_notes"), 0);
}

TEST_F(ProfileTest, ANoteIsTrimmedAndSeenOnlyByItsWriter) {
  const auto ann = user("ann");
  const auto ben = user("ben");
  const auto cat = user("cat");
  const auto saved =
      as(ann, "PUT", "/users/" + ben.id + "/note", json{{"content", "  met at the\nmeetup  "}});
  ASSERT_EQ(saved.status, 200u) << saved.raw.body;
  // Trimming removes the outer spaces only; the newline inside is kept.
  EXPECT_EQ(saved.body["content"], "met at the\nmeetup");
  EXPECT_EQ(as(ann, "GET", "/users/" + ben.id + "/note").body["content"], "met at the\nmeetup");
  // Nobody else reads it: not its subject, not a third user.
  EXPECT_TRUE(as(ben, "GET", "/users/" + ben.id + "/note").body["content"].is_null());
  EXPECT_TRUE(as(cat, "GET", "/users/" + ben.id + "/note").body["content"].is_null());
  EXPECT_TRUE(as(ben, "GET", "/users/" + ann.id + "/note").body["content"].is_null());

  // Blank text clears it.
  const auto cleared = as(ann, "PUT", "/users/" + ben.id + "/note", json{{"content", "   "}});
  ASSERT_EQ(cleared.status, 200u) << cleared.raw.body;
  EXPECT_TRUE(cleared.body["content"].is_null());
  // Clearing deletes the row instead of keeping an empty note.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_notes"), 0);
}

TEST_F(ProfileTest, ANoteOver512CharactersIsRefusedAndTheOldNoteKept) {
  const auto ann = user("ann");
  const auto ben = user("ben");
  const auto path = "/users/" + ben.id + "/note";
  // 512 characters of two bytes each fit; one more does not.
  std::string longest;
  for (int i = 0; i < 512; ++i) longest += "\xC3\xA7";  // ç
  // The 512 two-byte characters make 1024 bytes, so this passes only if the limit counts
  // characters.
  ASSERT_EQ(as(ann, "PUT", path, json{{"content", longest}}).status, 200u);

  struct Case {
    json body;
    std::string code;
  };
  const std::vector<Case> cases{
      {json{{"content", longest + "x"}}, "common.validation_failed"},
      {json{{"content", 42}}, "common.validation_failed"},
      {json::object(), "common.validation_failed"},
      {json::array(), "common.validation_failed"},
  };
  for (const auto& c : cases) {
    const auto refused = as(ann, "PUT", path, c.body);
    EXPECT_EQ(refused.status, 400u) << c.body.dump() << " " << refused.raw.body;
    EXPECT_EQ(error_code(refused), c.code) << c.body.dump();
  }
  // After all four refusals the note still holds the last accepted text.
  EXPECT_EQ(as(ann, "GET", path).body["content"], longest);
}

// --- the notification centre ---

class NotificationCentreTest : public testing::ProfileFixture {
 protected:
  // Returns the caller's notification list as the endpoint sends it; unread reads just the count
  // field.
  json centre(const TestUser& who) { return as(who, "GET", "/notifications").body; }
  json unread(const TestUser& who) {
    return as(who, "GET", "/notifications/unread-count").body["unreadCount"];
  }
};

TEST_F(NotificationCentreTest, MarkingSomeoneElsesNotificationChangesNothing) {
  // Each mention notifies the user it names, so owner_ and member_ end with one notification each,
  // and [0] below is that one.
  post(owner_, "hello <@" + member_.id + ">");
  post(member_, "and you <@" + owner_.id + ">");
  const std::string members_own = centre(member_)[0]["id"];
  const std::string owners_own = centre(owner_)[0]["id"];

  const auto refused = as(owner_, "POST", "/notifications/read",
                          json{{"notificationIds", json::array({owners_own, members_own})}});
  // One foreign id refuses the whole request, and the error metadata lists only the ids that are
  // not the caller's.
  EXPECT_EQ(refused.status, 404u) << refused.raw.body;
  EXPECT_EQ(error_code(refused), "notifications.not_found");
  EXPECT_EQ(refused.body["metadata"]["notificationIds"], json::array({members_own}));
  // Neither the other user's nor the caller's own one was marked.
  EXPECT_EQ(unread(member_), 1);
  EXPECT_EQ(unread(owner_), 1);

  const auto bad =
      as(owner_, "POST", "/notifications/read", json{{"notificationIds", json::array({"nope"})}});
  EXPECT_EQ(bad.status, 400u);
  EXPECT_EQ(as(owner_, "POST", "/notifications/read", json{{"markAll", false}}).status, 400u);

  const auto own = as(owner_, "POST", "/notifications/read",
                      json{{"notificationIds", json::array({owners_own})}});
  EXPECT_EQ(own.status, 204u) << own.raw.body;
  EXPECT_EQ(unread(owner_), 0);
  // Marking one's own id leaves the other user's count as it was.
  EXPECT_EQ(unread(member_), 1);
}

TEST_F(NotificationCentreTest, CountsAgreeWithTheListWhenThereAreMoreThanItHolds) {
  const auto extra = 5;
  // kCentreSize + 5 rows are inserted straight into the database in one transaction, without going
  // through the mention path.
  database().transaction([&](db::Database& db) {
    for (std::int64_t i = 0; i < messages::kCentreSize + extra; ++i) {
      messages::NotificationDraft draft;
      draft.user_id = member_.id;
      draft.type = "user_tagged";
      draft.server_id = server_;
      draft.channel_id = channel_;
      messages::insert_notification(db, draft);
    }
  });
  const auto list = centre(member_);
  // The list holds at most kCentreSize notifications even though more exist.
  ASSERT_EQ(list.size(), static_cast<std::size_t>(messages::kCentreSize));
  const auto tags = as(member_, "GET", "/notifications/channel-tag-counts").body;
  // The unread count and the channel's tag count both equal the list size, not the number of rows
  // inserted.
  EXPECT_EQ(unread(member_), messages::kCentreSize);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0]["count"], messages::kCentreSize);

  // Reading the channel's notifications empties the list's unread and counts.
  ASSERT_EQ(as(member_, "POST", "/notifications/read", json{{"channelId", channel_}}).status, 204u);
  EXPECT_EQ(unread(member_), 0);
  // With nothing unread left, the tag counts come back as an empty list.
  EXPECT_TRUE(as(member_, "GET", "/notifications/channel-tag-counts").body.empty());
}

TEST_F(NotificationCentreTest, ConversationNotificationsNameTheGroupAndAreReadByConversation) {
  // Befriending leaves member_ a friend request notification, the oldest of the three counted
  // below.
  befriend(owner_, member_);
  const auto third = user("third");
  befriend(owner_, third);
  const auto group =
      as(owner_, "POST", "/conversations/group",
         json{{"memberUserIds", json::array({member_.id, third.id})}, {"name", "Planning"}});
  ASSERT_EQ(group.status, 201u) << group.raw.body;
  const std::string id = group.body["id"];
  ASSERT_EQ(
      as(owner_, "POST", "/conversations/" + id + "/messages", json{{"content", "hi"}}).status,
      201u);

  const auto list = centre(member_);
  ASSERT_EQ(list.size(), 3u);  // the friend request, added, then the message
  // The list is newest first, so the message is at index 0 and the member-added notification at
  // index 1.
  EXPECT_EQ(list[0]["type"], "conversation_message_received");
  EXPECT_EQ(list[0]["conversationName"], "Planning");
  EXPECT_EQ(list[0]["actor"]["userId"], owner_.id);
  EXPECT_EQ(list[1]["type"], "conversation_member_added");
  for (const auto& own : centre(owner_)) {  // never one's own message
    EXPECT_NE(own["type"], "conversation_message_received");
  }

  // Reading by conversation marks both of the group's notifications for member_ and none of
  // third's.
  ASSERT_EQ(as(member_, "POST", "/notifications/read", json{{"conversationId", id}}).status, 204u);
  EXPECT_EQ(unread(member_), 1);  // the friend request stays unread
  // third marked nothing, so its friend request, member-added and message notifications all stay
  // unread.
  EXPECT_EQ(unread(third), 3);
}

}  // namespace
}  // namespace murvane::service
