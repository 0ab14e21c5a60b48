#pragma once

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/types.hpp"
#include "hub/chat_hub.hpp"
#include "hub/hub_protocol.hpp"
#include "hub/session_watch.hpp"
#include "realtime/event_bus.hpp"
#include "realtime/presence.hpp"

namespace murvane::service::hub {

struct HubOptions {
  // The hub pings a connection that has been sent nothing for this long.
  std::chrono::milliseconds keep_alive_interval{15000};
  // A connection from which nothing arrives for this long is closed.
  std::chrono::milliseconds client_timeout{30000};
  // Time allowed for the WebSocket and the hub handshakes after the upgrade.
  std::chrono::milliseconds handshake_timeout{15000};
  // Time allowed for the close message and the close handshake.
  std::chrono::milliseconds close_timeout{5000};
  // Largest hub message a client may send (one record).
  std::size_t max_message_bytes = 1024 * 1024;
  // Records waiting to be sent to one connection; past either bound the
  // connection is too slow to keep and is closed.
  std::size_t max_queued_messages = 1024;
  std::size_t max_queued_bytes = 4 * 1024 * 1024;
  // Unused connection tokens from negotiate expire after this long.
  std::chrono::seconds connection_token_lifetime{60};
  std::size_t max_groups_per_connection = 1000;
  // Typing calls relayed at most this often per connection and group.
  std::chrono::milliseconds typing_interval{1000};
  // A connection outlives its access token by this long (or by the token's
  // own lifetime when that is shorter), then it is closed with leave to
  // reconnect: the client comes back with a fresh token.
  std::chrono::seconds token_expiry_grace{30};
  // How often the sessions of open connections are looked up again, to find
  // bans and revocations made outside this service.
  std::chrono::milliseconds session_check_interval{10000};
};

// Who a connection speaks for: the user and the sign-in session of the
// access token it connected with, and that token's lifetime.
struct HubIdentity {
  std::string user_id;
  std::string session_id;
  std::chrono::system_clock::time_point issued_at;
  std::chrono::system_clock::time_point expires_at;
};

// What every connection of one hub shares.
struct HubContext {
  HubOptions options;
  std::shared_ptr<realtime::EventBus> bus;
  std::shared_ptr<realtime::PresenceTracker> presence;
  std::shared_ptr<const UserDirectory> users;
  std::shared_ptr<const ChatHub> hub;
  std::shared_ptr<SessionWatch> sessions;
};

// One client on the hub over WebSocket: the hub handshake, then hub messages
// in records. Reads, writes and timers run on the connection's strand (the
// executor of its socket); `deliver` and `disconnect` may be called from any
// thread. Outgoing records wait in a bounded queue and are written one at a
// time; a connection whose queue overflows is dropped so that it never holds
// up anyone else. A connection lasts no longer than its sign-in: it is closed
// when its session ends and soon after its access token expires.
class HubConnection final : public realtime::EventSink,
                            public std::enable_shared_from_this<HubConnection> {
 public:
  HubConnection(http::tcp::socket socket, std::shared_ptr<const HubContext> context,
                std::string connection_id, HubIdentity identity);
  ~HubConnection() override;

  // Answers the WebSocket upgrade and starts reading.
  void start(http::Request request);

  void deliver(std::shared_ptr<const std::string> record) override;
  void disconnect(std::string reason, bool allow_reconnect) override;

  // The session is over (`ended` or `banned`): nothing more is queued from
  // this call on, whatever the thread; the client is told
  // PlatformAccessRevoked and gets a close message without leave to
  // reconnect.
  void end_access(SessionStanding why);

 private:
  using Clock = std::chrono::steady_clock;
  using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

  void on_accept(boost::beast::error_code ec);
  void read_more();
  void on_read(boost::beast::error_code ec, std::size_t bytes);
  void handle_record(const std::string& record);
  void handle_message(HubMessage& message);
  void invoke(Invocation& invocation);

  void send(std::string record);
  void enqueue(std::shared_ptr<const std::string> record);
  void write_next();
  void on_write(boost::beast::error_code ec, std::size_t records);

  // Sends `last` after what is being written, then closes.
  void close_after(std::vector<std::string> last);
  void close_with_error(std::string error, bool allow_reconnect,
                        std::optional<std::string> notice = std::nullopt);
  void close_for_standing(SessionStanding why);
  bool access_expired(Clock::time_point now) const { return now >= access_deadline_; }
  void close_websocket();
  void abort(const std::string& reason);
  void finish(const std::string& reason);

  void arm_timer();
  void on_timer(boost::beast::error_code ec);
  void note_sent();

  WebSocket ws_;
  std::shared_ptr<const HubContext> context_;
  Caller caller_;
  RecordSplitter splitter_;
  boost::beast::flat_buffer read_buffer_;
  boost::asio::steady_timer timer_;

  // Strand-only state.
  bool handshake_done_ = false;
  bool closing_ = false;
  bool ws_closing_ = false;
  bool finished_ = false;
  bool attached_ = false;
  bool watched_ = false;
  std::string session_id_;
  // When the access token (and its grace) runs out.
  Clock::time_point access_deadline_;
  std::string close_reason_;
  Clock::time_point started_;
  Clock::time_point last_received_;
  Clock::time_point close_deadline_;
  std::atomic<Clock::rep> last_sent_{0};

  // The send queue, shared with other threads.
  std::mutex queue_mutex_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::size_t queued_bytes_ = 0;
  // How many records at the front of the queue the write in progress carries.
  std::size_t in_flight_ = 0;
  bool writing_ = false;
  bool accepting_ = true;
  bool close_when_drained_ = false;
};

}  // namespace murvane::service::hub
