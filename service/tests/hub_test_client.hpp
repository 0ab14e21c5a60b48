/*
 * Helpers that drive the chat hub over a real WebSocket on the loopback interface. eventually
 * polls a condition every 5 ms until a deadline, and negotiated_token fetches a connection token
 * over HTTP. TestClient connects, negotiates and upgrades, then reads and writes
 * separator-terminated records synchronously. Every read blocks with a 5-second receive timeout
 * set at construction, so a missing message fails a test rather than hanging it. Records are
 * reassembled in a pending buffer, since a single frame may hold several records or only part of
 * one.
 */
#pragma once

// A blocking hub client over a real WebSocket, for tests of the hub.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "hub/hub_protocol.hpp"
#include "test_support.hpp"

namespace murvane::service::hub {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using tcp = net::ip::tcp;

inline const std::string RS(1, kRecordSeparator);

template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The predicate is always tried at least once. The result is false only when it is still false
  // after the deadline has passed.
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string negotiated_token(std::uint16_t port, const std::string& access_token) {
  // Returns an empty string when the request itself fails or the body lacks connectionToken, after
  // recording the failure.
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
    // The socket is opened and configured before connect, so the receive buffer size and
    // SO_RCVTIMEO apply from the first byte. A receive_buffer of 0 keeps the default size.
    auto& socket = ws_.next_layer();
    socket.open(tcp::v4());
    if (receive_buffer > 0)
      socket.set_option(net::socket_base::receive_buffer_size(receive_buffer));
    timeval timeout{5, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    const std::string token = negotiated_token(port, access_token);
    websocket::response_type response;
    // The access token travels both in the negotiate header and in the upgrade query string, next
    // to the negotiated id.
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
      // Complete records already in pending_ are served before another frame is read, so leftovers
      // from a multi-record frame come out in order.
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
      // A message without a type is treated as type 0 and returned.
      if (message.value("type", 0) != 6) return message;
    }
  }

  // True when the server ends the WebSocket (after any records still due).
  bool closed_by_server() {
    // Drains frames until a read throws, discarding any unread records. Only a clean close, EOF or
    // a reset counts as closed; any other error code gives false.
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
    // Ids count up from 1 per client. The next non-ping message must carry the same id, so any
    // other server message arriving first fails the check.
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

}  // namespace murvane::service::hub
