// Friendships, requests, blocks and the user search through the HTTP API of
// the whole service, with hub events seen by recorders on the bus and by real
// WebSocket clients.
#include <gtest/gtest.h>

#include <functional>

#include "accounts/sessions.hpp"
#include "accounts/users.hpp"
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
class SocialTest : public testing::AccountFixture {
 public:
  using AccountFixture::call;

  // Unlike the plain HTTP fixture, this server also gets the upgrade handlers, so hub WebSocket
  // clients can connect. The social rate limits are raised far out of reach, so tests that send
  // many requests are not throttled.
  void SetUp() override {
    state_ = open_service_state(temp_.path() / "data", temp_.path() / "web", test_settings());
    server_.emplace(build_router(*state_), http::ServerConfig{}, build_upgrades(*state_));
    state_->social->settings.action_limit = {10000, 100000};
    state_->social->settings.search_limit = {10000, 100000};
    ann_ = user("ann", "Ann");
    ben_ = user("ben", "Ben");
    cat_ = user("cat", "Cat");
  }

  // Inserts the user and a one-hour session in one transaction, then issues a bearer token for
  // that session, bypassing the sign-up routes. Every user gets the same password "x" and an email
  // address built from the name.
  TestUser user(const std::string& name, const std::string& display_name) {
    TestUser result;
    database().transaction([&](db::Database& tx) {
      result.id = accounts::insert_user(
          tx, accounts::NewUser{name, display_name, name + "@test.example", "x"});
      const auto session = accounts::create_session(tx, result.id, {}, std::chrono::hours(1));
      result.token = services().codec.issue(result.id, session.session_id);
    });
    return result;
  }

  // Prefixes every path with /api and sends the user's token as a bearer header.
  JsonReply as(const TestUser& who, std::string_view method, const std::string& path,
               const std::optional<json>& body = std::nullopt) {
    return call(method, "/api" + path, body, bearer(who.token));
  }

  json overview(const TestUser& who) {
    const auto reply = as(who, "GET", "/friends");
    EXPECT_EQ(reply.status, 200u) << reply.raw.body;
    return reply.body;
  }

  // The friendship id of `from`'s pending request to `to`.
  std::string request(const TestUser& from, const TestUser& to) {
    const auto sent = as(from, "POST", "/friends/requests", json{{"targetUserId", to.id}});
    EXPECT_EQ(sent.status, 201u) << sent.raw.body;
    // Yields an empty id when the reply has no friendshipId, after the status expectation has
    // already recorded the failure.
    return sent.body.value("friendshipId", "");
  }

  // Sends the request as a and accepts it as b, returning the friendship id that both steps share.
  std::string befriend(const TestUser& a, const TestUser& b) {
    const auto id = request(a, b);
    const auto accepted = as(b, "POST", "/friends/requests/" + id + "/accept");
    EXPECT_EQ(accepted.status, 200u) << accepted.raw.body;
    return id;
  }

  void block(const TestUser& who, const TestUser& target) {
    const auto blocked = as(who, "POST", "/friends/blocks", json{{"targetUserId", target.id}});
    EXPECT_EQ(blocked.status, 204u) << blocked.raw.body;
  }

  json search(const TestUser& who, const std::string& q) {
    // The query is percent-encoded so spaces, underscores and percent signs reach the server as
    // written.
    const auto reply = as(who, "GET", "/friends/search?q=" + percent_encoded(q));
    EXPECT_EQ(reply.status, 200u) << reply.raw.body;
    return reply.body;
  }

  json notifications(const TestUser& who) {
    const auto reply = as(who, "GET", "/notifications");
    EXPECT_EQ(reply.status, 200u) << reply.raw.body;
    return reply.body;
  }

  // Each recorder is kept in recorders_ so it lives as long as the test. It is attached under the
  // connection id "tab-" plus the user id, so it receives whatever the bus sends to that user.
  std::shared_ptr<EventRecorder> listen(const TestUser& who) {
    auto recorder = std::make_shared<EventRecorder>();
    state_->hub->bus().attach("tab-" + who.id, who.id, recorder);
    recorders_.push_back(recorder);
    return recorder;
  }

  // Overview entries nest the user under "user", while search results carry userId at the top
  // level; both forms are accepted here.
  static std::vector<std::string> user_ids(const json& list) {
    std::vector<std::string> ids;
    for (const auto& entry : list) {
      ids.push_back(entry.contains("user") ? entry["user"]["userId"] : entry["userId"]);
    }
    return ids;
  }

  // Yields an empty code for a body that is not a JSON object, so a comparison fails cleanly
  // instead of throwing.
  static std::string error_code(const JsonReply& reply) {
    return reply.body.is_object() ? reply.body.value("code", "") : "";
  }

  TestUser ann_;
  TestUser ben_;
  TestUser cat_;
  std::vector<std::shared_ptr<EventRecorder>> recorders_;
};

TEST_F(SocialTest, ARequestAcceptedMakesFriendsOnBothSidesAndNotifiesEach) {
  const auto sent = as(ann_, "POST", "/friends/requests", json{{"targetUserId", ben_.id}});
  ASSERT_EQ(sent.status, 201u) << sent.raw.body;
  const std::string id = sent.body["friendshipId"];

  const auto ann_before = overview(ann_);
  ASSERT_EQ(ann_before["outgoingRequests"].size(), 1u);
  EXPECT_EQ(ann_before["outgoingRequests"][0]["friendshipId"], id);
  EXPECT_EQ(ann_before["outgoingRequests"][0]["user"]["userId"], ben_.id);
  EXPECT_EQ(ann_before["outgoingRequests"][0]["user"]["displayName"], "Ben");
  EXPECT_EQ(ann_before["outgoingRequests"][0]["user"]["status"], "offline");
  EXPECT_TRUE(ann_before["incomingRequests"].empty());
  const auto ben_before = overview(ben_);
  ASSERT_EQ(ben_before["incomingRequests"].size(), 1u);
  EXPECT_EQ(ben_before["incomingRequests"][0]["friendshipId"], id);
  EXPECT_EQ(ben_before["incomingRequests"][0]["user"]["username"], "ann");
  EXPECT_TRUE(ben_before["friends"].empty());

  const auto asked = notifications(ben_);
  ASSERT_EQ(asked.size(), 1u) << asked.dump();
  EXPECT_EQ(asked[0]["type"], "friend_request_received");
  EXPECT_EQ(asked[0]["friendshipId"], id);
  EXPECT_EQ(asked[0]["actor"]["userId"], ann_.id);
  EXPECT_TRUE(notifications(ann_).empty());

  const auto accepted = as(ben_, "POST", "/friends/requests/" + id + "/accept");
  ASSERT_EQ(accepted.status, 200u) << accepted.raw.body;
  EXPECT_EQ(accepted.body["userId"], ann_.id);
  // Accepting a friend request does not create a direct conversation.
  EXPECT_TRUE(accepted.body["directConversationId"].is_null());

  // Each side sees the other as its only friend, with a non-empty friendsSince, and no requests
  // left in either direction.
  for (const auto& [who, other] : {std::pair{&ann_, &ben_}, std::pair{&ben_, &ann_}}) {
    const auto now = overview(*who);
    EXPECT_EQ(user_ids(now["friends"]), std::vector<std::string>{other->id});
    EXPECT_TRUE(now["incomingRequests"].empty());
    EXPECT_TRUE(now["outgoingRequests"].empty());
    EXPECT_FALSE(now["friends"][0]["friendsSince"].get<std::string>().empty());
  }
  const auto told = notifications(ann_);
  ASSERT_EQ(told.size(), 1u) << told.dump();
  EXPECT_EQ(told[0]["type"], "friend_request_accepted");
  EXPECT_EQ(told[0]["actor"]["userId"], ben_.id);
  EXPECT_EQ(told[0]["friendshipId"], id);
}

TEST_F(SocialTest, ARequestMayNameTheUserByUserNameInAnyCase) {
  const auto sent = as(ann_, "POST", "/friends/requests", json{{"username", "BEN"}});
  ASSERT_EQ(sent.status, 201u) << sent.raw.body;
  EXPECT_EQ(user_ids(overview(ann_)["outgoingRequests"]), std::vector<std::string>{ben_.id});

  // Giving both a user name and the id it belongs to is accepted.
  const auto same =
      as(cat_, "POST", "/friends/requests", json{{"username", "ben"}, {"targetUserId", ben_.id}});
  EXPECT_EQ(same.status, 201u) << same.raw.body;
}

TEST_F(SocialTest, ARejectedRequestShowsAsRejectedToItsSenderOnlyAndMaySendAgain) {
  const auto id = request(ann_, ben_);
  ASSERT_EQ(as(ben_, "POST", "/friends/requests/" + id + "/reject").status, 204u);

  EXPECT_TRUE(overview(ann_)["outgoingRequests"].empty());
  EXPECT_TRUE(overview(ben_)["incomingRequests"].empty());
  const auto seen_by_ann = search(ann_, "ben");
  ASSERT_EQ(seen_by_ann.size(), 1u);
  // After the rejection, the sender sees "rejected" together with the old friendship id, while the
  // receiver sees "none" and no id.
  EXPECT_EQ(seen_by_ann[0]["relationshipState"], "rejected");
  EXPECT_EQ(seen_by_ann[0]["friendshipId"], id);
  const auto seen_by_ben = search(ben_, "ann");
  ASSERT_EQ(seen_by_ben.size(), 1u);
  EXPECT_EQ(seen_by_ben[0]["relationshipState"], "none");
  EXPECT_TRUE(seen_by_ben[0]["friendshipId"].is_null());

  // Either side may ask again; the pair still has one friendship.
  const auto again = request(ben_, ann_);
  // The new request gets a new id, yet the table still holds one row, so it takes the place of the
  // rejected friendship.
  EXPECT_NE(again, id);
  EXPECT_EQ(search(ann_, "ben")[0]["relationshipState"], "incoming");
  EXPECT_EQ(search(ann_, "ben")[0]["friendshipId"], again);
  EXPECT_EQ(count("SELECT COUNT(*) FROM friendships"), 1);
}

TEST_F(SocialTest, AWithdrawnRequestLeavesBothListsAndTellsBoth) {
  const auto ann_tab = listen(ann_);
  const auto ben_tab = listen(ben_);
  const auto id = request(ann_, ben_);
  ASSERT_EQ(as(ann_, "DELETE", "/friends/requests/" + id).status, 204u);

  EXPECT_TRUE(overview(ann_)["outgoingRequests"].empty());
  EXPECT_TRUE(overview(ben_)["incomingRequests"].empty());
  EXPECT_EQ(search(ann_, "ben")[0]["relationshipState"], "none");
  // Each side gets one FriendshipRemoved event, carrying the other user's id.
  ASSERT_EQ(ben_tab->payloads("FriendshipRemoved").size(), 1u);
  EXPECT_EQ(ben_tab->payloads("FriendshipRemoved")[0]["userId"], ann_.id);
  ASSERT_EQ(ann_tab->payloads("FriendshipRemoved").size(), 1u);
  EXPECT_EQ(ann_tab->payloads("FriendshipRemoved")[0]["userId"], ben_.id);
}

TEST_F(SocialTest, RemovingAFriendEndsTheFriendshipForBoth) {
  befriend(ann_, ben_);
  befriend(ann_, cat_);
  const auto ben_tab = listen(ben_);
  const auto cat_tab = listen(cat_);
  // The friend is removed by their user id, not by a friendship id. Ann's friendship with cat is
  // untouched, and cat's tab receives no event.
  ASSERT_EQ(as(ben_, "DELETE", "/friends/" + ann_.id).status, 204u);

  EXPECT_EQ(user_ids(overview(ann_)["friends"]), std::vector<std::string>{cat_.id});
  EXPECT_TRUE(overview(ben_)["friends"].empty());
  ASSERT_EQ(ben_tab->payloads("FriendshipRemoved").size(), 1u);
  EXPECT_EQ(ben_tab->payloads("FriendshipRemoved")[0]["userId"], ann_.id);
  EXPECT_TRUE(cat_tab->payloads("FriendshipRemoved").empty());
}

// Each refused action answers its status and code and changes nothing that
// anyone can see.
TEST_F(SocialTest, RefusedActionsAnswerTheirCodeAndChangeNothing) {
  using Setup = std::function<std::string(SocialTest&)>;  // yields an id for the action
  using Action = std::function<JsonReply(SocialTest&, const std::string&)>;
  // A setup runs first and may yield an id, such as the friendship id of a pending request, which
  // is then passed to the action; actions that need no id ignore it.
  struct Case {
    const char* name;
    Setup setup;
    Action action;
    unsigned status;
    const char* code;
  };
  const auto nothing = [](SocialTest&) { return std::string(); };
  const auto ann_asks_ben = [](SocialTest& t) { return t.request(t.ann_, t.ben_); };
  // Builds an action in which ann sends a request to whichever id target yields, computed on the
  // fixture when the case runs.
  const auto send_to = [](std::function<std::string(SocialTest&)> target) {
    return [target](SocialTest& t, const std::string&) {
      return t.as(t.ann_, "POST", "/friends/requests", json{{"targetUserId", target(t)}});
    };
  };
  const auto ben = [](SocialTest& t) { return t.ben_.id; };
  // Takes a function pointer, so only lambdas without captures, like ann, ben_user and cat below,
  // can be passed in.
  const auto accept_by = [](const TestUser& (*who)(SocialTest&)) {
    return [who](SocialTest& t, const std::string& id) {
      return t.as(who(t), "POST", "/friends/requests/" + id + "/accept");
    };
  };
  const auto ann = [](SocialTest& t) -> const TestUser& { return t.ann_; };
  const auto ben_user = [](SocialTest& t) -> const TestUser& { return t.ben_; };
  const auto cat = [](SocialTest& t) -> const TestUser& { return t.cat_; };
  const Case cases[] = {
      {"request to oneself", nothing, send_to([](SocialTest& t) { return t.ann_.id; }), 400,
       "friends.self_request"},
      {"request to an unknown id", nothing, send_to([](SocialTest&) { return rest::new_uuid(); }),
       404, "friends.user_not_found"},
      {"request to an unknown user name", nothing,
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "POST", "/friends/requests", json{{"username", "nobody"}});
       },
       404, "friends.user_not_found"},
      {"request naming nobody", nothing,
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "POST", "/friends/requests", json::object());
       },
       400, "common.validation_failed"},
      {"request with a malformed id", nothing,
       send_to([](SocialTest&) { return std::string("not-a-uuid"); }), 400, "common.invalid_id"},
      {"request whose user name and id differ", nothing,
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "POST", "/friends/requests",
                     json{{"username", "cat"}, {"targetUserId", t.ben_.id}});
       },
       400, "common.validation_failed"},
      {"second request while one waits", ann_asks_ben, send_to(ben), 409, "friends.request_exists"},
      {"request back while theirs waits", [](SocialTest& t) { return t.request(t.ben_, t.ann_); },
       send_to(ben), 409, "friends.request_incoming"},
      {"request to a friend", [](SocialTest& t) { return t.befriend(t.ann_, t.ben_); },
       send_to(ben), 409, "friends.already_friends"},
      {"request to a user one blocked",
       [](SocialTest& t) {
         t.block(t.ann_, t.ben_);
         return std::string();
       },
       send_to(ben), 403, "friends.user_blocked"},
      {"request to a user who blocked one",
       [](SocialTest& t) {
         t.block(t.ben_, t.ann_);
         return std::string();
       },
       send_to(ben), 403, "friends.blocked_by_user"},
      {"accepting one's own request", ann_asks_ben, accept_by(ann), 403,
       "friends.request_not_addressed"},
      {"a stranger accepting", ann_asks_ben, accept_by(cat), 404, "friends.request_not_found"},
      {"accepting twice", [](SocialTest& t) { return t.befriend(t.ann_, t.ben_); },
       accept_by(ben_user), 404, "friends.request_not_found"},
      {"accepting an unknown request", nothing,
       [](SocialTest& t, const std::string&) {
         return t.as(t.ben_, "POST", "/friends/requests/" + rest::new_uuid() + "/accept");
       },
       404, "friends.request_not_found"},
      {"rejecting one's own request", ann_asks_ben,
       [](SocialTest& t, const std::string& id) {
         return t.as(t.ann_, "POST", "/friends/requests/" + id + "/reject");
       },
       403, "friends.request_not_addressed"},
      {"withdrawing a request one received", ann_asks_ben,
       [](SocialTest& t, const std::string& id) {
         return t.as(t.ben_, "DELETE", "/friends/requests/" + id);
       },
       403, "friends.request_not_sent"},
      {"a stranger withdrawing", ann_asks_ben,
       [](SocialTest& t, const std::string& id) {
         return t.as(t.cat_, "DELETE", "/friends/requests/" + id);
       },
       404, "friends.request_not_found"},
      {"removing someone who is no friend", ann_asks_ben,
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "DELETE", "/friends/" + t.ben_.id);
       },
       404, "friends.friend_not_found"},
      {"blocking oneself", nothing,
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "POST", "/friends/blocks", json{{"targetUserId", t.ann_.id}});
       },
       400, "friends.self_block"},
      {"blocking twice",
       [](SocialTest& t) {
         t.block(t.ann_, t.ben_);
         return std::string();
       },
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "POST", "/friends/blocks", json{{"targetUserId", t.ben_.id}});
       },
       409, "friends.already_blocked"},
      {"blocking an unknown user", nothing,
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "POST", "/friends/blocks", json{{"targetUserId", rest::new_uuid()}});
       },
       404, "friends.user_not_found"},
      {"unblocking someone not blocked",
       [](SocialTest& t) {
         t.block(t.ben_, t.ann_);
         return std::string();
       },
       [](SocialTest& t, const std::string&) {
         return t.as(t.ann_, "DELETE", "/friends/blocks/" + t.ben_.id);
       },
       404, "friends.block_not_found"},
      {"searching with one character", nothing,
       [](SocialTest& t, const std::string&) {
         // The query decodes to " b ", which leaves one character once trimmed.
         return t.as(t.ann_, "GET", "/friends/search?q=%20b%20");
       },
       400, "friends.search_query_too_short"},
      {"acting signed out", ann_asks_ben,
       [](SocialTest& t, const std::string& id) {
         // call without a bearer header, so the request carries no token.
         return t.call("POST", "/api/friends/requests/" + id + "/accept");
       },
       401, "auth.authentication_required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Friendships, blocks and notifications are cleared before each case so the cases cannot see
    // each other's state; the three users stay.
    database().exec("DELETE FROM friendships; DELETE FROM user_blocks; DELETE FROM notifications");
    const auto id = c.setup(*this);
    // All three overviews and the notification count are captured before the action and compared
    // afterwards, so a refused case may change nothing any of the users can see.
    const json before = {overview(ann_), overview(ben_), overview(cat_)};
    const auto notices = count("SELECT COUNT(*) FROM notifications");
    const auto reply = c.action(*this, id);
    EXPECT_EQ(reply.status, c.status) << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code);
    EXPECT_EQ((json{overview(ann_), overview(ben_), overview(cat_)}), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), notices);
  }
}

TEST_F(SocialTest, ABlockEndsTheFriendshipAndShowsOnBothSides) {
  befriend(ann_, ben_);
  const auto ann_tab = listen(ann_);
  const auto ben_tab = listen(ben_);
  const auto cat_tab = listen(cat_);
  block(ann_, ben_);

  const auto ann_now = overview(ann_);
  EXPECT_TRUE(ann_now["friends"].empty());
  EXPECT_EQ(user_ids(ann_now["blockedUsers"]), std::vector<std::string>{ben_.id});
  EXPECT_FALSE(ann_now["blockedUsers"][0]["blockedAt"].get<std::string>().empty());
  EXPECT_TRUE(ann_now["blockedByUsers"].empty());
  const auto ben_now = overview(ben_);
  EXPECT_TRUE(ben_now["friends"].empty());
  EXPECT_EQ(user_ids(ben_now["blockedByUsers"]), std::vector<std::string>{ann_.id});
  EXPECT_TRUE(ben_now["blockedUsers"].empty());

  for (const auto& tab : {ann_tab, ben_tab}) {
    ASSERT_EQ(tab->payloads("UserBlockUpdated").size(), 1u);
    EXPECT_EQ(tab->payloads("UserBlockUpdated")[0]["blockedId"], ben_.id);
    // The block also ends the friendship, so both sides get FriendshipRemoved; on both tabs,
    // blockedId names ben, the user who was blocked.
    EXPECT_EQ(tab->payloads("FriendshipRemoved").size(), 1u);
  }
  EXPECT_TRUE(cat_tab->payloads("UserBlockUpdated").empty());

  // The blocker still finds the blocked user, marked; the blocked user no
  // longer finds the blocker.
  const auto found = search(ann_, "ben");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["relationshipState"], "blocked");
  EXPECT_TRUE(found[0]["friendshipId"].is_null());
  EXPECT_TRUE(search(ben_, "ann").empty());

  // Blocking back is allowed; lifting one block leaves the other.
  block(ben_, ann_);
  ASSERT_EQ(as(ann_, "DELETE", "/friends/blocks/" + ben_.id).status, 204u);
  EXPECT_TRUE(overview(ann_)["blockedUsers"].empty());
  EXPECT_EQ(user_ids(overview(ann_)["blockedByUsers"]), std::vector<std::string>{ben_.id});
  EXPECT_TRUE(search(ann_, "ben").empty());
  EXPECT_EQ(search(ben_, "ann")[0]["relationshipState"], "blocked");

  // Once both blocks are gone the friendship does not come back.
  ASSERT_EQ(as(ben_, "DELETE", "/friends/blocks/" + ann_.id).status, 204u);
  EXPECT_TRUE(overview(ann_)["friends"].empty());
  EXPECT_EQ(search(ann_, "ben")[0]["relationshipState"], "none");
}

// Ann's block of ben withdraws ben's request to ann, and cat's block of ann withdraws ann's
// request to cat. Lifting a block afterwards does not restore the withdrawn request.
TEST_F(SocialTest, ABlockWithdrawsPendingRequestsEitherWay) {
  request(ben_, ann_);
  request(ann_, cat_);
  block(ann_, ben_);
  block(cat_, ann_);
  for (const auto* who : {&ann_, &ben_, &cat_}) {
    const auto now = overview(*who);
    EXPECT_TRUE(now["incomingRequests"].empty());
    EXPECT_TRUE(now["outgoingRequests"].empty());
  }
  ASSERT_EQ(as(ann_, "DELETE", "/friends/blocks/" + ben_.id).status, 204u);
  EXPECT_TRUE(overview(ann_)["incomingRequests"].empty());
}

TEST_F(SocialTest, SearchRanksCloserMatchesFirstAndCarriesTheRelationship) {
  // The users are chosen to land in the expected order below: exact user name, exact display name,
  // user name prefixes, display name prefix, then a match inside a user name. "Al Ex" does not
  // match. The user who blocked me and me myself are left out of the results.
  const auto exact = user("alex", "Someone");
  const auto display = user("zed", "Alex");
  const auto prefix = user("alexis", "Lexi");
  user("alexnone", "Nobody");
  const auto display_prefix = user("mo", "Alexander");
  const auto inside = user("malex", "Mal");
  user("kim", "Al Ex");
  const auto blocker = user("alexblocker", "Blocker");
  const auto me = user("alexme", "Me");

  befriend(me, exact);
  request(display, me);
  request(me, prefix);
  const auto rejected = request(me, display_prefix);
  ASSERT_EQ(as(display_prefix, "POST", "/friends/requests/" + rejected + "/reject").status, 204u);
  block(me, inside);
  block(blocker, me);

  // The padded upper-case query must still find the lower-case names, so it is trimmed and matched
  // without regard to case.
  const auto found = search(me, "  ALEX ");
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& result : found) {
    seen.emplace_back(result["username"], result["relationshipState"]);
    EXPECT_EQ(result["status"], "offline");
    // friendshipId is null exactly when the state is "none" or "blocked", and present for friends,
    // incoming, outgoing and rejected.
    EXPECT_EQ(result["friendshipId"].is_null(),
              result["relationshipState"] == "none" || result["relationshipState"] == "blocked");
  }
  const std::vector<std::pair<std::string, std::string>> expected{
      {"alex", "friends"},  {"zed", "incoming"}, {"alexis", "outgoing"},
      {"alexnone", "none"}, {"mo", "rejected"},  {"malex", "blocked"}};
  EXPECT_EQ(seen, expected);
}

TEST_F(SocialTest, SearchTakesWildcardsLiterally) {
  user("x_y", "First");
  user("xay", "Second");
  // The underscore must match only a literal underscore, so xay is not found, and "%%" matches no
  // user at all.
  const auto found = search(ann_, "x_y");
  ASSERT_EQ(found.size(), 1u) << found.dump();
  EXPECT_EQ(found[0]["username"], "x_y");
  EXPECT_TRUE(search(ann_, "%%").empty());
}

TEST_F(SocialTest, EventsReachOnlyThePairAndTheNotifiedUser) {
  const auto ann_tab = listen(ann_);
  const auto ben_tab = listen(ben_);
  const auto cat_tab = listen(cat_);
  const auto id = request(ann_, ben_);

  for (const auto& tab : {ann_tab, ben_tab}) {
    const auto updated = tab->payloads("FriendshipUpdated");
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0]["friendshipId"], id);
    EXPECT_EQ(updated[0]["status"], "pending");
  }
  const auto created = ben_tab->payloads("NotificationCreated");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["type"], "friend_request_received");
  EXPECT_EQ(created[0]["actor"]["userId"], ann_.id);
  // After the first notification, ben's unread count is 1.
  ASSERT_EQ(ben_tab->payloads("NotificationCountsUpdated").size(), 1u);
  EXPECT_EQ(ben_tab->payloads("NotificationCountsUpdated")[0]["unreadCount"], 1);
  EXPECT_TRUE(ann_tab->payloads("NotificationCreated").empty());

  ASSERT_EQ(as(ben_, "POST", "/friends/requests/" + id + "/accept").status, 200u);
  const auto accepted = ann_tab->payloads("NotificationCreated");
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0]["type"], "friend_request_accepted");
  // back() takes ben's latest FriendshipUpdated event, whose status moved from pending to
  // accepted.
  EXPECT_EQ(ben_tab->payloads("FriendshipUpdated").back()["status"], "accepted");

  EXPECT_TRUE(cat_tab->payloads("FriendshipUpdated").empty());
  EXPECT_TRUE(cat_tab->payloads("NotificationCreated").empty());
}

// Over real hub connections: a friend request reaches the other person's
// open connection, and once they are friends each sees the other come online.
TEST_F(SocialTest, HubConnectionsHearFriendshipsAndFriendsPresence) {
  // Reads up to 50 messages, skipping pings, and returns the first argument of the first message
  // whose target matches; it returns a null json if none arrives.
  const auto read_until = [](hub::TestClient& client, const std::string& target) {
    for (int i = 0; i < 50; ++i) {
      const auto message = client.read_skipping_pings();
      if (message.value("target", "") == target) return message["arguments"][0];
    }
    return json();
  };
  hub::TestClient ben_hub(port(), ben_.token);
  ben_hub.handshake();
  // The handshake is answered just before the connection joins the bus.
  ASSERT_TRUE(hub::eventually([&] { return state_->hub->bus().connections_of(ben_.id) == 1; }));

  const auto id = request(ann_, ben_);
  EXPECT_EQ(read_until(ben_hub, "FriendshipUpdated").value("friendshipId", ""), id);
  ASSERT_EQ(as(ben_, "POST", "/friends/requests/" + id + "/accept").status, 200u);

  const auto cat_tab = listen(cat_);
  hub::TestClient ann_hub(port(), ann_.token);
  ann_hub.handshake();
  // Ann's connection brings her online, and ben, as her friend, hears FriendPresenceChanged for
  // her. Cat is not her friend and hears nothing.
  const auto presence = read_until(ben_hub, "FriendPresenceChanged");
  EXPECT_EQ(presence.value("userId", ""), ann_.id);
  EXPECT_EQ(presence.value("status", ""), "online");
  // The overview reports ann as online only once the presence change has been applied, so the
  // check is retried until it holds.
  EXPECT_TRUE(hub::eventually([&] { return overview(ben_)["friends"][0]["status"] == "online"; }));
  EXPECT_TRUE(cat_tab->payloads("FriendPresenceChanged").empty());
}

}  // namespace
}  // namespace murvane::service
