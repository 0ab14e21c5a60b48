#include "hub/hub_connection.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket.hpp>
#include <exception>

#include "log.hpp"

namespace murvane::service::hub {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = boost::beast::websocket;

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
}

HubConnection::HubConnection(http::tcp::socket socket, std::shared_ptr<const HubContext> context,
                             std::string connection_id, std::string user_id)
    : ws_(std::move(socket)),
      context_(std::move(context)),
      caller_{std::move(connection_id), std::move(user_id), {}},
      splitter_(context_->options.max_message_bytes),
      timer_(ws_.get_executor()) {}

HubConnection::~HubConnection() = default;

void HubConnection::start(http::Request request) {
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::duration_cast<std::chrono::seconds>(
      std::max(context_->options.handshake_timeout, std::chrono::milliseconds(1000)));
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(http::bhttp::field::server, "murvane-service");
  }));
  // Hub messages, not WebSocket messages, are what the size limit is about:
  // a record may span messages and a message may hold many records.
  ws_.read_message_max(0);
  ws_.auto_fragment(false);
  ws_.text(true);
  started_ = Clock::now();
  last_received_ = started_;
  note_sent();
  ws_.async_accept(request,
                   beast::bind_front_handler(&HubConnection::on_accept, shared_from_this()));
  arm_timer();
}

void HubConnection::on_accept(beast::error_code ec) {
  if (ec) return finish("the WebSocket handshake failed: " + ec.message());
  log_line("hub: connection " + caller_.connection_id + " of user " + caller_.user_id + " opened");
  read_more();
}

void HubConnection::read_more() {
  ws_.async_read_some(read_buffer_, kReadChunk,
                      beast::bind_front_handler(&HubConnection::on_read, shared_from_this()));
}

void HubConnection::on_read(beast::error_code ec, std::size_t) {
  if (ec) {
    if (ec == websocket::error::closed)
      return finish(closing_ ? close_reason_ : "closed by the client");
    return finish(closing_ ? close_reason_ : "read failed: " + ec.message());
  }
  if (closing_ || finished_) return;
  last_received_ = Clock::now();
  const auto data = read_buffer_.cdata();
  auto split = splitter_.feed(std::string_view(static_cast<const char*>(data.data()), data.size()));
  read_buffer_.consume(read_buffer_.size());
  for (const auto& record : split.records) {
    if (closing_) break;
    handle_record(record);
  }
  if (closing_) return;
  if (split.overflow) {
    return close_with_error("A message was larger than " +
                                std::to_string(context_->options.max_message_bytes) +
                                " bytes or was not ended by the record separator.",
                            false);
  }
  read_more();
}

void HubConnection::handle_record(const std::string& record) {
  if (!handshake_done_) {
    const auto outcome = parse_handshake(record);
    if (!outcome.ok) {
      log_line("hub: connection " + caller_.connection_id + " refused: " + outcome.error);
      close_reason_ = "handshake refused";
      return close_after(handshake_error_record(outcome.error));
    }
    handshake_done_ = true;
    send(handshake_success_record());
    // Events may flow from here on; the handshake answer is queued first.
    context_->bus->attach(caller_.connection_id, caller_.user_id, weak_from_this());
    attached_ = true;
    context_->presence->connection_opened(caller_.user_id,
                                          context_->users->preferred_status(caller_.user_id));
    arm_timer();
    return;
  }
  auto parsed = parse_message(record);
  if (auto* fault = std::get_if<ProtocolFault>(&parsed)) {
    return close_with_error(fault->message, false);
  }
  handle_message(std::get<HubMessage>(parsed));
}

void HubConnection::handle_message(HubMessage& message) {
  if (auto* invocation = std::get_if<Invocation>(&message)) return invoke(*invocation);
  if (auto* stream = std::get_if<StreamInvocation>(&message)) {
    return send(completion_error_record(
        stream->invocation_id,
        "The hub method '" + stream->target + "' cannot be invoked as a stream."));
  }
  if (auto* close = std::get_if<CloseMessage>(&message)) {
    close_reason_ =
        close->error ? "closed by the client: " + *close->error : "closed by the client";
    return close_after(std::nullopt);
  }
  // Pings only keep the connection alive (any record does); the rest has no
  // meaning on this hub.
}

void HubConnection::invoke(Invocation& invocation) {
  MethodOutcome outcome;
  if (invocation.has_stream_ids) {
    outcome = MethodOutcome::failure("Client streams are not supported by this hub.");
  } else {
    try {
      outcome = context_->hub->invoke(caller_, invocation.target, invocation.arguments);
    } catch (const std::exception& error) {
      log_line("hub: " + invocation.target + " failed: " + error.what());
      outcome = MethodOutcome::failure("An unexpected error occurred invoking '" +
                                       invocation.target + "' on the server.");
    }
  }
  if (!invocation.invocation_id) return;  // the caller asked for no answer
  const std::string& id = *invocation.invocation_id;
  switch (outcome.kind) {
    case MethodOutcome::Kind::kVoid:
      return send(completion_record(id));
    case MethodOutcome::Kind::kResult:
      return send(completion_result_record(id, outcome.result));
    case MethodOutcome::Kind::kError:
      return send(completion_error_record(id, outcome.error));
  }
}

// ---------------------------------------------------------------- sending

void HubConnection::note_sent() { last_sent_.store(Clock::now().time_since_epoch().count()); }

void HubConnection::send(std::string record) {
  enqueue(std::make_shared<const std::string>(std::move(record)));
}

void HubConnection::deliver(std::shared_ptr<const std::string> record) {
  enqueue(std::move(record));
}

void HubConnection::enqueue(std::shared_ptr<const std::string> record) {
  bool start_writing = false;
  bool overflow = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (!accepting_) return;
    const auto& options = context_->options;
    if (queue_.size() >= options.max_queued_messages ||
        queued_bytes_ + record->size() > options.max_queued_bytes) {
      accepting_ = false;
      overflow = true;
      queue_.clear();
      queued_bytes_ = 0;
    } else {
      queued_bytes_ += record->size();
      queue_.push_back(std::move(record));
      if (!writing_) writing_ = start_writing = true;
    }
  }
  if (overflow) {
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      self->abort("its send queue overflowed (the client is not reading)");
    });
    return;
  }
  note_sent();
  if (start_writing) {
    net::dispatch(ws_.get_executor(), [self = shared_from_this()] { self->write_next(); });
  }
}

void HubConnection::write_next() {
  std::shared_ptr<const std::string> next;
  bool close_now = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty()) {
      writing_ = false;
      close_now = close_when_drained_;
    } else {
      next = queue_.front();
    }
  }
  if (finished_) return;
  if (!next) {
    if (close_now) close_websocket();
    return;
  }
  ws_.async_write(net::buffer(*next),
                  [self = shared_from_this(), next](beast::error_code ec, std::size_t) {
                    self->on_write(ec, next);
                  });
}

void HubConnection::on_write(beast::error_code ec,
                             const std::shared_ptr<const std::string>& record) {
  {
    std::lock_guard lock(queue_mutex_);
    if (!queue_.empty() && queue_.front() == record) {
      queued_bytes_ -= record->size();
      queue_.pop_front();
    }
    if (ec) {
      writing_ = false;
      accepting_ = false;
    }
  }
  if (ec) return finish(closing_ ? close_reason_ : "write failed: " + ec.message());
  write_next();
}

// ---------------------------------------------------------------- closing

void HubConnection::disconnect(std::string reason, bool allow_reconnect) {
  net::post(ws_.get_executor(),
            [self = shared_from_this(), reason = std::move(reason), allow_reconnect]() mutable {
              self->close_with_error(std::move(reason), allow_reconnect);
            });
}

void HubConnection::close_with_error(std::string error, bool allow_reconnect) {
  if (closing_ || finished_) return;
  close_reason_ = error;
  if (!handshake_done_) return close_after(std::nullopt);
  close_after(close_record(error, allow_reconnect));
}

void HubConnection::close_after(std::optional<std::string> last) {
  if (closing_ || finished_) return;
  closing_ = true;
  if (close_reason_.empty()) close_reason_ = "closed by the hub";
  bool start_writing = false;
  {
    std::lock_guard lock(queue_mutex_);
    accepting_ = false;
    // What has not started to go out is dropped: the client is leaving.
    if (writing_ && !queue_.empty()) {
      queue_.erase(queue_.begin() + 1, queue_.end());
      queued_bytes_ = queue_.front()->size();
    } else {
      queue_.clear();
      queued_bytes_ = 0;
    }
    if (last) {
      queued_bytes_ += last->size();
      queue_.push_back(std::make_shared<const std::string>(std::move(*last)));
    }
    close_when_drained_ = true;
    if (!writing_) writing_ = start_writing = true;
  }
  close_deadline_ = Clock::now() + context_->options.close_timeout;
  arm_timer();
  if (start_writing) write_next();
}

void HubConnection::close_websocket() {
  if (ws_closing_ || finished_) return;
  ws_closing_ = true;
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
    self->finish(self->close_reason_);
  });
}

void HubConnection::abort(const std::string& reason) {
  if (finished_) return;
  closing_ = true;
  close_reason_ = reason;
  finish(reason);
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

void HubConnection::finish(const std::string& reason) {
  if (finished_) return;
  finished_ = true;
  closing_ = true;
  timer_.cancel();
  {
    std::lock_guard lock(queue_mutex_);
    accepting_ = false;
    queue_.clear();
    queued_bytes_ = 0;
  }
  if (attached_) {
    attached_ = false;
    context_->bus->detach(caller_.connection_id);
    context_->presence->connection_closed(caller_.user_id);
  }
  // With a close handshake under way the stream tears the socket down itself.
  if (!ws_closing_) {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }
  log_line("hub: connection " + caller_.connection_id + " closed: " + reason);
}

// ---------------------------------------------------------------- timers

void HubConnection::arm_timer() {
  if (finished_) return;
  const auto& options = context_->options;
  Clock::time_point next;
  if (closing_) {
    next = close_deadline_;
  } else if (!handshake_done_) {
    next = started_ + options.handshake_timeout;
  } else {
    const Clock::time_point last_sent{Clock::duration(last_sent_.load())};
    next =
        std::min(last_sent + options.keep_alive_interval, last_received_ + options.client_timeout);
  }
  timer_.expires_at(next);
  timer_.async_wait(beast::bind_front_handler(&HubConnection::on_timer, shared_from_this()));
}

void HubConnection::on_timer(beast::error_code ec) {
  if (ec || finished_) return;  // re-armed or cancelled
  const auto now = Clock::now();
  const auto& options = context_->options;
  if (closing_) {
    if (now >= close_deadline_) return abort(close_reason_ + " (the close timed out)");
    return arm_timer();
  }
  if (!handshake_done_) {
    if (now >= started_ + options.handshake_timeout) {
      return abort("no hub handshake in time");
    }
    return arm_timer();
  }
  if (now - last_received_ >= options.client_timeout) {
    return close_with_error("Server timeout elapsed without receiving a message from the client.",
                            true);
  }
  const Clock::time_point last_sent{Clock::duration(last_sent_.load())};
  if (now - last_sent >= options.keep_alive_interval) send(ping_record());
  arm_timer();
}

}  // namespace murvane::service::hub
