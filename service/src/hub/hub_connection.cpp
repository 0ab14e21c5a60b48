/*
 * Runs one WebSocket client of the hub from the upgrade to the closed socket, and keeps the
 * SessionWatch that ends connections whose sign-in has ended. Incoming bytes go from read_more and
 * on_read into the RecordSplitter. The first record must be the hub handshake; each later record
 * is parsed, and its invocations go to the shared hub, whose answers return through send. Records
 * from send, and from other threads through deliver, pass through enqueue into a mutex-guarded
 * queue, which write_next drains in batches with one write at a time. Closing goes through
 * close_with_error or close_after, then close_websocket once the queue is drained, then finish,
 * which unhooks from bus, presence and watch once; a single timer re-armed to the nearest deadline
 * drives every timeout.
 */
#include "hub/hub_connection.hpp"

#include <algorithm>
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

// Upper bound on bytes taken per async_read_some; each chunk goes to the splitter whole, so it
// need not line up with records or WebSocket messages.
constexpr std::size_t kReadChunk = 64 * 1024;
// Records written together as one message stop growing past this size.
constexpr std::size_t kMaxBatchBytes = 64 * 1024;

// Error texts for the close message: the expired-token and unknown-session ones go with leave to
// reconnect, the ended and banned ones without.
constexpr const char* kTokenExpired = "The access token has expired; connect again with a new one.";
constexpr const char* kSessionEnded = "This session has ended; sign in again.";
constexpr const char* kAccountBanned = "This account is banned platform-wide.";
constexpr const char* kSessionUnknown = "The session could not be checked; connect again.";

// The token is good until it expires, and the connection a little longer:
// the grace, but no more than the token's own lifetime (tokens of a few
// seconds are for tests).
std::chrono::steady_clock::time_point access_deadline(const HubIdentity& identity,
                                                      std::chrono::seconds grace) {
  using system = std::chrono::system_clock;
  // Clamped at zero, so a token whose expiry comes before its issue gets no grace at all.
  const system::duration lifetime =
      std::max(identity.expires_at - identity.issued_at, system::duration::zero());
  // For an hour-long token and 30 s of grace, allowed is 30 s; a 5 s test token gets only 5 s.
  const system::duration allowed = std::min<system::duration>(grace, lifetime);
  // Wall-clock time left until expiry plus the allowance, capped at 366 days to keep the
  // steady-clock conversion and addition in range; a token expired long ago gives a negative value
  // and so a deadline already passed.
  const system::duration left = std::min<system::duration>(
      identity.expires_at - system::now() + allowed, std::chrono::hours(24 * 366));
  // Converted to steady-clock time once, so later changes to the host's wall clock do not move the
  // deadline.
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(left);
}

}  // namespace

// Members initialise in declaration order: context_ is set before splitter_ reads its limit, and
// moving the ids out of identity leaves the timestamps that access_deadline reads untouched.
HubConnection::HubConnection(http::tcp::socket socket, std::shared_ptr<const HubContext> context,
                             std::string connection_id, HubIdentity identity)
    : ws_(std::move(socket)),
      context_(std::move(context)),
      caller_{std::move(connection_id), std::move(identity.user_id), {}},
      splitter_(context_->options.max_message_bytes),
      timer_(ws_.get_executor()),
      session_id_(std::move(identity.session_id)),
      access_deadline_(access_deadline(identity, context_->options.token_expiry_grace)) {}

HubConnection::~HubConnection() = default;

// Needs an owning shared_ptr, because the accept and timer handlers hold shared_from_this and keep
// the connection alive while they are pending.
void HubConnection::start(http::Request request) {
  websocket::stream_base::timeout timeouts{};
  // The stream's own handshake timer gets at least one second, truncated to whole seconds (1500 ms
  // becomes 1 s); the hub's timer separately enforces the configured handshake_timeout over both
  // handshakes.
  timeouts.handshake_timeout = std::chrono::duration_cast<std::chrono::seconds>(
      std::max(context_->options.handshake_timeout, std::chrono::milliseconds(1000)));
  // Idle detection and pings are left to the hub's timer (client_timeout, keep_alive_interval)
  // instead of the stream.
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(http::bhttp::field::server, "murvane-service");
  }));
  // Hub messages, not WebSocket messages, are what the size limit is about:
  // a record may span messages and a message may hold many records.
  ws_.read_message_max(0);
  // A batch from write_next goes out as one unfragmented message.
  ws_.auto_fragment(false);
  // Records are JSON text, so messages are sent as text frames.
  ws_.text(true);
  // The client timeout and the keep-alive both count from the upgrade.
  started_ = Clock::now();
  last_received_ = started_;
  note_sent();
  ws_.async_accept(request,
                   beast::bind_front_handler(&HubConnection::on_accept, shared_from_this()));
  // Armed before the accept completes; with handshake_done_ still false it waits for started_ plus
  // handshake_timeout.
  arm_timer();
}

void HubConnection::on_accept(beast::error_code ec) {
  // Nothing has been attached yet, so finish only closes the socket and logs.
  if (ec) return finish("the WebSocket handshake failed: " + ec.message());
  log_line("hub: connection " + caller_.connection_id + " of user " + caller_.user_id + " opened");
  read_more();
}

// Only one read is outstanding at a time: on_read issues the next only after handling the chunk,
// and never once a close has begun.
void HubConnection::read_more() {
  ws_.async_read_some(read_buffer_, kReadChunk,
                      beast::bind_front_handler(&HubConnection::on_read, shared_from_this()));
}

void HubConnection::on_read(beast::error_code ec, std::size_t) {
  if (ec) {
    // While a close is under way, the reason set by whoever began it is kept instead of the
    // transport error.
    if (ec == websocket::error::closed)
      return finish(closing_ ? close_reason_ : "closed by the client");
    return finish(closing_ ? close_reason_ : "read failed: " + ec.message());
  }
  // Data arriving after a close began is dropped, and no further read is issued.
  if (closing_ || finished_) return;
  // Any bytes, even part of a record, count as activity for client_timeout.
  last_received_ = Clock::now();
  const auto data = read_buffer_.cdata();
  auto split = splitter_.feed(std::string_view(static_cast<const char*>(data.data()), data.size()));
  // The whole buffer is consumed because the splitter keeps any unfinished tail itself.
  read_buffer_.consume(read_buffer_.size());
  for (const auto& record : split.records) {
    // A record that began a close (refused handshake, close message, protocol fault) stops the
    // rest of the chunk from being handled.
    if (closing_) break;
    handle_record(record);
  }
  if (closing_) return;
  // Complete records in front of the oversized one were already handled; the overflow then closes
  // without leave to reconnect.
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
      // The refusal goes out as a handshake error record before the WebSocket close, not as a
      // close message.
      return close_after({handshake_error_record(outcome.error)});
    }
    handshake_done_ = true;
    send(handshake_success_record());
    // Watched first, then looked up: a session that ends after the lookup
    // reaches the connection through the watch, one that ended before (since
    // the upgrade was let in) is seen here.
    context_->sessions->add(caller_.connection_id, session_id_, weak_from_this());
    // watched_ and attached_ let finish undo exactly the registrations that were made.
    watched_ = true;
    try {
      const auto standing = context_->sessions->standing_of(session_id_);
      // An ended or banned session closes here with PlatformAccessRevoked, before the bus is
      // attached, so no events reach it.
      if (standing != SessionStanding::live) return close_for_standing(standing);
    } catch (const std::exception& error) {
      log_line("hub: looking up the session of connection " + caller_.connection_id +
               " failed: " + error.what());
      // A failed lookup closes with leave to reconnect instead of letting an unchecked session
      // through.
      return close_with_error(kSessionUnknown, true);
    }
    // Events may flow from here on; the handshake answer is queued first.
    context_->bus->attach(caller_.connection_id, caller_.user_id, weak_from_this());
    attached_ = true;
    context_->presence->connection_opened(caller_.user_id,
                                          context_->users->preferred_status(caller_.user_id));
    // Re-armed so the timer moves from the handshake deadline to the keep-alive, client, token and
    // session-check deadlines.
    arm_timer();
    return;
  }
  // A token past its time (and grace) speaks for nobody any more.
  if (access_expired(Clock::now())) return close_with_error(kTokenExpired, true);
  auto parsed = parse_message(record);
  if (auto* fault = std::get_if<ProtocolFault>(&parsed)) {
    // Any malformed message ends the connection without leave to reconnect.
    return close_with_error(fault->message, false);
  }
  handle_message(std::get<HubMessage>(parsed));
}

void HubConnection::handle_message(HubMessage& message) {
  if (auto* invocation = std::get_if<Invocation>(&message)) return invoke(*invocation);
  // A stream invocation gets a completion error but leaves the connection open.
  if (auto* stream = std::get_if<StreamInvocation>(&message)) {
    return send(completion_error_record(
        stream->invocation_id,
        "The hub method '" + stream->target + "' cannot be invoked as a stream."));
  }
  if (auto* close = std::get_if<CloseMessage>(&message)) {
    close_reason_ =
        close->error ? "closed by the client: " + *close->error : "closed by the client";
    // No close record is sent back; the queue drains and then the WebSocket close follows.
    return close_after({});
  }
  // Pings only keep the connection alive (any record does); the rest has no
  // meaning on this hub.
}

// Runs the hub method synchronously on the strand; an exception becomes an error answer with a
// generic text, and the details go only to the log.
void HubConnection::invoke(Invocation& invocation) {
  MethodOutcome outcome;
  // Invocations carrying a non-empty streamIds array are refused without calling the hub.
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

// Callable from any thread; the record is shared, so one published event can be queued to many
// connections without copying its text.
void HubConnection::deliver(std::shared_ptr<const std::string> record) {
  enqueue(std::move(record));
}

// May run on any thread, so all queue state is touched under queue_mutex_ and the write is started
// on the strand.
void HubConnection::enqueue(std::shared_ptr<const std::string> record) {
  bool start_writing = false;
  bool overflow = false;
  {
    std::lock_guard lock(queue_mutex_);
    // After an overflow, a close or end_access, records are dropped without notice.
    if (!accepting_) return;
    const auto& options = context_->options;
    // With max_queued_messages at 1024, a record arriving while 1024 wait trips the bound; so does
    // a 100-byte record when 50 bytes short of max_queued_bytes are queued. The queue is emptied
    // and the connection dropped instead of waited for.
    if (queue_.size() >= options.max_queued_messages ||
        queued_bytes_ + record->size() > options.max_queued_bytes) {
      accepting_ = false;
      overflow = true;
      queue_.clear();
      queued_bytes_ = 0;
    } else {
      queued_bytes_ += record->size();
      queue_.push_back(std::move(record));
      // Only the caller that finds no write running starts one; writing_ stays true until
      // write_next finds the queue empty.
      if (!writing_) writing_ = start_writing = true;
    }
  }
  if (overflow) {
    // abort touches strand-only state, so it is posted to the strand rather than run on the
    // calling thread.
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      self->abort("its send queue overflowed (the client is not reading)");
    });
    return;
  }
  // A queued record counts as sent for the keep-alive, so a busy connection is not pinged.
  note_sent();
  if (start_writing) {
    // dispatch runs write_next inline when already on the strand, and otherwise queues it there.
    net::dispatch(ws_.get_executor(), [self = shared_from_this()] { self->write_next(); });
  }
}

void HubConnection::write_next() {
  // Records that queued up while the last write was out go together as one
  // WebSocket message (the protocol's separator keeps them apart), so a busy
  // connection costs one write per batch rather than one per record.
  std::vector<std::shared_ptr<const std::string>> batch;
  bool close_now = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty()) {
      writing_ = false;
      close_now = close_when_drained_;
    } else {
      std::size_t bytes = 0;
      for (const auto& record : queue_) {
        // With 20, 30, 10 and 20 KiB records queued, the batch takes the first three (60 KiB) and
        // leaves the last; a single record over 64 KiB still goes alone, because the first record
        // is always taken.
        if (!batch.empty() && bytes + record->size() > kMaxBatchBytes) break;
        bytes += record->size();
        // Records stay queued while they are written; on_write pops them afterwards, and
        // in_flight_ tells close_after which of them are already going out.
        batch.push_back(record);
      }
      in_flight_ = batch.size();
    }
  }
  // After finish the socket is closed, so no write is started.
  if (finished_) return;
  if (batch.empty()) {
    // An empty queue with close_when_drained_ set means the final records from close_after are
    // out, and only now is the WebSocket close sent.
    if (close_now) close_websocket();
    return;
  }
  std::vector<net::const_buffer> buffers;
  buffers.reserve(batch.size());
  // The buffers point into the batch's strings; the completion lambda owns the batch, keeping them
  // alive until the write ends even if finish clears the queue.
  for (const auto& record : batch) buffers.push_back(net::buffer(*record));
  ws_.async_write(buffers,
                  [self = shared_from_this(), batch = std::move(batch)](
                      beast::error_code ec, std::size_t) { self->on_write(ec, batch.size()); });
}

void HubConnection::on_write(beast::error_code ec, std::size_t records) {
  {
    std::lock_guard lock(queue_mutex_);
    // `finish` may have emptied the queue meanwhile.
    for (std::size_t i = 0; i < records && i < in_flight_ && !queue_.empty(); ++i) {
      // Pops only up to the number written and the number in flight, and never beyond the queue's
      // size.
      queued_bytes_ -= queue_.front()->size();
      queue_.pop_front();
    }
    // Reset so close_after treats nothing as in flight until write_next sets it again.
    in_flight_ = 0;
    // A failed write stops all further queuing; finish then reports the failure.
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
  // Callable from any thread; the close itself runs on the strand.
  net::post(ws_.get_executor(),
            [self = shared_from_this(), reason = std::move(reason), allow_reconnect]() mutable {
              self->close_with_error(std::move(reason), allow_reconnect);
            });
}

void HubConnection::end_access(SessionStanding why) {
  {
    // From here on nothing more is queued: whatever is published after the
    // session ended must not reach this client.
    std::lock_guard lock(queue_mutex_);
    accepting_ = false;
  }
  // Posted because end_sessions calls this from whichever thread ran the session check.
  net::post(ws_.get_executor(),
            [self = shared_from_this(), why] { self->close_for_standing(why); });
}

void HubConnection::close_for_standing(SessionStanding why) {
  // live is a no-op, so a lookup result can be passed straight through.
  if (why == SessionStanding::live) return;
  // The client signs out on PlatformAccessRevoked; the close message that
  // follows keeps it from reconnecting.
  close_with_error(why == SessionStanding::banned ? kAccountBanned : kSessionEnded, false,
                   invocation_record("PlatformAccessRevoked", nlohmann::json::array()));
}

void HubConnection::close_with_error(std::string error, bool allow_reconnect,
                                     std::optional<std::string> notice) {
  // Only the first close counts; later reasons are ignored.
  if (closing_ || finished_) return;
  close_reason_ = error;
  // Before the hub handshake no close record is queued; only the WebSocket close follows.
  if (!handshake_done_) return close_after({});
  std::vector<std::string> last;
  // The notice goes ahead of the close record, so the client reads it first.
  if (notice) last.push_back(std::move(*notice));
  last.push_back(close_record(error, allow_reconnect));
  close_after(std::move(last));
}

void HubConnection::close_after(std::vector<std::string> last) {
  if (closing_ || finished_) return;
  closing_ = true;
  if (close_reason_.empty()) close_reason_ = "closed by the hub";
  bool start_writing = false;
  {
    std::lock_guard lock(queue_mutex_);
    accepting_ = false;
    // What has not started to go out is dropped: the client is leaving.
    const auto keep = writing_ ? std::min(in_flight_, queue_.size()) : 0;
    // Records already being written stay, since on_write pops from the front by count: with 5
    // queued and 2 in flight, 3 are dropped and the final records follow the 2.
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(keep), queue_.end());
    queued_bytes_ = 0;
    // queued_bytes_ is recomputed from what remains plus the final records.
    for (const auto& record : queue_) queued_bytes_ += record->size();
    for (auto& record : last) {
      queued_bytes_ += record.size();
      queue_.push_back(std::make_shared<const std::string>(std::move(record)));
    }
    close_when_drained_ = true;
    if (!writing_) writing_ = start_writing = true;
  }
  // From here the timer waits only for close_deadline_; if the drain and the close handshake are
  // not done by then, the socket is aborted.
  close_deadline_ = Clock::now() + context_->options.close_timeout;
  arm_timer();
  if (start_writing) write_next();
}

void HubConnection::close_websocket() {
  if (ws_closing_ || finished_) return;
  ws_closing_ = true;
  // The handler finishes whatever the outcome, using the reason recorded when the close began.
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
    self->finish(self->close_reason_);
  });
}

// Cuts the connection without a close handshake; used for a send-queue overflow and for timeouts.
void HubConnection::abort(const std::string& reason) {
  if (finished_) return;
  closing_ = true;
  close_reason_ = reason;
  finish(reason);
  beast::error_code ignored;
  // finish leaves the socket alone once ws_closing_ is set, so abort closes it itself to cut off a
  // close handshake that hangs.
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

void HubConnection::finish(const std::string& reason) {
  // Runs at most once per connection; the close paths all converge here.
  if (finished_) return;
  finished_ = true;
  closing_ = true;
  // The pending wait's handler then runs with an error and returns.
  timer_.cancel();
  {
    std::lock_guard lock(queue_mutex_);
    accepting_ = false;
    queue_.clear();
    queued_bytes_ = 0;
    in_flight_ = 0;
  }
  if (attached_) {
    attached_ = false;
    context_->bus->detach(caller_.connection_id);
    context_->presence->connection_closed(caller_.user_id);
  }
  if (watched_) {
    watched_ = false;
    context_->sessions->remove(caller_.connection_id);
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
  // During a close, only the close deadline counts.
  if (closing_) {
    next = close_deadline_;
  } else if (!handshake_done_) {
    next = started_ + options.handshake_timeout;
  } else {
    const Clock::time_point last_sent{Clock::duration(last_sent_.load())};
    // Nearest of four deadlines: with 15 s keep-alive and 30 s client timeout, last sent 10 s ago
    // and last heard 20 s ago, the timer fires in 5 s. Without a directory, next_check is the
    // maximum time point.
    next =
        std::min({last_sent + options.keep_alive_interval, last_received_ + options.client_timeout,
                  access_deadline_, context_->sessions->next_check()});
  }
  // Setting a new expiry cancels any pending wait, whose handler then returns on the error.
  timer_.expires_at(next);
  timer_.async_wait(beast::bind_front_handler(&HubConnection::on_timer, shared_from_this()));
}

void HubConnection::on_timer(beast::error_code ec) {
  if (ec || finished_) return;  // re-armed or cancelled
  const auto now = Clock::now();
  const auto& options = context_->options;
  if (closing_) {
    // Past the close deadline the socket is cut; an early wake-up just re-arms.
    if (now >= close_deadline_) return abort(close_reason_ + " (the close timed out)");
    return arm_timer();
  }
  if (!handshake_done_) {
    if (now >= started_ + options.handshake_timeout) {
      return abort("no hub handshake in time");
    }
    return arm_timer();
  }
  // Token expiry closes with leave to reconnect, so the client can come back with a new token.
  if (access_expired(now)) return close_with_error(kTokenExpired, true);
  // Whichever connection finds the check due does it for all.
  context_->sessions->check_if_due(now);
  // Checked on the timer, not per read, so the close happens even when the client sends nothing at
  // all.
  if (now - last_received_ >= options.client_timeout) {
    return close_with_error("Server timeout elapsed without receiving a message from the client.",
                            true);
  }
  const Clock::time_point last_sent{Clock::duration(last_sent_.load())};
  // Pings only when nothing has gone out for a full interval.
  if (now - last_sent >= options.keep_alive_interval) send(ping_record());
  arm_timer();
}

// ---------------------------------------------------------------- session watch

namespace {
// Sessions asked about in one go.
constexpr std::size_t kCheckBatch = 256;
}  // namespace

// The interval is at least 1 ms; the first check comes one interval after construction.
SessionWatch::SessionWatch(std::shared_ptr<const SessionDirectory> directory,
                           std::chrono::milliseconds check_interval)
    : directory_(std::move(directory)),
      interval_(std::max(check_interval, std::chrono::milliseconds(1))),
      next_check_((Clock::now() + interval_).time_since_epoch().count()) {}

void SessionWatch::add(const std::string& connection_id, const std::string& session_id,
                       std::weak_ptr<HubConnection> connection) {
  std::lock_guard lock(mutex_);
  // Two maps, connection to session and weak connection, and session to connection ids, so that
  // one session's end reaches all of its connections.
  connections_[connection_id] = Entry{session_id, std::move(connection)};
  sessions_[session_id].insert(connection_id);
}

// Unknown ids are ignored; an emptied session set is erased, so check_all no longer asks about it.
void SessionWatch::remove(std::string_view connection_id) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(connection_id);
  if (it == connections_.end()) return;
  const auto session = sessions_.find(it->second.session_id);
  if (session != sessions_.end()) {
    if (const auto c = session->second.find(connection_id); c != session->second.end()) {
      session->second.erase(c);
    }
    if (session->second.empty()) sessions_.erase(session);
  }
  connections_.erase(it);
}

// Returns how many live connections were told to end; unknown sessions and expired weak pointers
// add nothing.
std::size_t SessionWatch::end_sessions(std::span<const std::string> session_ids,
                                       SessionStanding why) {
  std::vector<std::shared_ptr<HubConnection>> ending;
  {
    std::lock_guard lock(mutex_);
    for (const auto& session_id : session_ids) {
      const auto session = sessions_.find(session_id);
      if (session == sessions_.end()) continue;
      for (const auto& connection_id : session->second) {
        const auto it = connections_.find(connection_id);
        if (it == connections_.end()) continue;
        if (auto connection = it->second.connection.lock()) ending.push_back(std::move(connection));
      }
    }
  }
  // Outside the lock: a connection that finishes at once removes itself.
  for (const auto& connection : ending) connection->end_access(why);
  return ending.size();
}

SessionStanding SessionWatch::standing_of(const std::string& session_id) const {
  // Without a directory every session counts as live; an empty answer counts as ended.
  if (!directory_) return SessionStanding::live;
  const auto standings = directory_->standings(std::span<const std::string>(&session_id, 1));
  return standings.empty() ? SessionStanding::ended : standings.front();
}

SessionWatch::Clock::time_point SessionWatch::next_check() const {
  if (!directory_) return Clock::time_point::max();
  return Clock::time_point(Clock::duration(next_check_.load()));
}

void SessionWatch::check_if_due(Clock::time_point now) {
  if (!directory_) return;
  auto due = next_check_.load();
  // Cheap early return on the common path, before any atomic exchange.
  if (now.time_since_epoch().count() < due) return;
  // Only the caller that moves the next check on does this one.
  const auto next = (now + interval_).time_since_epoch().count();
  // If several connections find the same check due, exactly one wins the exchange; the rest see a
  // changed value and return.
  if (!next_check_.compare_exchange_strong(due, next)) return;
  try {
    check_all();
  } catch (const std::exception& error) {
    // The database may be busy; the next check tries again.
    log_line(std::string("hub: checking the sessions of open connections failed: ") + error.what());
  }
}

// Copies the session ids under the lock, then asks the directory without holding it, 256 at a
// time: 600 sessions go as batches of 256, 256 and 88.
void SessionWatch::check_all() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    ids.reserve(sessions_.size());
    for (const auto& [id, members] : sessions_) ids.push_back(id);
  }
  std::vector<std::string> ended;
  std::vector<std::string> banned;
  for (std::size_t at = 0; at < ids.size(); at += kCheckBatch) {
    const std::span<const std::string> batch(ids.data() + at,
                                             std::min(kCheckBatch, ids.size() - at));
    const auto standings = directory_->standings(batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // An answer shorter than the batch counts the missing sessions as ended.
      const auto standing = i < standings.size() ? standings[i] : SessionStanding::ended;
      if (standing == SessionStanding::ended) ended.push_back(batch[i]);
      if (standing == SessionStanding::banned) banned.push_back(batch[i]);
    }
  }
  // Ended and banned are handled in separate calls, so each connection is told which one applies.
  if (!ended.empty()) end_sessions(ended, SessionStanding::ended);
  if (!banned.empty()) end_sessions(banned, SessionStanding::banned);
}

std::size_t SessionWatch::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

}  // namespace murvane::service::hub
