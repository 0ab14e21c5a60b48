/*
 * Exercises the realtime layer: EventBus routes serialized hub events to attached sinks by group,
 * user or connection; PresenceTracker publishes status changes through that bus; ChatHub validates
 * method calls, checks an AccessPolicy and a UserDirectory, and then joins groups or relays
 * typing. RecordingSink stands in for a client connection and parses each record it receives, so
 * the tests can compare the exact wire messages. Sinks are attached under a connection id and a
 * user id before any join or publish can reach them.
 */
#include "realtime/event_bus.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hub/chat_hub.hpp"
#include "realtime/presence.hpp"

namespace murvane::service::realtime {
namespace {

using nlohmann::json;

// Records what the bus hands over, as parsed invocation messages.
class RecordingSink : public EventSink {
 public:
  // Every record must end with the 0x1E record separator; it is stripped before the JSON is
  // parsed, and the shared pointer is kept so tests can check that recipients got the same object.
  void deliver(std::shared_ptr<const std::string> record) override {
    EXPECT_EQ(record->back(), '\x1e');
    received.push_back(json::parse(record->substr(0, record->size() - 1)));
    last_record = record;
  }
  // Stores each disconnect as a pair of the reason and the allow_reconnect flag.
  void disconnect(std::string reason, bool allow_reconnect) override {
    disconnects.emplace_back(std::move(reason), allow_reconnect);
  }
  std::vector<json> received;
  std::shared_ptr<const std::string> last_record;
  std::vector<std::pair<std::string, bool>> disconnects;
};

// UUID-shaped ids, because the hub refuses ids that are not UUIDs.
const std::string kServer = "11111111-1111-4111-8111-111111111111";
const std::string kChannel = "22222222-2222-4222-8222-222222222222";
const std::string kConversation = "33333333-3333-4333-8333-333333333333";

TEST(EventBus, RoutesToGroupsAndUsers) {
  EventBus bus;
  auto a1 = std::make_shared<RecordingSink>();
  auto a2 = std::make_shared<RecordingSink>();
  auto b = std::make_shared<RecordingSink>();
  bus.attach("a1", "alice", a1);
  bus.attach("a2", "alice", a2);
  bus.attach("b", "bob", b);
  // join returns true for an attached connection, and a repeated join of the same group counts
  // once, so the group holds a1 and b.
  EXPECT_TRUE(bus.join("a1", server_group(kServer)));
  EXPECT_TRUE(bus.join("b", server_group(kServer)));
  EXPECT_TRUE(bus.join("b", server_group(kServer)));  // twice is once
  EXPECT_EQ(bus.group_size(server_group(kServer)), 2u);
  // A connection id that was never attached cannot join.
  EXPECT_FALSE(bus.join("nobody", server_group(kServer)));

  const auto event = HubEvent::with_payload("ServerUpdated", {{"serverId", kServer}});
  // The return value is the number of connections reached: a1 and b; a2 is alice's too but never
  // joined the group.
  EXPECT_EQ(bus.publish_to_group(server_group(kServer), event), 2u);
  ASSERT_EQ(a1->received.size(), 1u);
  // The wire form is an invocation of type 1, whose arguments array wraps the payload as its
  // single element.
  EXPECT_EQ(
      a1->received[0],
      json({{"type", 1}, {"target", "ServerUpdated"}, {"arguments", {{{"serverId", kServer}}}}}));
  EXPECT_TRUE(a2->received.empty());
  // One serialisation shared by every recipient.
  EXPECT_EQ(a1->last_record, b->last_record);

  // Leaving out user bob leaves only a1; leaving out connection a1 leaves only b.
  EXPECT_EQ(
      bus.publish_to_group(server_group(kServer), event, PublishFilter::excluding_user("bob")), 1u);
  EXPECT_EQ(
      bus.publish_to_group(server_group(kServer), event, PublishFilter::excluding_connection("a1")),
      1u);
  // channel_group and server_group give different names for the same id, and nobody joined the
  // channel one, so nothing is delivered.
  EXPECT_EQ(bus.publish_to_group(channel_group(kServer), event), 0u);

  // A user publish ignores groups and reaches every connection of alice: a1 and a2.
  EXPECT_EQ(bus.publish_to_user("alice", HubEvent{"PlatformAccessRevoked", json::array()}), 2u);
  EXPECT_EQ(a2->received.back(),
            json({{"type", 1}, {"target", "PlatformAccessRevoked"}, {"arguments", json::array()}}));
  const std::vector<std::string> both{"alice", "bob", "carol"};
  // alice's two connections plus bob's one make 3; carol has no connections and adds nothing.
  EXPECT_EQ(bus.publish_to_users(both, event), 3u);

  bus.leave("b", server_group(kServer));
  EXPECT_EQ(bus.group_size(server_group(kServer)), 1u);
  // Detaching a1 also removes it from its groups, which leaves the server group empty after b has
  // left.
  bus.detach("a1");
  EXPECT_EQ(bus.group_size(server_group(kServer)), 0u);
  EXPECT_EQ(bus.connections_of("alice"), 1u);
  EXPECT_EQ(bus.connection_count(), 2u);

  // Only alice's remaining connection a2 is closed, with the given reason and reconnect not
  // allowed; bob's b is untouched.
  bus.disconnect_user("alice", "signed out");
  ASSERT_EQ(a2->disconnects.size(), 1u);
  EXPECT_EQ(a2->disconnects[0], std::make_pair(std::string("signed out"), false));
  EXPECT_TRUE(b->disconnects.empty());
}

// leave_groups_of_user removes every connection of the user from just the listed groups.
TEST(EventBus, TakesEveryConnectionOfAUserOutOfGroups) {
  EventBus bus;
  auto a1 = std::make_shared<RecordingSink>();
  auto a2 = std::make_shared<RecordingSink>();
  auto b = std::make_shared<RecordingSink>();
  bus.attach("a1", "alice", a1);
  bus.attach("a2", "alice", a2);
  bus.attach("b", "bob", b);
  const std::string other_server = "7d5c2a8e-1f3b-4c6d-9e0a-b1c2d3e4f5a6";
  for (const char* id : {"a1", "a2", "b"}) {
    ASSERT_TRUE(bus.join(id, server_group(kServer)));
    ASSERT_TRUE(bus.join(id, channel_group(kServer)));
  }
  ASSERT_TRUE(bus.join("a1", server_group(other_server)));

  const std::vector<std::string> groups{server_group(kServer), channel_group(kServer)};
  bus.leave_groups_of_user("alice", groups);
  for (const char* id : {"a1", "a2"}) {
    EXPECT_FALSE(bus.in_group(id, server_group(kServer))) << id;
    EXPECT_FALSE(bus.in_group(id, channel_group(kServer))) << id;
  }
  // a1's membership in a group outside the list survives.
  EXPECT_TRUE(bus.in_group("a1", server_group(other_server)));
  EXPECT_TRUE(bus.in_group("b", server_group(kServer)));
  // Only b is still in the channel group, so one delivery and nothing for alice.
  EXPECT_EQ(bus.publish_to_group(channel_group(kServer), HubEvent{"TypingStarted", json::array()}),
            1u);
  EXPECT_TRUE(a1->received.empty());
  bus.leave_groups_of_user("nobody", groups);  // no connections: nothing happens
  EXPECT_EQ(bus.group_size(server_group(kServer)), 1u);
}

TEST(EventBus, SkipsSinksThatAreGoneAndBoundsGroupsPerConnection) {
  // The constructor argument caps how many groups one connection may join: the third join is
  // refused.
  EventBus bus(2);
  auto sink = std::make_shared<RecordingSink>();
  bus.attach("c", "u", sink);
  EXPECT_TRUE(bus.join("c", "g1"));
  EXPECT_TRUE(bus.join("c", "g2"));
  EXPECT_FALSE(bus.join("c", "g3"));
  {
    auto gone = std::make_shared<RecordingSink>();
    bus.attach("d", "u", gone);
    // gone is released at the end of this block while d is still attached and in g1.
    bus.join("d", "g1");
  }
  // Only c is reached, which shows the bus does not keep a sink alive and skips one whose owner
  // released it.
  EXPECT_EQ(bus.publish_to_group("g1", HubEvent{"E", json::array()}), 1u);
}

// The audience puts everyone on kServer and makes bob alice's only friend, and bob's connection w
// is in the server group, so each visible change by alice reaches w twice: PresenceChanged through
// the group, then FriendPresenceChanged to bob.
TEST(Presence, FollowsConnectionsAndChoices) {
  auto bus = std::make_shared<EventBus>();
  struct Audience : PresenceAudience {
    std::vector<std::string> servers_of(std::string_view) const override { return {kServer}; }
    std::vector<std::string> friends_of(std::string_view user) const override {
      return user == "alice" ? std::vector<std::string>{"bob"} : std::vector<std::string>{};
    }
  };
  PresenceTracker presence(bus, std::make_shared<Audience>());
  auto watcher = std::make_shared<RecordingSink>();
  bus->attach("w", "bob", watcher);
  bus->join("w", server_group(kServer));

  // Returns "target:status" for each message received so far and clears the list, so each check
  // sees only the events caused since the previous one.
  const auto statuses = [&] {
    std::vector<std::string> out;
    for (const auto& message : watcher->received) {
      out.push_back(message["target"].get<std::string>() + ":" +
                    message["arguments"][0]["status"].get<std::string>());
    }
    watcher->received.clear();
    return out;
  };

  EXPECT_EQ(presence.visible_status("alice"), "offline");
  presence.connection_opened("alice", "dnd");
  EXPECT_EQ(presence.visible_status("alice"), "dnd");
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"PresenceChanged:dnd", "FriendPresenceChanged:dnd"}));

  // A second connection with the same preference leaves the visible status unchanged, so nothing
  // is published.
  presence.connection_opened("alice", "dnd");  // a second tab changes nothing
  EXPECT_TRUE(statuses().empty());
  presence.preference_changed("alice", "idle");
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"PresenceChanged:idle", "FriendPresenceChanged:idle"}));
  // An unknown status is ignored and idle stays in effect.
  presence.preference_changed("alice", "bogus");
  EXPECT_EQ(presence.visible_status("alice"), "idle");

  // Closes are counted against opens: after the first of two closes alice is still connected.
  presence.connection_closed("alice");
  EXPECT_TRUE(statuses().empty());  // one connection is still open
  presence.connection_closed("alice");
  EXPECT_EQ(presence.visible_status("alice"), "offline");
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"PresenceChanged:offline", "FriendPresenceChanged:offline"}));

  // Choosing offline hides a connected user; nothing is published for an
  // invisible user coming and going.
  presence.connection_opened("alice", "offline");
  EXPECT_TRUE(statuses().empty());
  EXPECT_TRUE(presence.is_connected("alice"));
  EXPECT_EQ(presence.visible_status("alice"), "offline");
  presence.preference_changed("alice", "online");
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"PresenceChanged:online", "FriendPresenceChanged:online"}));
  presence.connection_closed("alice");
  // The first close brings alice to zero connections and publishes offline once; the extra close
  // adds no event.
  presence.connection_closed("alice");  // unbalanced close is ignored
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"PresenceChanged:offline", "FriendPresenceChanged:offline"}));
}

// ------------------------------------------------------------------ the hub's methods

class TablePolicy : public hub::AccessPolicy {
 public:
  // Each check looks up the key "user/kind/id" in grants.
  bool is_server_member(std::string_view user, std::string_view id) const override {
    return allowed(user, "server", id);
  }
  bool can_view_channel(std::string_view user, std::string_view id) const override {
    return allowed(user, "channel", id);
  }
  bool is_conversation_member(std::string_view user, std::string_view id) const override {
    return allowed(user, "conversation", id);
  }
  std::set<std::string> grants;  // "user/kind/id"

 private:
  bool allowed(std::string_view user, std::string_view kind, std::string_view id) const {
    return grants.contains(std::string(user) + "/" + std::string(kind) + "/" + std::string(id));
  }
};

// Knows only alice and bob; any other user id, such as ghost, is not found.
class Directory : public hub::UserDirectory {
 public:
  std::optional<hub::UserIdentity> find(std::string_view user_id) const override {
    if (user_id == "alice") return hub::UserIdentity{"alice", "Alice A."};
    if (user_id == "bob") return hub::UserIdentity{"bob", "Bob B."};
    return std::nullopt;
  }
  std::string preferred_status(std::string_view) const override { return "online"; }
};

class ChatHubTest : public ::testing::Test {
 protected:
  ChatHubTest() {
    // bob has no server grant, and ghost holds a channel grant but is unknown to the Directory, so
    // a refusal for ghost can only come from the identity lookup.
    policy->grants = {"alice/server/" + kServer,
                      "alice/channel/" + kChannel,
                      "alice/conversation/" + kConversation,
                      "bob/channel/" + kChannel,
                      "bob/conversation/" + kConversation,
                      "ghost/channel/" + kChannel};
    bus->attach("a", "alice", alice_sink);
    bus->attach("a2", "alice", alice_other_tab);
    bus->attach("b", "bob", bob_sink);
  }

  hub::MethodOutcome call(hub::Caller& caller, std::string_view method, json arguments) {
    return hub.invoke(caller, method, arguments);
  }

  std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
  std::shared_ptr<TablePolicy> policy = std::make_shared<TablePolicy>();
  // Members are built in declaration order, so bus and policy exist before the hub that is given
  // them.
  hub::ChatHub hub{bus, policy, std::make_shared<Directory>(), std::chrono::milliseconds(200)};
  std::shared_ptr<RecordingSink> alice_sink = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingSink> alice_other_tab = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingSink> bob_sink = std::make_shared<RecordingSink>();
  hub::Caller alice{"a", "alice", {}};
  hub::Caller alice_tab{"a2", "alice", {}};
  hub::Caller bob{"b", "bob", {}};
};

TEST_F(ChatHubTest, JoinsOnlyWhatThePolicyAllows) {
  using Kind = hub::MethodOutcome::Kind;
  // A permitted join returns void and puts connection a into the server group.
  EXPECT_EQ(call(alice, "JoinServer", {kServer}).kind, Kind::kVoid);
  EXPECT_TRUE(bus->in_group("a", server_group(kServer)));
  // bob lacks the server grant and gets the hub's error text.
  const auto refused = call(bob, "JoinServer", {kServer});
  EXPECT_EQ(refused.kind, Kind::kError);
  EXPECT_EQ(refused.error, "You cannot join this server.");
  EXPECT_FALSE(bus->in_group("b", server_group(kServer)));

  // Method names match in any letter case.
  EXPECT_EQ(call(alice, "joinchannel", {kChannel}).kind, Kind::kVoid);  // any case
  EXPECT_EQ(call(alice, "JoinConversation", {kConversation}).kind, Kind::kVoid);
  // bob may join the conversation kConversation, but there is no grant for a conversation with the
  // server's id.
  EXPECT_EQ(call(bob, "JoinConversation", {kServer}).kind, Kind::kError);

  EXPECT_EQ(call(alice, "LeaveChannel", {kChannel}).kind, Kind::kVoid);
  EXPECT_FALSE(bus->in_group("a", channel_group(kChannel)));
  // Leaving a group that was never joined is not an error.
  EXPECT_EQ(call(bob, "LeaveServer", {kServer}).kind, Kind::kVoid);  // not in it: fine
  EXPECT_EQ(call(alice, "Ping", json::array()).kind, Kind::kVoid);
}

TEST_F(ChatHubTest, AnswersBadCallsWithErrors) {
  struct Case {
    const char* method;
    json arguments;
    const char* error_part;
  };
  // Covers an unknown method, too few and too many arguments, a number, a null, a non-UUID string
  // and an object where a UUID string is expected.
  const std::vector<Case> cases = {
      {"NoSuchMethod", json::array(), "Unknown hub method 'NoSuchMethod'"},
      {"JoinServer", json::array(), "takes 1 argument(s), 0 were given"},
      {"JoinServer", {kServer, kServer}, "takes 1 argument(s), 2 were given"},
      {"JoinServer", {42}, "server id must be a UUID"},
      {"JoinChannel", {nullptr}, "channel id must be a UUID"},
      {"StartTyping", {"not-a-uuid"}, "channel id must be a UUID"},
      {"JoinConversation", {{{"id", kConversation}}}, "conversation id must be a UUID"},
      {"Ping", {1}, "takes 0 argument(s), 1 were given"},
  };
  for (const auto& c : cases) {
    const auto outcome = call(alice, c.method, c.arguments);
    EXPECT_EQ(outcome.kind, hub::MethodOutcome::Kind::kError) << c.method;
    EXPECT_NE(outcome.error.find(c.error_part), std::string::npos) << outcome.error;
  }
}

TEST_F(ChatHubTest, RelaysTypingToOtherUsersOfTheGroup) {
  ASSERT_EQ(call(alice, "JoinChannel", {kChannel}).kind, hub::MethodOutcome::Kind::kVoid);
  ASSERT_EQ(call(alice_tab, "JoinChannel", {kChannel}).kind, hub::MethodOutcome::Kind::kVoid);
  ASSERT_EQ(call(bob, "JoinChannel", {kChannel}).kind, hub::MethodOutcome::Kind::kVoid);

  // The event goes to the rest of the channel group, excluding every connection of the sender, so
  // both of alice's tabs get nothing.
  EXPECT_EQ(call(alice, "StartTyping", {kChannel}).kind, hub::MethodOutcome::Kind::kVoid);
  ASSERT_EQ(bob_sink->received.size(), 1u);
  EXPECT_EQ(bob_sink->received[0]["target"], "TypingStarted");
  // The payload carries the display name from the Directory next to the user id.
  EXPECT_EQ(bob_sink->received[0]["arguments"][0], json({{"channelId", kChannel},
                                                         {"userId", "alice"},
                                                         {"username", "alice"},
                                                         {"displayName", "Alice A."}}));
  EXPECT_TRUE(alice_sink->received.empty());
  EXPECT_TRUE(alice_other_tab->received.empty());

  // Repeats within the interval are answered but not relayed again.
  EXPECT_EQ(call(alice, "StartTyping", {kChannel}).kind, hub::MethodOutcome::Kind::kVoid);
  // The repeat still returns void, yet bob has only the first event.
  EXPECT_EQ(bob_sink->received.size(), 1u);

  ASSERT_EQ(call(bob, "JoinConversation", {kConversation}).kind, hub::MethodOutcome::Kind::kVoid);
  // Conversation typing follows the same path but names the conversation and uses its own target.
  EXPECT_EQ(call(alice, "StartConversationTyping", {kConversation}).kind,
            hub::MethodOutcome::Kind::kVoid);
  ASSERT_EQ(bob_sink->received.size(), 2u);
  EXPECT_EQ(bob_sink->received[1]["target"], "ConversationTypingStarted");
  EXPECT_EQ(bob_sink->received[1]["arguments"][0], json({{"conversationId", kConversation},
                                                         {"userId", "alice"},
                                                         {"username", "alice"},
                                                         {"displayName", "Alice A."}}));

  // No access, or no account: an error and nothing relayed.
  policy->grants.erase("alice/channel/" + kChannel);
  hub::Caller fresh{"a", "alice", {}};
  // With the channel grant removed the call fails.
  EXPECT_EQ(call(fresh, "StartTyping", {kChannel}).kind, hub::MethodOutcome::Kind::kError);
  hub::Caller ghost{"g", "ghost", {}};
  // ghost passes the policy on this channel, so this error comes from the identity lookup.
  EXPECT_EQ(call(ghost, "StartTyping", {kChannel}).error, "Your account could not be found.");
  EXPECT_EQ(bob_sink->received.size(), 2u);
}

// Every access check returns false, whatever the user or id.
TEST(RefusingPolicy, RefusesEveryGroup) {
  const hub::RefusingAccessPolicy policy;
  EXPECT_FALSE(policy.is_server_member("u", kServer));
  EXPECT_FALSE(policy.can_view_channel("u", kChannel));
  EXPECT_FALSE(policy.is_conversation_member("u", kConversation));
}

}  // namespace
}  // namespace murvane::service::realtime
