// The hub over real WebSockets on loopback: negotiate, the handshake,
// invocations, protocol faults, keep-alive, time-outs and slow clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <thread>

#include "hub/hub_service.hpp"
#include "test_support.hpp"

namespace murvane::service::hub {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using tcp = net::ip::tcp;

const std::string RS(1, kRecordSeparator);
const std::string kServer = "11111111-1111-4111-8111-111111111111";

template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class KnownUsers : public UserDirectory {
 public:
  std::optional<UserIdentity> find(std::string_view user_id) const override {
    return UserIdentity{std::string(user_id), "User " + std::string(user_id)};
  }
  std::string preferred_status(std::string_view) const override { return "online"; }
};

HubDependencies test_dependencies() {
  HubDependencies deps;
  deps.authenticate = [](std::string_view token) -> std::optional<std::string> {
    if (token == "token-alice") return "alice";
    if (token == "token-bob") return "bob";
    return std::nullopt;
  };
  deps.policy = std::make_shared<OpenAccessPolicy>();
  deps.users = std::make_shared<KnownUsers>();
  return deps;
}

std::string negotiated_token(std::uint16_t port, const std::string& access_token) {
  auto response = testing::request(port, "POST", "/hubs/chat/negotiate?negotiateVersion=1", "",
                                   "Authorization: Bearer " + access_token + "\r\n");
  EXPECT_TRUE(response);
  if (!response) return {};
  EXPECT_EQ(response->status, 200u) << response->body;
  return json::parse(response->body).value("connectionToken", "");
}

// A blocking hub client for tests; every read gives up after a few seconds.
class TestClient {
 public:
  TestClient(std::uint16_t port, const std::string& access_token, int receive_buffer = 0)
      : ws_(io_) {
    auto& socket = ws_.next_layer();
    socket.open(tcp::v4());
    if (receive_buffer > 0)
      socket.set_option(net::socket_base::receive_buffer_size(receive_buffer));
    timeval timeout{5, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    const std::string token = negotiated_token(port, access_token);
    websocket::response_type response;
    ws_.handshake(response, "127.0.0.1",
                  "/hubs/chat?id=" + token + "&access_token=" + access_token);
    ws_.text(true);
  }

  void send(const std::string& text) { ws_.write(net::buffer(text)); }

  void handshake() {
    send(R"({"protocol":"json","version":1})" + RS);
    EXPECT_EQ(read_record(), "{}");
  }

  std::string read_record() {
    for (;;) {
      if (const auto at = pending_.find(kRecordSeparator); at != std::string::npos) {
        std::string record = pending_.substr(0, at);
        pending_.erase(0, at + 1);
        return record;
      }
      beast::flat_buffer buffer;
      ws_.read(buffer);
      pending_ += beast::buffers_to_string(buffer.data());
    }
  }

  json read() { return json::parse(read_record()); }

  // The next message that is not a keep-alive ping.
  json read_skipping_pings() {
    for (;;) {
      json message = read();
      if (message.value("type", 0) != 6) return message;
    }
  }

  // True when the server ends the WebSocket (after any records still due).
  bool closed_by_server() {
    try {
      for (;;) {
        beast::flat_buffer buffer;
        ws_.read(buffer);
      }
    } catch (const beast::system_error& error) {
      return error.code() == websocket::error::closed || error.code() == net::error::eof ||
             error.code() == net::error::connection_reset;
    }
  }

  json invoke(const std::string& target, json arguments) {
    const std::string id = std::to_string(++next_id_);
    send(json({{"type", 1}, {"invocationId", id}, {"target", target}, {"arguments", arguments}})
             .dump() +
         RS);
    json answer = read_skipping_pings();
    EXPECT_EQ(answer.value("invocationId", ""), id) << answer.dump();
    return answer;
  }

 private:
  net::io_context io_;
  websocket::stream<tcp::socket> ws_;
  std::string pending_;
  int next_id_ = 0;
};

class HubConnectionTest : public ::testing::Test {
 protected:
  explicit HubConnectionTest(HubOptions options = small_options())
      : hub_(test_dependencies(), options), server_(routes(), {}, upgrades()) {}

  static HubOptions small_options() {
    HubOptions options;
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
  const auto attempt = [&](const std::string& target, const std::string& header = "") {
    return testing::send_raw(port(), "GET " + target +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                         "Sec-WebSocket-Version: 13\r\n"
                                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                                         header + "\r\n");
  };
  const std::string token = negotiated_token(port(), "token-alice");
  auto response = attempt("/hubs/chat?id=" + token);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 401u);
  response = attempt("/hubs/chat?id=" + token + "&access_token=forged");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 401u);
  response = attempt("/hubs/chat?id=unknown&access_token=token-alice");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404u);
  // Negotiated by alice, claimed by bob: refused, and the token is spent.
  response = attempt("/hubs/chat?id=" + token + "&access_token=token-bob");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 403u);
  response = attempt("/hubs/chat?id=" + token + "&access_token=token-alice");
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
    EXPECT_EQ(bystander.invoke("Ping", json::array())["type"], 3) << c.name;
  }
  EXPECT_TRUE(eventually([&] { return hub_.bus().connection_count() == 1; }));
}

TEST_F(HubConnectionTest, DropsAConnectionThatStopsReadingWhileOthersKeepReceiving) {
  constexpr int kEvents = 600;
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
  EXPECT_TRUE(
      eventually([&] { return hub_.bus().group_size(realtime::server_group(kServer)) == 1; }));
  EXPECT_FALSE(hub_.presence().is_connected("bob"));
  EXPECT_TRUE(slow.closed_by_server());
}

class ShortTimersTest : public HubConnectionTest {
 protected:
  ShortTimersTest() : HubConnectionTest(short_options()) {}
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
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(talker.invoke("Ping", json::array())["type"], 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

TEST_F(ShortTimersTest, DropsConnectionsThatNeverShakeHands) {
  TestClient client(port(), "token-alice");
  EXPECT_TRUE(client.closed_by_server());
}

TEST_F(HubConnectionTest, ClosesEveryoneWithLeaveToReconnect) {
  TestClient client(port(), "token-alice");
  client.handshake();
  ASSERT_TRUE(eventually([&] { return hub_.bus().connection_count() == 1; }));
  hub_.close_all("The service is restarting.");
  const auto message = client.read_skipping_pings();
  EXPECT_EQ(message,
            json({{"type", 7}, {"error", "The service is restarting."}, {"allowReconnect", true}}));
  EXPECT_TRUE(client.closed_by_server());
}

}  // namespace
}  // namespace murvane::service::hub
