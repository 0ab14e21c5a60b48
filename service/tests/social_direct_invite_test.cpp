// Direct server invites: an invite delivered as a message in the direct
// conversation, and every refusal leaving no invite and no message behind.
#include <gtest/gtest.h>

#include <functional>

#include "profile_fixture.hpp"

namespace murvane::service {
namespace {

using json = nlohmann::json;
using testing::JsonReply;
using testing::TestUser;

// The helpers let each test send a direct invite as a given user, and count rows so a test can
// prove that a refusal left nothing behind.
class DirectInviteTest : public testing::ProfileFixture {
 protected:
  JsonReply invite(const TestUser& from, const std::string& server_id, const json& body) {
    return as(from, "POST", "/servers/" + server_id + "/invites/direct-messages", body);
  }
  std::int64_t invites() { return count("SELECT COUNT(*) FROM server_invites"); }
  // Only messages whose channel id is a conversation id are counted, so messages in server
  // channels do not affect this count.
  std::int64_t conversation_messages() {
    return count(
        "SELECT COUNT(*) FROM channel_messages WHERE channel_id IN "
        "(SELECT id FROM conversations)");
  }
};

TEST_F(DirectInviteTest, AFriendReceivesTheInviteInTheirDirectConversationAndJoinsWithIt) {
  const auto friend_ = user("friend");
  befriend(owner_, friend_);
  auto events = std::make_shared<testing::EventRecorder>();
  // The recorder joins the bus under a made-up connection id for the friend, so it collects every
  // hub event sent to that user.
  state_->hub->bus().attach("tab-friend", friend_.id, events);

  const auto sent = invite(owner_, server_, json{{"targetUserId", friend_.id}});
  ASSERT_EQ(sent.status, 201u) << sent.raw.body;
  const std::string code = sent.body["invite"]["code"];
  const std::string conversation_id = sent.body["conversationId"];
  // A direct invite allows one use, starts unused and carries an expiry.
  EXPECT_EQ(sent.body["invite"]["maxUses"], 1);
  EXPECT_EQ(sent.body["invite"]["useCount"], 0);
  EXPECT_TRUE(sent.body["invite"]["expiresAt"].is_string());

  // The receiver finds it as the newest message of their direct conversation.
  const auto history = as(friend_, "GET", "/conversations/" + conversation_id + "/messages");
  ASSERT_EQ(history.status, 200u) << history.raw.body;
  ASSERT_EQ(history.body["messages"].size(), 1u);
  // The message content is the fixed prefix "murvane-invite:" followed by the invite code.
  EXPECT_EQ(history.body["messages"][0]["content"], "murvane-invite:" + code);
  EXPECT_EQ(history.body["messages"][0]["authorId"], owner_.id);
  EXPECT_EQ(as(friend_, "GET", "/users/" + owner_.id + "/profile").body["directConversationId"],
            conversation_id);
  EXPECT_EQ(events->payloads("ConversationMessageCreated").size(), 1u);
  EXPECT_EQ(events->payloads("ConversationUpdated").size(), 1u);
  const auto notices = events->payloads("NotificationCreated");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["type"], "conversation_message_received");

  const auto details = as(friend_, "GET", "/invites/" + code);
  ASSERT_EQ(details.status, 200u) << details.raw.body;
  EXPECT_EQ(details.body["serverId"], server_);
  ASSERT_EQ(as(friend_, "POST", "/invites/" + code + "/join").status, 200u);

  // A second invite reuses the same conversation.
  const auto other = user("other");
  befriend(owner_, other);
  const auto again = invite(owner_, server_, json{{"targetUserId", other.id}});
  ASSERT_EQ(again.status, 201u) << again.raw.body;
  // Inviting a different user gives a different conversation, while inviting the same user again
  // lands in that user's existing conversation.
  EXPECT_NE(again.body["conversationId"], conversation_id);
  const auto third = invite(owner_, server_, json{{"targetUserId", other.id}});
  EXPECT_EQ(third.body["conversationId"], again.body["conversationId"]);
}

TEST_F(DirectInviteTest, SpentAndExpiredInvitesShowTheirDetailsButRefuseTheJoin) {
  const auto friend_ = user("friend");
  const auto late = user("late");
  befriend(owner_, friend_);
  const std::string spent =
      invite(owner_, server_, json{{"targetUserId", friend_.id}}).body["invite"]["code"];
  // This join spends the single-use invite, leaving its use count at 1 of 1.
  ASSERT_EQ(as(friend_, "POST", "/invites/" + spent + "/join").status, 200u);
  const std::string expired =
      as(owner_, "POST", "/servers/" + server_ + "/invites", json::object()).body["code"];
  // Backdates the open invite's expiry so it counts as expired without any waiting.
  sql("UPDATE server_invites SET expires_at = '2001-01-01T00:00:00.000Z' WHERE code = '" + expired +
      "'");

  struct Case {
    std::string code;
    json max_uses;
    std::int64_t use_count;
    std::string join_error;
  };
  // Details stay readable for both the spent code and the expired code; only the join refuses,
  // with 410 and the matching reason.
  for (const auto& c : {Case{spent, 1, 1, "invites.max_uses_exceeded"},
                        Case{expired, nullptr, 0, "invites.expired"}}) {
    SCOPED_TRACE(c.join_error);
    const auto details = as(late, "GET", "/invites/" + c.code);
    ASSERT_EQ(details.status, 200u) << details.raw.body;
    EXPECT_EQ(details.body["serverId"], server_);
    EXPECT_EQ(details.body["serverName"], "Guild");
    EXPECT_EQ(details.body["memberCount"], 3);
    EXPECT_EQ(details.body["maxUses"], c.max_uses);
    EXPECT_EQ(details.body["useCount"], c.use_count);
    EXPECT_TRUE(details.body["expiresAt"].is_string());

    const auto joined = as(late, "POST", "/invites/" + c.code + "/join");
    EXPECT_EQ(joined.status, 410u) << joined.raw.body;
    EXPECT_EQ(error_code(joined), c.join_error);
  }
  // Neither refused join made the late user a member.
  EXPECT_EQ(count("SELECT COUNT(*) FROM server_members WHERE user_id = '" + late.id + "'"), 0);
  // An open invite still says it has no limit.
  const std::string open =
      as(owner_, "POST", "/servers/" + server_ + "/invites", json::object()).body["code"];
  EXPECT_TRUE(as(late, "GET", "/invites/" + open).body["maxUses"].is_null());
}

TEST_F(DirectInviteTest, RefusalsLeaveNoInviteAndNoMessage) {
  const auto friend_ = user("friend");
  const auto stranger = user("stranger");
  const auto blocker = user("blocker");
  const auto blocked = user("blocked");
  const auto outsider = user("outsider");
  befriend(owner_, friend_);
  befriend(member_, friend_);
  befriend(owner_, blocker);
  befriend(owner_, blocked);
  block(blocker, owner_);
  block(owner_, blocked);
  // This server belongs to the outsider, so the owner is not a member of it. Its refusal must
  // match the refusal for a server that does not exist.
  const auto elsewhere = server_of(outsider, "Elsewhere", {});
  // Members may create invites unless the default role loses the right.
  const auto quiet = server_of(owner_, "Quiet", {&member_});
  const auto roles = as(owner_, "GET", "/servers/" + quiet + "/roles").body;
  std::string everyone;
  for (const auto& role : roles) {
    if (role.value("isSystemDefault", false)) everyone = role["id"];
  }
  ASSERT_FALSE(everyone.empty()) << roles.dump();
  // Cuts the default role down to viewing and sending, which removes the right to invite from
  // member_ in Quiet.
  const auto stripped = as(owner_, "PATCH", "/servers/" + quiet + "/roles/" + everyone,
                           json{{"permissions", json::array({"ViewChannel", "SendMessages"})}});
  ASSERT_EQ(stripped.status / 100, 2u) << stripped.raw.body;
  // A well-formed id that matches no user and no server.
  const std::string nobody = "00000000-0000-4000-8000-000000000000";

  struct Case {
    std::string name;
    const TestUser* from;
    std::string server;
    json body;
    unsigned status;
    std::string code;
  };
  const std::vector<Case> cases{
      {"oneself",
       &owner_,
       server_,
       {{"targetUserId", owner_.id}},
       400,
       "invites.target_user_invalid"},
      {"malformed id",
       &owner_,
       server_,
       {{"targetUserId", "bob"}},
       400,
       "invites.target_user_invalid"},
      {"no target", &owner_, server_, json::object(), 400, "common.validation_failed"},
      {"unknown user",
       &owner_,
       server_,
       {{"targetUserId", nobody}},
       404,
       "invites.target_user_not_found"},
      {"already a member",
       &owner_,
       server_,
       {{"targetUserId", member_.id}},
       409,
       "invites.target_already_member"},
      {"blocked by them",
       &owner_,
       server_,
       {{"targetUserId", blocker.id}},
       403,
       "invites.direct_message_blocked"},
      {"blocked by the inviter",
       &owner_,
       server_,
       {{"targetUserId", blocked.id}},
       403,
       "invites.direct_message_blocked"},
      {"neither friends nor one server",
       &owner_,
       server_,
       {{"targetUserId", stranger.id}},
       403,
       "invites.direct_message_disabled"},
      {"not a member of the server",
       &owner_,
       elsewhere,
       {{"targetUserId", friend_.id}},
       404,
       "invites.server_not_found"},
      {"no such server",
       &owner_,
       nobody,
       {{"targetUserId", friend_.id}},
       404,
       "invites.server_not_found"},
      {"without the invite right",
       &member_,
       quiet,
       {{"targetUserId", friend_.id}},
       403,
       "servers.forbidden"},
  };
  // Invites are compared with the count taken before the cases. Afterwards no conversation exists
  // at all, so no refused case even created the conversation an invite would have been posted in.
  const auto invites_before = invites();
  for (const auto& c : cases) {
    const auto reply = invite(*c.from, c.server, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code) << c.name;
  }
  EXPECT_EQ(invites(), invites_before);
  EXPECT_EQ(conversation_messages(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM conversations"), 0);
}

}  // namespace
}  // namespace murvane::service
