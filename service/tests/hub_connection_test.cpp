// The hub over real WebSockets on loopback: negotiate, the handshake,
// invocations, protocol faults, keep-alive, time-outs and slow clients.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "hub/hub_service.hpp"
#include "hub_test_client.hpp"
#include "test_support.hpp"

namespace murvane::service::hub {
namespace {

// A fixed UUID passed to JoinServer and to server_group, so joins and publishes name the same
// group.
const std::string kServer = "11111111-1111-4111-8111-111111111111";

// Resolves any user id to an identity named "User <id>" and gives every user the status "online".
class KnownUsers : public UserDirectory {
 public:
  std::optional<UserIdentity> find(std::string_view user_id) const override {
    return UserIdentity{std::string(user_id), "User " + std::string(user_id)};
  }
  std::string preferred_status(std::string_view) const override { return "online"; }
};

HubDependencies test_dependencies() {
  HubDependencies deps;
  // Only the two fixed tokens authenticate, each as a one-hour session named after its user. Any
  // other token yields nullopt, which the negotiate and upgrade tests see as 401.
  deps.authenticate = [](std::string_view token) -> std::optional<HubIdentity> {
    const auto now = std::chrono::system_clock::now();
    const auto identity = [&](const char* user) {
      return HubIdentity{user, std::string("session-") + user, now, now + std::chrono::hours(1)};
    };
    if (token == "token-alice") return identity("alice");
    if (token == "token-bob") return identity("bob");
    return std::nullopt;
  };
  deps.policy = std::make_shared<OpenAccessPolicy>();
  deps.users = std::make_shared<KnownUsers>();
  return deps;
}

// The hub_ member is declared before server_, so it is built first. server_'s initializer calls
// routes() and upgrades(), which register the hub's endpoints, and server_ is destroyed before
// hub_.
class HubConnectionTest : public ::testing::Test {
 protected:
  explicit HubConnectionTest(HubOptions options = small_options())
      : hub_(test_dependencies(), options), server_(routes(), {}, upgrades()) {}

  static HubOptions small_options() {
    HubOptions options;
    // 64 KiB is 65536 bytes, the limit quoted by the oversized-frame case below.
    options.max_message_bytes = 64 * 1024;
    return options;
  }

  http::Router routes() {
    http::Router router;
    hub_.add_routes(router);
    return router;
  }
  http::UpgradeRegistry upgrades() {
    http::UpgradeRegistry registry;
    hub_.add_upgrade(registry);
    return registry;
  }
  std::uint16_t port() const { return server_.port(); }

  HubService hub_;
  testing::RunningServer server_;
};

TEST_F(HubConnectionTest, NegotiatesOnlyForSignedInUsers) {
  // A request with no credentials and one with an unknown bearer token both give 401. Alice's
  // negotiate returns only the WebSockets transport with Text, a token of at least 40 characters
  // distinct from the connection id, and no-store caching.
  auto response = testing::request(port(), "POST", "/hubs/chat/negotiate?negotiateVersion=1");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 401u);
  EXPECT_EQ(json::parse(response->body)["code"], "auth.authentication_required");
  response = testing::request(port(), "POST", "/hubs/chat/negotiate?negotiateVersion=1", "",
                              "Authorization: Bearer forged\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 401u);

  response = testing::request(port(), "POST", "/hubs/chat/negotiate?negotiateVersion=1", "",
                              "Authorization: Bearer token-alice\r\n");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200u);
  const auto body = json::parse(response->body);
  EXPECT_EQ(body["negotiateVersion"], 1);
  EXPECT_EQ(body["availableTransports"],
            json::parse(R"([{"transport":"WebSockets","transferFormats":["Text"]}])"));
  EXPECT_GE(body["connectionToken"].get<std::string>().size(), 40u);
  EXPECT_NE(body["connectionId"], body["connectionToken"]);
  EXPECT_EQ(response->header(http::bhttp::field::cache_control), "no-store");

  // Version 0 clients connect with the connection id.
  response = testing::request(port(), "POST", "/hubs/chat/negotiate", "",
                              "Authorization: Bearer token-alice\r\n");
  ASSERT_TRUE(response);
  const auto legacy = json::parse(response->body);
  EXPECT_EQ(legacy["negotiateVersion"], 0);
  EXPECT_FALSE(legacy.contains("connectionToken"));
}

TEST_F(HubConnectionTest, RefusesUpgradesWithoutAValidTokenPair) {
  // Builds a raw WebSocket upgrade request. The optional header goes just before the blank line
  // that ends the headers.
  const auto attempt = [&](const std::string& target, const std::string& header = "") {
    return testing::send_raw(port(), "GET " + target +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                         "Sec-WebSocket-Version: 13\r\n"
                                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                                         header + "\r\n");
  };
  const std::string token = negotiated_token(port(), "token-alice");
  // A valid negotiated id with no access token gives 401, and a forged access token also gives
  // 401. An unknown id with a valid access token gives 404.
  auto response = attempt("/hubs/chat?id=" + token);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 401u);
  response = attempt("/hubs/chat?id=" + token + "&access_token=forged");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 401u);
  response = attempt("/hubs/chat?id=unknown&access_token=token-alice");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404u);
  // Negotiated by alice, claimed by bob: refused, and not spent by bob's
  // attempts; alice connects with it, once.
  for (int attempt_number = 0; attempt_number < 2; ++attempt_number) {
    response = attempt("/hubs/chat?id=" + token + "&access_token=token-bob");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 403u);
    EXPECT_EQ(json::parse(response->body)["code"], "hub.connection_forbidden");
  }
  response = attempt("/hubs/chat?id=" + token + "&access_token=token-alice");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 101u);
  // Once alice has connected with the id, it is spent, so even a different user's attempt finds
  // nothing.
  response = attempt("/hubs/chat?id=" + token + "&access_token=token-bob");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404u);

  // The header works as well as the query, and a token is good for one connection.
  const std::string fresh = negotiated_token(port(), "token-alice");
  response = attempt("/hubs/chat?id=" + fresh, "Authorization: Bearer token-alice\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 101u);
  response = attempt("/hubs/chat?id=" + fresh, "Authorization: Bearer token-alice\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404u);
}

TEST_F(HubConnectionTest, AnswersInvocationsAndDeliversEvents) {
  TestClient alice(port(), "token-alice");
  alice.handshake();
  EXPECT_TRUE(eventually([&] { return hub_.presence().is_connected("alice"); }));

  // Ping completes with no result field. The three invoke calls use ids 1 to 3.
  EXPECT_EQ(alice.invoke("Ping", json::array()), json({{"type", 3}, {"invocationId", "1"}}));
  const auto unknown = alice.invoke("Frobnicate", json::array());
  EXPECT_EQ(unknown["error"], "Unknown hub method 'Frobnicate'.");
  const auto wrong = alice.invoke("JoinServer", {17});
  EXPECT_NE(wrong["error"].get<std::string>().find("must be a UUID"), std::string::npos);

  // Without an invocation id nothing comes back: the next answer is Ping's.
  alice.send(json({{"type", 1}, {"target", "Frobnicate"}, {"arguments", json::array()}}).dump() +
             RS);
  EXPECT_EQ(alice.invoke("Ping", json::array())["invocationId"], "4");

  // Several records in one WebSocket message, one record over two messages.
  alice.send(R"({"type":6})" + RS + R"({"type":1,"invocationId":"a","target":"Ping",)");
  alice.send(R"("arguments":[]})" + RS);
  EXPECT_EQ(alice.read_skipping_pings()["invocationId"], "a");

  EXPECT_FALSE(alice.invoke("JoinServer", {kServer}).contains("error"));
  TestClient bob(port(), "token-bob");
  bob.handshake();
  EXPECT_FALSE(bob.invoke("JoinServer", {kServer}).contains("error"));
  // publish_to_group returns how many connections received the event, here both joined clients.
  // The event arrives as a type 1 invocation with no invocationId and the payload as its only
  // argument.
  EXPECT_EQ(hub_.bus().publish_to_group(
                realtime::server_group(kServer),
                realtime::HubEvent::with_payload("ServerUpdated", {{"serverId", kServer}})),
            2u);
  const json expected = {
      {"type", 1}, {"target", "ServerUpdated"}, {"arguments", {{{"serverId", kServer}}}}};
  EXPECT_EQ(alice.read_skipping_pings(), expected);
  EXPECT_EQ(bob.read_skipping_pings(), expected);

  // A stream invocation is answered with an error completion.
  alice.send(R"({"type":4,"invocationId":"s","target":"Feed","arguments":[]})" + RS);
  EXPECT_TRUE(alice.read_skipping_pings().contains("error"));

  // The client says goodbye.
  alice.send(R"({"type":7})" + RS);
  EXPECT_TRUE(alice.closed_by_server());
  EXPECT_TRUE(eventually([&] { return !hub_.presence().is_connected("alice"); }));
  EXPECT_EQ(bob.invoke("Ping", json::array())["type"], 3);
}

TEST_F(HubConnectionTest, RefusesUnsupportedHandshakes) {
  // The three handshakes ask for an unsupported protocol, an unsupported version, and send text
  // that is not JSON. Each is answered with an error and closed, and none ends up counted on the
  // bus.
  for (const std::string& request :
       std::vector<std::string>{R"({"protocol":"messagepack","version":1})",
                                R"({"protocol":"json","version":9})", "not json"}) {
    TestClient client(port(), "token-alice");
    client.send(request + RS);
    const auto answer = client.read();
    EXPECT_TRUE(answer["error"].is_string()) << request;
    EXPECT_TRUE(client.closed_by_server()) << request;
  }
  EXPECT_EQ(hub_.bus().connection_count(), 0u);
}

TEST_F(HubConnectionTest, ClosesOnProtocolFaultsAndKeepsServingOthers) {
  TestClient bystander(port(), "token-bob");
  bystander.handshake();
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    const char* error_part;
  };
  const std::string big(48 * 1024, 'x');
  // The two 48 KiB frames add up to 96 KiB with no separator, more than the 64 KiB limit, so the
  // hub stops waiting for the end of the record. All these faults close with allowReconnect false.
  const std::vector<Case> cases = {
      {"invalid JSON", {"{\"type\":1," + RS}, "not valid JSON"},
      {"unknown message type", {R"({"type":42})" + RS}, "Unknown message type: 42"},
      {"invocation without target", {R"({"type":1,"arguments":[]})" + RS}, "no 'target'"},
      {"no record separator within the limit", {big, big}, "record separator"},
      {"one oversized frame", {std::string(1024 * 1024, 'y') + RS}, "larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    TestClient client(port(), "token-alice");
    client.handshake();
    for (const auto& frame : c.frames) client.send(frame);
    const auto close = client.read_skipping_pings();
    EXPECT_EQ(close["type"], 7) << c.name;
    EXPECT_NE(close.value("error", "").find(c.error_part), std::string::npos)
        << c.name << ": " << close.dump();
    EXPECT_FALSE(close.value("allowReconnect", false)) << c.name;
    EXPECT_TRUE(client.closed_by_server()) << c.name;
    // The bystander is pinged after each case, which shows one connection's fault leaves the
    // others served.
    EXPECT_EQ(bystander.invoke("Ping", json::array())["type"], 3) << c.name;
  }
  // Only the bystander is left on the bus.
  EXPECT_TRUE(eventually([&] { return hub_.bus().connection_count() == 1; }));
}

TEST_F(HubConnectionTest, DropsAConnectionThatStopsReadingWhileOthersKeepReceiving) {
  constexpr int kEvents = 600;
  // Each Tick carries 16 KiB of filler, so 600 events come to about 9.4 MiB. That is far more than
  // a client reading nothing can absorb.
  const std::string filler(16 * 1024, 'z');
  TestClient fast(port(), "token-alice");
  fast.handshake();
  fast.invoke("JoinServer", {kServer});
  // A tiny receive window, and it never reads: the hub's queue for it fills.
  TestClient slow(port(), "token-bob", 4096);
  slow.handshake();
  slow.invoke("JoinServer", {kServer});
  ASSERT_EQ(hub_.bus().group_size(realtime::server_group(kServer)), 2u);

  std::atomic<int> received{0};
  // Reads until all Ticks have arrived. A read that throws ends the thread, and the count check
  // after join then fails.
  std::thread reader([&] {
    try {
      while (received < kEvents) {
        const auto message = fast.read_skipping_pings();
        if (message.value("target", "") == "Tick") ++received;
      }
    } catch (const std::exception&) {
    }
  });
  for (int i = 0; i < kEvents; ++i) {
    // Keep the fast client's own backlog small; it reads as fast as it can.
    ASSERT_TRUE(eventually([&] { return received >= i - 32; })) << "stalled at " << i;
    hub_.bus().publish_to_group(
        realtime::server_group(kServer),
        realtime::HubEvent::with_payload("Tick", {{"n", i}, {"filler", filler}}));
  }
  reader.join();
  EXPECT_EQ(received, kEvents);
  // The slow client is removed from the group, from presence and from the socket, while the fast
  // one got every event.
  EXPECT_TRUE(
      eventually([&] { return hub_.bus().group_size(realtime::server_group(kServer)) == 1; }));
  EXPECT_FALSE(hub_.presence().is_connected("bob"));
  EXPECT_TRUE(slow.closed_by_server());
}

class ShortTimersTest : public HubConnectionTest {
 protected:
  ShortTimersTest() : HubConnectionTest(short_options()) {}
  // The hub pings every 100 ms, closes a client after 700 ms of silence, and allows 1000 ms for
  // the hub handshake.
  static HubOptions short_options() {
    HubOptions options;
    options.keep_alive_interval = std::chrono::milliseconds(100);
    options.client_timeout = std::chrono::milliseconds(700);
    options.handshake_timeout = std::chrono::milliseconds(1000);
    return options;
  }
};

TEST_F(ShortTimersTest, PingsIdleClientsAndClosesSilentOnes) {
  TestClient client(port(), "token-alice");
  client.handshake();
  // Idle: the hub pings, again and again.
  EXPECT_EQ(client.read(), json({{"type", 6}}));
  EXPECT_EQ(client.read(), json({{"type", 6}}));
  // Silent: after the client time-out the hub closes, allowing a reconnect.
  json message;
  // The client never sends anything, so after the pings it must get a timeout close that allows
  // reconnecting.
  do {
    message = client.read();
  } while (message["type"] == 6);
  EXPECT_EQ(message["type"], 7);
  EXPECT_NE(message.value("error", "").find("timeout"), std::string::npos);
  EXPECT_EQ(message["allowReconnect"], true);
  EXPECT_TRUE(client.closed_by_server());

  // A client that keeps talking stays.
  TestClient talker(port(), "token-bob");
  talker.handshake();
  // A Ping every 200 ms for 1.5 s, more than twice the time-out, keeps the connection open because
  // each message resets the silence.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(talker.invoke("Ping", json::array())["type"], 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

TEST_F(ShortTimersTest, DropsConnectionsThatNeverShakeHands) {
  // The client never calls handshake(), so the hub's handshake timer closes the connection.
  TestClient client(port(), "token-alice");
  EXPECT_TRUE(client.closed_by_server());
}

TEST_F(HubConnectionTest, ClosesEveryoneWithLeaveToReconnect) {
  TestClient client(port(), "token-alice");
  client.handshake();
  // Waits for registration so that close_all is certain to include this connection.
  ASSERT_TRUE(eventually([&] { return hub_.bus().connection_count() == 1; }));
  hub_.close_all("The service is restarting.");
  const auto message = client.read_skipping_pings();
  EXPECT_EQ(message,
            json({{"type", 7}, {"error", "The service is restarting."}, {"allowReconnect", true}}));
  EXPECT_TRUE(client.closed_by_server());
}

// ---------------------------------------------------------------- sessions

// The sign-in sessions of a small world: each access token names a user, a
// session and a lifetime; tests revoke and ban by changing standings.
class FakeSessions final : public SessionDirectory {
 public:
  std::vector<SessionStanding> standings(std::span<const std::string> ids) const override {
    std::lock_guard lock(mutex_);
    std::vector<SessionStanding> out;
    for (const auto& id : ids) {
      const auto it = standings_.find(id);
      // An id with no standing set counts as live, so every session is live until a test calls
      // set.
      out.push_back(it == standings_.end() ? SessionStanding::live : it->second);
    }
    return out;
  }
  void set(const std::string& session_id, SessionStanding standing) {
    std::lock_guard lock(mutex_);
    standings_[session_id] = standing;
  }

 private:
  // The hub reads standings while the test thread writes them, and the mutex covers both.
  mutable std::mutex mutex_;
  std::map<std::string, SessionStanding> standings_;
};

HubDependencies session_dependencies(std::shared_ptr<const FakeSessions> sessions) {
  HubDependencies deps;
  deps.authenticate = [](std::string_view token) -> std::optional<HubIdentity> {
    using namespace std::chrono_literals;
    const auto now = std::chrono::system_clock::now();
    struct Sign {
      const char* token;
      const char* user;
      const char* session;
      std::chrono::system_clock::duration issued_ago;
      std::chrono::system_clock::duration expires_in;
    };
    static const Sign signs[] = {
        {"alice-1", "alice", "s-alice-1", 0s, 1h},
        {"alice-2", "alice", "s-alice-2", 0s, 1h},
        {"bob", "bob", "s-bob", 0s, 1h},
        // Lives for two seconds: the grace is cut to those two seconds.
        {"brief", "carol", "s-carol", 0s, 2s},
        // An hour-long token that ran out half a second ago: the full grace.
        {"stale", "dave", "s-dave", 1h, -500ms},
    };
    for (const auto& sign : signs) {
      if (token == sign.token) {
        // Issue time is now minus issued_ago and expiry is now plus expires_in. For "stale", that
        // puts expiry 500 ms in the past.
        return HubIdentity{sign.user, sign.session, now - sign.issued_ago, now + sign.expires_in};
      }
    }
    return std::nullopt;
  };
  deps.policy = std::make_shared<OpenAccessPolicy>();
  deps.users = std::make_shared<KnownUsers>();
  deps.sessions = std::move(sessions);
  return deps;
}

// This is sent to a connection whose access ends, just before its close message.
const json kAccessRevoked = {
    {"type", 1}, {"target", "PlatformAccessRevoked"}, {"arguments", json::array()}};

class HubSessionsTest : public ::testing::Test {
 protected:
  // sessions_ is declared first because hub_'s dependencies take it, and server_ needs hub_ built.
  // The session check runs every 100 ms, and expired tokens get at most 3 s of grace.
  HubSessionsTest()
      : sessions_(std::make_shared<FakeSessions>()),
        hub_(session_dependencies(sessions_), options()),
        server_(routes(), {}, upgrades()) {}

  static HubOptions options() {
    HubOptions options;
    options.session_check_interval = std::chrono::milliseconds(100);
    options.token_expiry_grace = std::chrono::seconds(3);
    return options;
  }
  http::Router routes() {
    http::Router router;
    hub_.add_routes(router);
    return router;
  }
  http::UpgradeRegistry upgrades() {
    http::UpgradeRegistry registry;
    hub_.add_upgrade(registry);
    return registry;
  }

  // A connection that has shaken hands and joined the test server's group.
  std::unique_ptr<TestClient> joined(const std::string& token) {
    auto client = std::make_unique<TestClient>(server_.port(), token);
    client->handshake();
    // Uses EXPECT rather than ASSERT, so a failed join is reported and the client is still
    // returned.
    EXPECT_FALSE(client->invoke("JoinServer", {kServer}).contains("error"));
    return client;
  }

  // The client is told its access is over, then closed for good.
  static void expect_revoked(TestClient& client, const std::string& error_part,
                             const std::string& context) {
    EXPECT_EQ(client.read_skipping_pings(), kAccessRevoked) << context;
    const json close = client.read_skipping_pings();
    EXPECT_EQ(close["type"], 7) << context << close.dump();
    EXPECT_NE(close.value("error", "").find(error_part), std::string::npos)
        << context << close.dump();
    EXPECT_FALSE(close.value("allowReconnect", false)) << context;
    EXPECT_TRUE(client.closed_by_server()) << context;
  }

  // Returns how many connections received the Tick.
  std::size_t publish_tick(int n) {
    return hub_.bus().publish_to_group(realtime::server_group(kServer),
                                       realtime::HubEvent::with_payload("Tick", {{"n", n}}));
  }

  std::shared_ptr<FakeSessions> sessions_;
  HubService hub_;
  testing::RunningServer server_;
};

TEST_F(HubSessionsTest, EndedSessionsAreClosedAndSentNothingPublishedAfterwards) {
  auto first = joined("alice-1");
  // Two connections share session s-alice-1. A third alice connection uses s-alice-2, and bob has
  // his own.
  auto second = joined("alice-1");
  auto other_session = joined("alice-2");
  auto bob = joined("bob");
  ASSERT_EQ(hub_.watched_connections(), 4u);

  const std::string ended[] = {"s-alice-1"};
  // Ending one session closes the two connections on it.
  EXPECT_EQ(hub_.end_sessions(ended), 2u);
  // Published at once after the end, while the closes are still on their
  // way: it must not reach the ended session.
  publish_tick(1);
  // expect_revoked reads exactly the revocation and then the close, so a Tick reaching an ended
  // connection would fail here.
  expect_revoked(*first, "session has ended", "first");
  expect_revoked(*second, "session has ended", "second");

  EXPECT_EQ(other_session->read_skipping_pings()["target"], "Tick");
  EXPECT_EQ(bob->read_skipping_pings()["target"], "Tick");
  EXPECT_TRUE(eventually([&] { return hub_.watched_connections() == 2; }));
  EXPECT_EQ(hub_.bus().connection_count(), 2u);
  // Alice stays present through her other session.
  EXPECT_TRUE(hub_.presence().is_connected("alice"));
  EXPECT_EQ(publish_tick(2), 2u);
  EXPECT_EQ(other_session->read_skipping_pings()["arguments"][0]["n"], 2);
  // Ending it again, or a session nobody is connected with, closes nothing.
  EXPECT_EQ(hub_.end_sessions(ended), 0u);
}

TEST_F(HubSessionsTest, TheSessionCheckFindsBansAndRevocationsMadeElsewhere) {
  // Standings set here are found only by the periodic session check; nothing else is called.
  auto first = joined("alice-1");
  auto second = joined("alice-2");
  auto bob = joined("bob");

  // A platform ban reaches every session of the user, and only theirs.
  sessions_->set("s-alice-1", SessionStanding::banned);
  sessions_->set("s-alice-2", SessionStanding::banned);
  expect_revoked(*first, "banned platform-wide", "banned first");
  expect_revoked(*second, "banned platform-wide", "banned second");
  EXPECT_TRUE(eventually([&] { return !hub_.presence().is_connected("alice"); }));
  EXPECT_EQ(bob->invoke("Ping", json::array())["type"], 3);

  // A session revoked behind the hub's back.
  sessions_->set("s-bob", SessionStanding::ended);
  expect_revoked(*bob, "session has ended", "bob");
  EXPECT_TRUE(eventually([&] { return hub_.watched_connections() == 0; }));

  // A session that ended between the upgrade and the hub handshake: the
  // handshake is answered, then the connection is closed at once and never
  // joins the bus.
  TestClient late(server_.port(), "bob");
  late.handshake();
  expect_revoked(late, "session has ended", "late");
  EXPECT_EQ(hub_.bus().connection_count(), 0u);
}

TEST_F(HubSessionsTest, ConnectionsOutliveTheirAccessTokenOnlyByTheGrace) {
  struct Case {
    const char* token;
    std::chrono::milliseconds still_open_at;  // a call then is still answered
  };
  // "brief" expires 2 s after it is issued and may outlive that by 2 s (its
  // lifetime); "stale" expired 0.5 s ago and has the full 3 s grace.
  for (const Case c : {Case{"brief", std::chrono::milliseconds(2500)},
                       Case{"stale", std::chrono::milliseconds(1000)}}) {
    const auto opened = std::chrono::steady_clock::now();
    TestClient client(server_.port(), c.token);
    client.handshake();
    std::this_thread::sleep_until(opened + c.still_open_at);
    EXPECT_EQ(client.invoke("Ping", json::array())["type"], 3) << c.token;
    const json close = client.read_skipping_pings();
    EXPECT_EQ(close["type"], 7) << c.token;
    EXPECT_NE(close.value("error", "").find("expired"), std::string::npos) << close.dump();
    // Nothing is wrong with the session: the client reconnects with a new token.
    EXPECT_EQ(close["allowReconnect"], true) << c.token;
    EXPECT_TRUE(client.closed_by_server()) << c.token;
  }
}

}  // namespace
}  // namespace murvane::service::hub
