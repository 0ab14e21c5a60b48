// Direct and group conversations through the HTTP API of the whole service:
// who may open and write them, groups and their owners, history, and that
// their messages share the message engine with channels without ever showing
// in a channel. Hub events are seen by recorders on the bus and by real
// WebSocket clients.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "hub_test_client.hpp"
#include "message_fixture.hpp"
#include "rest/ids.hpp"

namespace murvane::service {
namespace {

using json = nlohmann::json;
using testing::EventRecorder;
using testing::JsonReply;
using testing::percent_encoded;
using testing::TestUser;

// Public, so that the table of rule cases can act through a plain reference.
// owner_ and member_ share a server and are not friends; ann, ben and cat
// share nothing with anyone until a test befriends them.
class ConversationTest : public testing::MessageFixture {
 public:
  using MessageFixture::as;
  using MessageFixture::member_;
  using MessageFixture::owner_;

  void SetUp() override {
    MessageFixture::SetUp();
    // With the hub's WebSocket endpoint, for the tests with real connections.
    AccountFixture::server_.emplace(build_router(*state_), http::ServerConfig{},
                                    build_upgrades(*state_));
    // Sets the social action limit far above what any test here sends; the history test alone
    // posts 112 messages.
    state_->social->settings.action_limit = {10000, 100000};
    ann_ = user("ann");
    ben_ = user("ben");
    cat_ = user("cat");
  }

  // Sends a friend request from a and has b accept it by the friendshipId in the reply. A failed
  // ASSERT here only leaves this helper, so the calling test goes on and fails on later checks.
  void befriend(const TestUser& a, const TestUser& b) {
    const auto sent = as(a, "POST", "/friends/requests", json{{"targetUserId", b.id}});
    ASSERT_EQ(sent.status, 201u) << sent.raw.body;
    const auto accepted = as(
        b, "POST", "/friends/requests/" + sent.body["friendshipId"].get<std::string>() + "/accept");
    ASSERT_EQ(accepted.status, 200u) << accepted.raw.body;
  }

  // Blocks go one way, from who to target; the rule table uses both directions to show that either
  // one stops a direct conversation between server members.
  void block(const TestUser& who, const TestUser& target) {
    const auto blocked = as(who, "POST", "/friends/blocks", json{{"targetUserId", target.id}});
    ASSERT_EQ(blocked.status, 204u) << blocked.raw.body;
  }

  // Returns the raw reply so callers can check status and error code; opening answers 201 for a
  // new conversation and 200 for one that already exists.
  JsonReply open_direct(const TestUser& who, const std::string& other_id) {
    return as(who, "POST", "/conversations/direct/" + other_id);
  }

  // Accepts any 2xx, covering both a new and an existing conversation, and gives back an empty id
  // when the reply has none.
  std::string direct(const TestUser& who, const TestUser& other) {
    const auto opened = open_direct(who, other.id);
    EXPECT_EQ(opened.status / 100, 2u) << opened.raw.body;
    return opened.body.value("id", "");
  }

  // people lists only the others; the caller becomes owner and is put first. Without a name the
  // body leaves the field out, and the group's name comes back null.
  std::string group(const TestUser& owner, const std::vector<const TestUser*>& people,
                    const std::optional<std::string>& name = std::nullopt) {
    auto ids = json::array();
    for (const TestUser* person : people) ids.push_back(person->id);
    json body{{"memberUserIds", ids}};
    if (name) body["name"] = *name;
    const auto created = as(owner, "POST", "/conversations/group", body);
    EXPECT_EQ(created.status, 201u) << created.raw.body;
    return created.body.value("id", "");
  }

  // Raw reply of a send, for cases that expect a refusal; say is the form that expects 201.
  JsonReply write(const TestUser& who, const std::string& conversation_id,
                  const std::string& content) {
    return as(who, "POST", "/conversations/" + conversation_id + "/messages",
              json{{"content", content}});
  }

  // Sends and returns the new message id, or an empty string when the reply carries none.
  std::string say(const TestUser& who, const std::string& conversation_id,
                  const std::string& content) {
    const auto sent = write(who, conversation_id, content);
    EXPECT_EQ(sent.status, 201u) << sent.raw.body;
    return sent.body.value("id", "");
  }

  // query is appended as it is, so when given it must start with ?, such as ?before=<id>.
  JsonReply page(const TestUser& who, const std::string& conversation_id,
                 const std::string& query = {}) {
    return as(who, "GET", "/conversations/" + conversation_id + "/messages" + query);
  }

  // Collects one field per entry, in order; members are matched by userId, while messages and
  // conversations are matched by id.
  static std::vector<std::string> ids_of(const json& list, const char* field = "id") {
    std::vector<std::string> ids;
    for (const auto& entry : list) ids.push_back(entry[field]);
    return ids;
  }

  // Attaches an EventRecorder to the hub bus for that user under the connection id tab-<user id>,
  // so the user's events are captured without a socket. recorders_ keeps a shared reference, so
  // each recorder stays alive until the fixture ends.
  std::shared_ptr<EventRecorder> listen(const TestUser& who) {
    auto recorder = std::make_shared<EventRecorder>();
    state_->hub->bus().attach("tab-" + who.id, who.id, recorder);
    recorders_.push_back(recorder);
    return recorder;
  }

  TestUser ann_;
  TestUser ben_;
  TestUser cat_;
  // Every recorder made by listen, held for the fixture's lifetime.
  std::vector<std::shared_ptr<EventRecorder>> recorders_;
};

TEST_F(ConversationTest, FriendsShareOneDirectConversationListedForBothOnly) {
  befriend(ann_, ben_);
  // Reads the first friend entry, the only one here since each side has exactly one friend.
  const auto direct_of_friend = [&](const TestUser& who) {
    return as(who, "GET", "/friends").body["friends"][0]["directConversationId"];
  };
  EXPECT_TRUE(direct_of_friend(ann_).is_null());
  const auto opened = open_direct(ann_, ben_.id);
  ASSERT_EQ(opened.status, 201u) << opened.raw.body;
  const std::string id = opened.body["id"];
  // Each side's friends list leads to it.
  EXPECT_EQ(direct_of_friend(ann_), id);
  EXPECT_EQ(direct_of_friend(ben_), id);
  EXPECT_EQ(opened.body["type"], "direct");
  // Members come opener first, then the other person, and neither owns a direct conversation.
  EXPECT_EQ(ids_of(opened.body["members"], "userId"), (std::vector<std::string>{ann_.id, ben_.id}));
  EXPECT_FALSE(opened.body["members"][0]["isOwner"].get<bool>());
  EXPECT_TRUE(opened.body["lastMessage"].is_null());

  // Opening again, from either side, answers the same conversation.
  const auto again = open_direct(ben_, ann_.id);
  // A second open answers 200 instead of 201 with the same id, whichever friend asks.
  EXPECT_EQ(again.status, 200u);
  EXPECT_EQ(again.body["id"], id);

  say(ben_, id, "hello ann");
  // Both members see the one conversation with its last message and author, and lastMessageAt is
  // filled by the send.
  for (const TestUser* who : {&ann_, &ben_}) {
    const auto listed = as(*who, "GET", "/conversations");
    ASSERT_EQ(listed.status, 200u);
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["id"], id);
    EXPECT_EQ(listed.body[0]["lastMessage"]["content"], "hello ann");
    EXPECT_EQ(listed.body[0]["lastMessage"]["authorId"], ben_.id);
    EXPECT_FALSE(listed.body[0]["lastMessageAt"].is_null());
  }
  // A non-member gets an empty list and 404 for the conversation itself, not 403.
  EXPECT_EQ(as(cat_, "GET", "/conversations").body, json::array());
  EXPECT_EQ(as(cat_, "GET", "/conversations/" + id).status, 404u);
}

// owner_ and member_ are not friends, yet sharing a server lets them open a conversation and
// write. The reply names the conversation and has no channelId.
TEST_F(ConversationTest, MembersOfOneServerMayWriteDirectlyWithoutBeingFriends) {
  const auto id = direct(owner_, member_);
  const auto sent = write(member_, id, "hi from the server");
  ASSERT_EQ(sent.status, 201u) << sent.raw.body;
  EXPECT_EQ(sent.body["conversationId"], id);
  EXPECT_FALSE(sent.body.contains("channelId"));
  EXPECT_EQ(sent.body["authorId"], member_.id);
}

TEST_F(ConversationTest, TheListPutsTheMostRecentlyActiveConversationFirst) {
  befriend(ann_, ben_);
  befriend(ann_, cat_);
  const auto with_ben = direct(ann_, ben_);
  const auto with_cat = direct(ann_, cat_);
  say(ann_, with_cat, "first");
  say(ann_, with_ben, "second");
  // with_ben holds the later message, so it comes first.
  EXPECT_EQ(ids_of(as(ann_, "GET", "/conversations").body),
            (std::vector<std::string>{with_ben, with_cat}));
  // A message from the other member counts too and puts with_cat back on top.
  say(cat_, with_cat, "third");
  EXPECT_EQ(ids_of(as(ann_, "GET", "/conversations").body),
            (std::vector<std::string>{with_cat, with_ben}));
}

// Each case runs against a freshly built world and checks the reply's status and error code. It
// also checks that five table counts and ann's conversation list are identical before and after
// the action.
TEST_F(ConversationTest, RefusedActionsAnswerTheirCodeAndChangeNothing) {
  // Each case starts from: ann and ben friends with a direct conversation
  // holding one message by ann; a group of ann (owner) with ben; cat a
  // stranger to all; owner_ and member_ sharing a server.
  struct World {
    std::string direct;
    std::string group;
    std::string message;  // ann's, in the direct conversation
  };
  using Setup = std::function<void(ConversationTest&, World&)>;
  using Action = std::function<JsonReply(ConversationTest&, const World&)>;
  // One refused action. setup changes the world before the snapshot is taken, so its own effects
  // are not counted; action is the request under check.
  struct Case {
    const char* name;
    Setup setup;
    Action action;
    unsigned status;
    const char* code;
  };
  // Setup for cases that need only the shared world.
  const Setup none = [](ConversationTest&, World&) {};
  // 65 characters, one over the 64 a group name may hold.
  const std::string long_name(65, 'n');
  // Every non-member or unknown conversation answers voice.conversation_not_found, the same code
  // whether the conversation exists or not.
  const Case cases[] = {
      {"direct conversation with oneself", none,
       [](ConversationTest& t, const World&) { return t.open_direct(t.ann_, t.ann_.id); }, 400,
       "messages.request_invalid"},
      {"direct conversation with nobody", none,
       [](ConversationTest& t, const World&) { return t.open_direct(t.ann_, rest::new_uuid()); },
       404, "messages.user_unavailable"},
      {"direct conversation with a stranger", none,
       [](ConversationTest& t, const World&) { return t.open_direct(t.ann_, t.cat_.id); }, 403,
       "messages.direct_message_blocked"},
      {"direct conversation with a server member who blocked the caller",
       [](ConversationTest& t, World&) { t.block(t.owner_, t.member_); },
       [](ConversationTest& t, const World&) { return t.open_direct(t.member_, t.owner_.id); }, 403,
       "messages.direct_message_blocked"},
      {"direct conversation with a server member the caller blocked",
       [](ConversationTest& t, World&) { t.block(t.owner_, t.member_); },
       [](ConversationTest& t, const World&) { return t.open_direct(t.owner_, t.member_.id); }, 403,
       "messages.direct_message_blocked"},
      {"reopening a direct conversation after a block",
       [](ConversationTest& t, World&) { t.block(t.ben_, t.ann_); },
       [](ConversationTest& t, const World&) { return t.open_direct(t.ann_, t.ben_.id); }, 403,
       "messages.direct_message_blocked"},
      {"sending after the other person blocked the sender",
       [](ConversationTest& t, World&) { t.block(t.ben_, t.ann_); },
       [](ConversationTest& t, const World& w) { return t.write(t.ann_, w.direct, "still?"); }, 403,
       "messages.direct_message_blocked"},
      {"sending after the friendship ended",
       [](ConversationTest& t, World&) {
         // Unfriending is a DELETE on the friend's id, and any 2xx will do. The direct
         // conversation stays, but writing to it is then refused.
         ASSERT_EQ(t.as(t.ann_, "DELETE", "/friends/" + t.ben_.id).status / 100, 2u);
       },
       [](ConversationTest& t, const World& w) { return t.write(t.ann_, w.direct, "hello?"); }, 403,
       "messages.direct_message_blocked"},
      {"a group with a stranger", none,
       [](ConversationTest& t, const World&) {
         // ben is a friend and cat a stranger; one stranger refuses the whole group, and nothing
         // is created.
         return t.as(t.ann_, "POST", "/conversations/group",
                     json{{"memberUserIds", {t.ben_.id, t.cat_.id}}});
       },
       403, "messages.direct_message_blocked"},
      {"a group with nobody else", none,
       [](ConversationTest& t, const World&) {
         // Listing only the creator leaves the group with nobody else.
         return t.as(t.ann_, "POST", "/conversations/group", json{{"memberUserIds", {t.ann_.id}}});
       },
       400, "messages.request_invalid"},
      {"a group name over 64 characters", none,
       [long_name](ConversationTest& t, const World&) {
         // Too long a name gives the generic validation code, not a messages one.
         return t.as(t.ann_, "POST", "/conversations/group",
                     json{{"memberUserIds", {t.ben_.id}}, {"name", long_name}});
       },
       400, "common.validation_failed"},
      {"reading a conversation one is not in", none,
       [](ConversationTest& t, const World& w) { return t.page(t.cat_, w.direct); }, 404,
       "voice.conversation_not_found"},
      {"reading an unknown conversation", none,
       [](ConversationTest& t, const World&) { return t.page(t.ann_, rest::new_uuid()); }, 404,
       "voice.conversation_not_found"},
      {"sending to a conversation one is not in", none,
       [](ConversationTest& t, const World& w) { return t.write(t.cat_, w.group, "let me in"); },
       404, "voice.conversation_not_found"},
      {"reacting in a conversation one is not in", none,
       [](ConversationTest& t, const World& w) {
         // The message exists, yet a non-member gets conversation_not_found and learns nothing
         // about the message.
         return t.as(t.cat_, "PUT",
                     "/conversations/" + w.direct + "/messages/" + w.message + "/reactions/me",
                     json{{"unicodeEmoji", "👍"}});
       },
       404, "voice.conversation_not_found"},
      {"reporting in a conversation one is not in", none,
       [](ConversationTest& t, const World& w) {
         // As with reactions, reporting from outside answers 404 and writes no report row.
         return t.as(t.cat_, "POST",
                     "/conversations/" + w.direct + "/messages/" + w.message + "/report",
                     json{{"reason", "spam"}});
       },
       404, "voice.conversation_not_found"},
      {"a conversation message reached through another conversation", none,
       [](ConversationTest& t, const World& w) {
         // ben belongs to both conversations, but the message is the direct one's. Reaching it
         // through the group's path is message_not_found, so a message must belong to the
         // conversation named in the path.
         return t.as(t.ben_, "PUT",
                     "/conversations/" + w.group + "/messages/" + w.message + "/reactions/me",
                     json{{"unicodeEmoji", "👍"}});
       },
       404, "messages.message_not_found"},
      {"clearing everyone's reactions in a conversation", none,
       [](ConversationTest& t, const World& w) {
         // ben is a member, yet the bulk clear is forbidden in a conversation.
         return t.as(t.ben_, "DELETE",
                     "/conversations/" + w.direct + "/messages/" + w.message + "/reactions");
       },
       403, "messages.operation_forbidden"},
      {"an empty message", none,
       [](ConversationTest& t, const World& w) { return t.write(t.ann_, w.direct, "   "); }, 400,
       "messages.content_required"},
      {"renaming a group one does not own", none,
       [](ConversationTest& t, const World& w) {
         // ben is a member but not the owner.
         return t.as(t.ben_, "PATCH", "/conversations/" + w.group, json{{"name", "Mine"}});
       },
       403, "messages.operation_forbidden"},
      {"renaming a group to over 64 characters", none,
       [long_name](ConversationTest& t, const World& w) {
         // The owner is refused too when the name is too long, with the validation code rather
         // than an ownership one.
         return t.as(t.ann_, "PATCH", "/conversations/" + w.group, json{{"name", long_name}});
       },
       400, "common.validation_failed"},
      {"renaming a direct conversation", none,
       [](ConversationTest& t, const World& w) {
         // A direct conversation takes no name, so even a member renaming it gets request_invalid.
         return t.as(t.ann_, "PATCH", "/conversations/" + w.direct, json{{"name", "Us"}});
       },
       400, "messages.request_invalid"},
      {"adding to a group one does not own",
       [](ConversationTest& t, World&) { t.befriend(t.ben_, t.cat_); },
       [](ConversationTest& t, const World& w) {
         // Setup befriends ben and cat, so the refusal comes from ownership alone, not from cat
         // being ben's stranger.
         return t.as(t.ben_, "POST", "/conversations/" + w.group + "/members",
                     json{{"userIds", {t.cat_.id}}});
       },
       403, "messages.operation_forbidden"},
      {"adding a stranger to a direct conversation", none,
       [](ConversationTest& t, const World& w) {
         // Adding to a direct conversation is how it becomes a group, and the friendship rule
         // still applies: cat is a stranger to ann.
         return t.as(t.ann_, "POST", "/conversations/" + w.direct + "/members",
                     json{{"userIds", {t.cat_.id}}});
       },
       403, "messages.direct_message_blocked"},
      {"a group naming a friend twice", none,
       [](ConversationTest& t, const World&) {
         // A repeated id in the member list is refused outright rather than merged.
         return t.as(t.ann_, "POST", "/conversations/group",
                     json{{"memberUserIds", {t.ben_.id, t.ben_.id}}});
       },
       400, "messages.request_invalid"},
      {"adding a friend named twice",
       [](ConversationTest& t, World&) { t.befriend(t.ann_, t.cat_); },
       [](ConversationTest& t, const World& w) {
         // Setup makes cat ann's friend, so only the repeated id explains the refusal.
         return t.as(t.ann_, "POST", "/conversations/" + w.group + "/members",
                     json{{"userIds", {t.cat_.id, t.cat_.id}}});
       },
       400, "messages.request_invalid"},
      {"an outsider adding only themselves", none,
       [](ConversationTest& t, const World& w) {
         // An outsider gets 404 even when the only id given is its own.
         return t.as(t.cat_, "POST", "/conversations/" + w.group + "/members",
                     json{{"userIds", {t.cat_.id}}});
       },
       404, "voice.conversation_not_found"},
      {"an outsider sending a malformed member list", none,
       [](ConversationTest& t, const World& w) {
         // A non-array userIds from an outsider still answers 404, so the membership answer wins
         // over the malformed body.
         return t.as(t.cat_, "POST", "/conversations/" + w.direct + "/members",
                     json{{"userIds", "everyone"}});
       },
       404, "voice.conversation_not_found"},
      {"adding only people already in", none,
       [](ConversationTest& t, const World& w) {
         // ben is already in, so nothing would be added, and the request is invalid.
         return t.as(t.ann_, "POST", "/conversations/" + w.group + "/members",
                     json{{"userIds", {t.ben_.id}}});
       },
       400, "messages.request_invalid"},
  };

  // SCOPED_TRACE puts the case name on any failure from the checks below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what one case can create; users and channel_messages are not deleted. This does no
    // harm because counts are only compared within a single case.
    sql("DELETE FROM friendships; DELETE FROM user_blocks; DELETE FROM notifications; "
        "DELETE FROM message_reactions; DELETE FROM message_reports; DELETE FROM conversations");
    befriend(ann_, ben_);
    World world;
    world.direct = direct(ann_, ben_);
    world.group = group(ann_, {&ben_}, "Pair");
    world.message = say(ann_, world.direct, "the one message");
    // Setup runs after the world exists, so blocks and unfriending act on it, and before the
    // snapshot.
    c.setup(*this, world);
    // Counts of five tables plus ann's whole conversation list as JSON text. A refused action must
    // leave all six unchanged, including the last-message data in the list.
    const auto before = std::make_tuple(count("SELECT COUNT(*) FROM conversations"),
                                        count("SELECT COUNT(*) FROM conversation_members"),
                                        count("SELECT COUNT(*) FROM channel_messages"),
                                        count("SELECT COUNT(*) FROM message_reactions"),
                                        count("SELECT COUNT(*) FROM message_reports"),
                                        as(ann_, "GET", "/conversations").body.dump());
    const auto answer = c.action(*this, world);
    EXPECT_EQ(answer.status, c.status) << answer.raw.body;
    EXPECT_EQ(error_code(answer), c.code);
    const auto after = std::make_tuple(count("SELECT COUNT(*) FROM conversations"),
                                       count("SELECT COUNT(*) FROM conversation_members"),
                                       count("SELECT COUNT(*) FROM channel_messages"),
                                       count("SELECT COUNT(*) FROM message_reactions"),
                                       count("SELECT COUNT(*) FROM message_reports"),
                                       as(ann_, "GET", "/conversations").body.dump());
    EXPECT_EQ(before, after);
  }
}

TEST_F(ConversationTest, ADirectConversationThatGainsAMemberBecomesAGroupKeepingItsHistory) {
  befriend(ann_, ben_);
  befriend(ann_, cat_);
  const auto id = direct(ann_, ben_);
  const auto first = say(ann_, id, "one");
  const auto second = say(ben_, id, "two");
  // Recorders are attached after the two messages, so they capture only what the adding produces.
  const auto cat_tab = listen(cat_);
  const auto ben_tab = listen(ben_);

  // The name is sent with surrounding spaces and comes back trimmed.
  const auto added = as(ann_, "POST", "/conversations/" + id + "/members",
                        json{{"userIds", {cat_.id}}, {"name", "  Trio  "}});
  ASSERT_EQ(added.status, 200u) << added.raw.body;
  EXPECT_EQ(added.body["id"], id);
  EXPECT_EQ(added.body["type"], "group");
  EXPECT_EQ(added.body["name"], "Trio");
  EXPECT_EQ(ids_of(added.body["members"], "userId"),
            (std::vector<std::string>{ann_.id, ben_.id, cat_.id}));
  // ann, who added cat, becomes owner; in the direct conversation nobody was.
  EXPECT_TRUE(added.body["members"][0]["isOwner"].get<bool>());
  EXPECT_FALSE(added.body["members"][1]["isOwner"].get<bool>());

  // The newcomer reads what was said before.
  const auto history = page(cat_, id);
  ASSERT_EQ(history.status, 200u) << history.raw.body;
  EXPECT_EQ(ids_of(history.body["messages"]), (std::vector<std::string>{first, second}));
  const auto notices = cat_tab->payloads("NotificationCreated");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["type"], "conversation_member_added");
  EXPECT_EQ(notices[0]["conversationId"], id);
  // Only cat's notifications are checked; cat and ben each get exactly one ConversationUpdated.
  EXPECT_EQ(cat_tab->payloads("ConversationUpdated").size(), 1u);
  EXPECT_EQ(ben_tab->payloads("ConversationUpdated").size(), 1u);

  // The pair may start a new direct conversation, apart from the group.
  const auto fresh = open_direct(ben_, ann_.id);
  EXPECT_EQ(fresh.status, 201u);
  EXPECT_NE(fresh.body["id"], id);
  EXPECT_EQ(fresh.body["type"], "direct");

  // Now a group: only its owner renames it or adds people.
  EXPECT_EQ(as(ann_, "PATCH", "/conversations/" + id, json{{"name", "Quartet"}}).body["name"],
            "Quartet");
  // ben is a member but not the owner: 403, even though cat is already in and an owner would get
  // request_invalid.
  EXPECT_EQ(
      as(ben_, "POST", "/conversations/" + id + "/members", json{{"userIds", {cat_.id}}}).status,
      403u);
}

TEST_F(ConversationTest, AGroupOfFriendsHasItsCreatorAsOwnerAndMembersInTheOrderNamed) {
  befriend(ann_, ben_);
  befriend(ann_, cat_);
  const auto created =
      as(ann_, "POST", "/conversations/group", json{{"memberUserIds", {cat_.id, ben_.id}}});
  ASSERT_EQ(created.status, 201u) << created.raw.body;
  EXPECT_EQ(created.body["type"], "group");
  EXPECT_TRUE(created.body["name"].is_null());
  // The creator leads, then the others in the order of memberUserIds, here cat before ben.
  EXPECT_EQ(ids_of(created.body["members"], "userId"),
            (std::vector<std::string>{ann_.id, cat_.id, ben_.id}));
  // Ben and Cat are not friends of each other, yet both are in and may write.
  EXPECT_EQ(write(cat_, created.body["id"], "hi all").status, 201u);
  EXPECT_EQ(write(ben_, created.body["id"], "hi cat").status, 201u);
}

TEST_F(ConversationTest, HistoryComesInPagesOfFiftyWithoutRepeatsOrGaps) {
  befriend(ann_, ben_);
  const auto id = direct(ann_, ben_);
  std::vector<std::string> sent;
  // 112 messages, alternating ann for even i and ben for odd i.
  for (int i = 0; i < 112; ++i)
    sent.push_back(say(i % 2 ? ben_ : ann_, id, "m" + std::to_string(i)));

  std::vector<std::string> seen;
  std::string query;
  std::vector<std::size_t> sizes;
  // Walks back through history, where each page is in sending order and the next one is asked for
  // with ?before= its oldestId. Putting each page in front of seen rebuilds the whole history, so
  // seen must equal sent.
  for (;;) {
    const auto reply = page(ben_, id, query);
    ASSERT_EQ(reply.status, 200u) << reply.raw.body;
    const auto ids = ids_of(reply.body["messages"]);
    sizes.push_back(ids.size());
    seen.insert(seen.begin(), ids.begin(), ids.end());
    // hasMore false ends the walk, so the last page's oldestId is never compared.
    if (!reply.body["hasMore"].get<bool>()) break;
    EXPECT_EQ(reply.body["oldestId"], ids.front());
    query = "?before=" + reply.body["oldestId"].get<std::string>();
  }
  // 112 = 50 + 50 + 12, with the first two pages full at the default size.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 12}));
  EXPECT_EQ(seen, sent);

  // before is exclusive: the five messages just older than sent[10] are sent[5] to sent[9].
  const auto small = page(ben_, id, "?limit=5&before=" + sent[10]);
  EXPECT_EQ(ids_of(small.body["messages"]),
            (std::vector<std::string>(sent.begin() + 5, sent.begin() + 10)));
  // A zero limit is refused, and so is a cursor naming no message.
  EXPECT_EQ(page(ben_, id, "?limit=0").status, 400u);
  EXPECT_EQ(page(ben_, id, "?before=" + rest::new_uuid()).status, 404u);
}

TEST_F(ConversationTest, ChannelsNeverShowConversationMessages) {
  // owner_ and member_ read channel_; their direct conversation shares the
  // message table with it.
  const auto id = direct(owner_, member_);
  const auto secret = say(member_, id, "zebra whispers in private");
  const auto open_post = post(member_, "zebra parade in public");

  const auto history = as(owner_, "GET", "/channels/" + channel_ + "/messages");
  ASSERT_EQ(history.status, 200u);
  // Only the public post is in the channel's history, though both rows share one table.
  EXPECT_EQ(ids_of(history.body["messages"]), (std::vector<std::string>{open_post}));

  // zebra appears in both texts, yet search returns only the public post; whispers, only in the
  // private one, returns nothing.
  const auto found = as(owner_, "GET", "/channels/" + channel_ + "/messages/search?q=zebra");
  ASSERT_EQ(found.status, 200u) << found.raw.body;
  std::vector<std::string> found_ids;
  for (const auto& entry : found.body["messages"]) found_ids.push_back(entry["message"]["id"]);
  EXPECT_EQ(found_ids, (std::vector<std::string>{open_post}));
  EXPECT_EQ(as(owner_, "GET", "/channels/" + channel_ + "/messages/search?q=whispers")
                .body["messages"]
                .size(),
            0u);

  // Channel routes do not reach a conversation or its messages.
  EXPECT_EQ(as(owner_, "GET", "/channels/" + id + "/messages").status, 404u);
  // A channel message route given the conversation message's id answers 404, for reactions and for
  // context alike.
  EXPECT_EQ(
      as(owner_, "PUT", message_path(secret) + "/reactions/me", json{{"unicodeEmoji", "👍"}}).status,
      404u);
  EXPECT_EQ(as(owner_, "GET", message_path(secret) + "/context").status, 404u);
  // Nor do conversation routes reach a channel's.
  EXPECT_EQ(page(owner_, channel_).status, 404u);
  // Through its own route the conversation shows just its one message.
  const auto mine = page(owner_, id);
  EXPECT_EQ(ids_of(mine.body["messages"]), (std::vector<std::string>{secret}));
}

TEST_F(ConversationTest, MembersReactAndReportThroughTheSharedMessageActions) {
  befriend(ann_, ben_);
  const auto id = direct(ann_, ben_);
  const auto message = say(ann_, id, "react to me");
  const auto base = "/conversations/" + id + "/messages/" + message;
  const auto ann_tab = listen(ann_);
  const auto cat_tab = listen(cat_);

  // ben reacts, and in his own reply the reaction is marked reactedByCurrentUser.
  const auto added = as(ben_, "PUT", base + "/reactions/me", json{{"unicodeEmoji", "🎉"}});
  ASSERT_EQ(added.status, 200u) << added.raw.body;
  ASSERT_EQ(added.body["reactions"].size(), 1u);
  EXPECT_EQ(added.body["reactions"][0]["count"], 1);
  EXPECT_TRUE(added.body["reactions"][0]["reactedByCurrentUser"].get<bool>());

  // ann's event carries the reactions marked from her side, so the flag is false; cat, not a
  // member, receives nothing.
  const auto updates = ann_tab->payloads("ConversationMessageReactionUpdated");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["conversationId"], id);
  EXPECT_EQ(updates[0]["messageId"], message);
  EXPECT_FALSE(updates[0]["reactions"][0]["reactedByCurrentUser"].get<bool>());
  EXPECT_TRUE(cat_tab->payloads("ConversationMessageReactionUpdated").empty());
  const auto notices = ann_tab->payloads("NotificationCreated");
  // ann, the author, is notified once, and the notice names the conversation message.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["type"], "conversation_message_reacted");
  EXPECT_EQ(notices[0]["conversationMessageId"], message);

  // The history carries the reaction, marked for its reader.
  const auto seen_by_ben = page(ben_, id).body["messages"][0]["reactions"][0];
  EXPECT_TRUE(seen_by_ben["reactedByCurrentUser"].get<bool>());
  // The emoji goes into the query string percent-encoded, and the details list ben.
  const auto details =
      as(ann_, "GET", base + "/reactions/details?unicodeEmoji=" + percent_encoded("🎉"));
  ASSERT_EQ(details.status, 200u) << details.raw.body;
  EXPECT_NE(details.raw.body.find(ben_.id), std::string::npos);

  // Removal carries the emoji in the DELETE body and leaves no reactions.
  const auto removed = as(ben_, "DELETE", base + "/reactions/me", json{{"unicodeEmoji", "🎉"}});
  ASSERT_EQ(removed.status, 200u);
  EXPECT_TRUE(removed.body["reactions"].empty());
  // Conversations have no removal of another person's reaction.
  EXPECT_EQ(as(ann_, "DELETE", base + "/reactions/users/" + ben_.id).status, 404u);

  const auto report = as(ben_, "POST", base + "/report", json{{"reason", "rude"}});
  ASSERT_EQ(report.status, 201u) << report.raw.body;
  // The report row stores the conversation id in place_id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM message_reports WHERE place_id = '" + id +
                  "' AND message_id = '" + message + "' AND reason = 'rude'"),
            1);
  // A second report by ben on the same message is refused.
  EXPECT_EQ(error_code(as(ben_, "POST", base + "/report", json{{"reason", "again"}})),
            "messages.report_already_exists");
  // ann reporting her own message is refused, even with no reason in the body.
  EXPECT_EQ(error_code(as(ann_, "POST", base + "/report", json::object())),
            "messages.self_report_forbidden");
}

TEST_F(ConversationTest, EventsAndNotificationsReachMembersOnly) {
  befriend(ann_, ben_);
  befriend(ann_, cat_);
  // cat is ann's friend but not in the group, so cat's recorder is the outsider's and must stay
  // empty.
  const auto id = group(ann_, {&ben_}, "Two of us");
  const auto ann_tab = listen(ann_);
  const auto ben_tab = listen(ben_);
  const auto cat_tab = listen(cat_);

  const auto message = say(ann_, id, "see https://example.com/page soon");
  // The created event reaches both members, the sender included.
  for (const auto& tab : {ann_tab, ben_tab}) {
    const auto created = tab->payloads("ConversationMessageCreated");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["id"], message);
    EXPECT_EQ(created[0]["conversationId"], id);
  }
  // Only ben is notified; the notice names the conversation, the message and ann as actor, and ann
  // gets none for her own message.
  const auto notices = ben_tab->payloads("NotificationCreated");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["type"], "conversation_message_received");
  EXPECT_EQ(notices[0]["conversationId"], id);
  EXPECT_EQ(notices[0]["conversationMessageId"], message);
  EXPECT_EQ(notices[0]["actor"]["userId"], ann_.id);
  EXPECT_TRUE(ann_tab->payloads("NotificationCreated").empty());

  ASSERT_EQ(as(ann_, "PATCH", "/conversations/" + id, json{{"name", "Renamed"}}).status, 200u);
  // Renaming sends ben a ConversationUpdated naming the conversation.
  EXPECT_EQ(ben_tab->payloads("ConversationUpdated").back()["conversationId"], id);

  // cat receives none of these four kinds of event despite being ann's friend.
  for (const char* name : {"ConversationMessageCreated", "ConversationUpdated",
                           "NotificationCreated", "NotificationCountsUpdated"}) {
    EXPECT_TRUE(cat_tab->payloads(name).empty()) << name;
  }

  // Reading the conversation clears its notifications.
  EXPECT_EQ(as(ben_, "POST", "/notifications/read", json{{"conversationId", id}}).status / 100, 2u);
  // No unread notification of ben's for this conversation remains.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE user_id = '" + ben_.id +
                  "' AND conversation_id = '" + id + "' AND read_at IS NULL"),
            0);
}

TEST_F(ConversationTest, SendingKeepsAnOfferedLinkPreviewOnlyForAnAddressInTheText) {
  befriend(ann_, ben_);
  const auto id = direct(ann_, ben_);
  const json preview{{"url", "https://example.com/a"}, {"title", "A page"}};
  // Kept, because the content contains the preview's url.
  const auto kept = as(ann_, "POST", "/conversations/" + id + "/messages",
                       json{{"content", "look https://example.com/a"}, {"linkPreview", preview}});
  ASSERT_EQ(kept.status, 201u) << kept.raw.body;
  EXPECT_EQ(kept.body["linkPreview"]["title"], "A page");
  // The same preview with no address in the text comes back null.
  const auto dropped = as(ann_, "POST", "/conversations/" + id + "/messages",
                          json{{"content", "no address here"}, {"linkPreview", preview}});
  EXPECT_TRUE(dropped.body["linkPreview"].is_null());
  // suppressLinkPreview drops the preview even though the address is present.
  const auto suppressed = as(ann_, "POST", "/conversations/" + id + "/messages",
                             json{{"content", "look https://example.com/a"},
                                  {"linkPreview", preview},
                                  {"suppressLinkPreview", true}});
  EXPECT_TRUE(suppressed.body["linkPreview"].is_null());
}

// Over real hub connections: only members join a conversation's group, and
// typing there reaches the other members.
TEST_F(ConversationTest, OnlyMembersJoinTheConversationGroupAndHearTyping) {
  befriend(ann_, ben_);
  const auto id = direct(ann_, ben_);
  hub::TestClient ann_hub(port(), ann_.token);
  hub::TestClient ben_hub(port(), ben_.token);
  hub::TestClient cat_hub(port(), cat_.token);
  // Each client connects with its user's token and handshakes before any invocation.
  for (auto* client : {&ann_hub, &ben_hub, &cat_hub}) client->handshake();
  // The completion of an invocation, skipping the events that come between
  // (friends' presence).
  int next = 100;
  // Sends one invocation in the hub's JSON framing, type 1 and ended by hub::RS, with the
  // conversation id as the only argument and a fresh id from next (101, 102, ...). It reads up to
  // 50 messages for the completion carrying that id and returns true when it holds an error. If
  // none arrives, it records a failure and returns false.
  const auto refused = [&](hub::TestClient& client, const char* method) {
    const auto invocation = std::to_string(++next);
    client.send(
        json({{"type", 1}, {"invocationId", invocation}, {"target", method}, {"arguments", {id}}})
            .dump() +
        hub::RS);
    for (int i = 0; i < 50; ++i) {
      const auto message = client.read_skipping_pings();
      if (message.value("invocationId", "") == invocation) return message.contains("error");
    }
    ADD_FAILURE() << "no completion of " << method;
    return false;
  };

  // Both members join without error, while cat is refused both joining and typing.
  EXPECT_FALSE(refused(ann_hub, "JoinConversation"));
  EXPECT_FALSE(refused(ben_hub, "JoinConversation"));
  EXPECT_TRUE(refused(cat_hub, "JoinConversation"));
  EXPECT_TRUE(refused(cat_hub, "StartConversationTyping"));

  // ann's typing must reach ben as ConversationTypingStarted naming the conversation and ann. The
  // first match ends the test, and 50 messages without one is a failure.
  EXPECT_FALSE(refused(ann_hub, "StartConversationTyping"));
  for (int i = 0; i < 50; ++i) {
    const auto message = ben_hub.read_skipping_pings();
    if (message.value("target", "") != "ConversationTypingStarted") continue;
    EXPECT_EQ(message["arguments"][0]["conversationId"], id);
    EXPECT_EQ(message["arguments"][0]["userId"], ann_.id);
    return;
  }
  ADD_FAILURE() << "ben heard no typing";
}

}  // namespace
}  // namespace murvane::service
