/*
 * Runs the HTTP/1.x server on Boost.Beast. A Listener accepts connections, and each Session reads
 * one request at a time and picks a body limit from the router. It hands the request to a
 * WebSocket upgrade handler or to Router::dispatch, adds CORS and security headers, writes the
 * answer, and then reads the next request or closes. Config, router and upgrade handlers live in
 * one Shared object held through a shared_ptr to const by the server, the listener and every
 * session. A session keeps itself alive through shared_from_this in its pending handlers.
 */
#include "http/http_server.hpp"

#include <array>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdio>
#include <limits>
#include <optional>

#include "http/api_error.hpp"
#include "http/url.hpp"
#include "log.hpp"

namespace murvane::service::http {

using Clock = std::chrono::steady_clock;

// A second handler for the same path replaces the first.
void UpgradeRegistry::add(std::string path, UpgradeHandler handler) {
  handlers_[std::move(path)] = std::move(handler);
}

// The transparent comparator lets a string_view be looked up without building a string; the
// pointer stays valid while the registry is not modified.
const UpgradeHandler* UpgradeRegistry::find(std::string_view path) const {
  const auto it = handlers_.find(path);
  return it == handlers_.end() ? nullptr : &it->second;
}

// Two decimals: 0.4213 ms prints as "0.42ms", and snprintf truncates rather than writing past the
// 32-byte buffer.
void log_request(const RequestLogEntry& entry) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.2fms", entry.duration_ms);
  log_line(entry.method + " " + entry.path + " " + std::to_string(entry.status) + " " + duration);
}

// Read-only state shared by the listener and all sessions; sessions keep it alive as long as they
// run.
struct HttpServer::Shared {
  ServerConfig config;
  Router router;
  UpgradeRegistry upgrades;
};

namespace {

// Keeps log lines to one line of printable text whatever the client sent.
std::string printable(std::string_view text) { return printable_text(text); }

// One connection. Its completion handlers run one at a time on the strand the listener gave the
// socket, so members need no locking.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<const HttpServer::Shared> shared)
      : stream_(std::move(socket)), shared_(std::move(shared)) {}

  void start() { read_header(); }

 private:
  void read_header() {
    // A new parser is emplaced for every request because a Beast parser reads only one message.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_->config.header_limit));
    // The real limit is chosen per route once the header is known.
    // (boost::none would compare as smaller than any length.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(shared_->config.io_timeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Session::on_header, shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t) {
    // Timing starts once the header has arrived, so the logged duration leaves out the idle wait
    // before it.
    started_ = Clock::now();
    if (ec) return on_read_error(ec);
    const Request& request = parser_->get();
    if (request.version() != 10 && request.version() != 11) {
      return send_error(ApiError(bhttp::status::bad_request, codes::kBadRequest,
                                 "Only HTTP/1.0 and HTTP/1.1 are supported."));
    }
    // Example: if the route allows 1 MiB and Content-Length says 2 MiB, the request is refused
    // before any body byte is read. Bodies without Content-Length are stopped by body_limit while
    // reading instead, as on_body shows.
    const std::size_t limit = shared_->router.body_limit_for(request.method(), request.target());
    if (const auto length = parser_->content_length(); length && *length > limit) {
      return refuse_body(limit);
    }
    parser_->body_limit(limit);
    // A request without a body is already complete once its header is read.
    if (parser_->is_done()) return handle();
    bhttp::async_read(stream_, buffer_, *parser_,
                      beast::bind_front_handler(&Session::on_body, shared_from_this()));
  }

  void on_body(beast::error_code ec, std::size_t) {
    // The limit is looked up again because only the error code reaches here; it is the same one
    // set in on_header.
    if (ec == bhttp::error::body_limit) {
      return refuse_body(
          shared_->router.body_limit_for(parser_->get().method(), parser_->get().target()));
    }
    if (ec) return on_read_error(ec);
    handle();
  }

  void on_read_error(beast::error_code ec) {
    // The client went away or stayed silent: nothing to answer.
    if (ec == bhttp::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == bhttp::error::partial_message) {
      return close();
    }
    // Checked before the category test below because header_limit belongs to the same Beast HTTP
    // error category and would otherwise get the generic 400.
    if (ec == bhttp::error::header_limit) {
      return send_error(ApiError(bhttp::status::request_header_fields_too_large,
                                 codes::kHeaderTooLarge, "The request headers are too large."));
    }
    // Any other Beast HTTP parse error means malformed input and gets a 400; errors of other
    // categories just close the connection.
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category()) {
      return send_error(ApiError(bhttp::status::bad_request, codes::kBadRequest,
                                 "The request could not be read."));
    }
    close();
  }

  void refuse_body(std::size_t limit) {
    // The limit goes into the metadata, e.g. {"maxBytes": 1048576}.
    send_error(ApiError(bhttp::status::payload_too_large, codes::kPayloadTooLarge,
                        "The request body is too large.", {{"maxBytes", limit}}));
  }

  // Answers a request that could not be read completely and drops the
  // connection, since the rest of the stream cannot be trusted.
  void send_error(const ApiError& error) {
    // When no header was parsed, the log shows "-" for method and path.
    const bool have_header = parser_ && parser_->is_header_done();
    StringResponse response = error_response(error, 11);
    response.keep_alive(false);
    std::string method = have_header ? std::string(parser_->get().method_string()) : "-";
    std::string path =
        have_header ? std::string(split_target(parser_->get().target()).path) : std::string("-");
    write(std::move(response), std::move(method), std::move(path), /*keep_alive=*/false);
  }

  void handle() {
    // release moves the request out of the parser, which read_header replaces with a new one
    // before the next request.
    Request request = parser_->release();
    const auto path = split_target(request.target()).path;

    // An upgrade request goes to a handler only when its exact path is registered; otherwise it is
    // routed like any other request.
    if (beast::websocket::is_upgrade(request)) {
      if (const UpgradeHandler* upgrade = shared_->upgrades.find(path)) {
        finish_log(std::string(request.method_string()), std::string(path), 101);
        // The deadline is cleared before the socket is released and handed off, so the session's
        // timer cannot close a connection it no longer owns.
        stream_.expires_never();
        (*upgrade)(stream_.release_socket(), std::move(request), std::move(buffer_));
        return;
      }
    }

    const std::string origin = allowed_cors_origin(request, path);
    const bool keep_alive = request.keep_alive();
    // Only a preflight from an allowed origin, an OPTIONS carrying Access-Control-Request-Method,
    // is answered here; other OPTIONS requests go to the router.
    if (!origin.empty() && request.method() == bhttp::verb::options &&
        request.find(bhttp::field::access_control_request_method) != request.end()) {
      return write(cors_preflight(request, origin), std::string(request.method_string()),
                   std::string(path), keep_alive);
    }

    beast::error_code ignored;
    // A failed lookup of the peer address leaves a default endpoint instead of failing the
    // request.
    const auto remote = stream_.socket().remote_endpoint(ignored);
    Response response = shared_->router.dispatch(request, remote);
    if (!origin.empty()) {
      // The router returns a variant of string or file response, so headers are set through
      // std::visit on whichever one it holds.
      std::visit([&](auto& r) { allow_cors(r, origin); }, response);
    }
    std::visit([&](auto& r) { r.keep_alive(keep_alive); }, response);
    std::visit(
        [&](auto& r) {
          write(std::move(r), std::string(request.method_string()), std::string(path), keep_alive);
        },
        response);
  }

  // The request's Origin when it is one of the configured ones and the path
  // is part of the API; empty otherwise.
  std::string allowed_cors_origin(const Request& request, std::string_view path) const {
    const auto found = request.find(bhttp::field::origin);
    if (found == request.end()) return {};
    if (!path.starts_with("/api/") && !path.starts_with("/hubs/")) return {};
    const std::string_view origin = found->value();
    for (const auto& allowed : shared_->config.cors_origins) {
      if (allowed == origin) return allowed;
    }
    return {};
  }

  template <typename Message>
  static void allow_cors(Message& message, const std::string& origin) {
    // Vary: Origin keeps caches from reusing an answer made for one origin for another;
    // Retry-After is exposed so browser scripts can read it.
    message.set(bhttp::field::access_control_allow_origin, origin);
    message.set(bhttp::field::access_control_allow_credentials, "true");
    message.set(bhttp::field::access_control_expose_headers, "Retry-After");
    message.set(bhttp::field::vary, "Origin");
  }

  // Echoes the requested headers when the browser names any, otherwise allows Authorization and
  // Content-Type; browsers may cache the answer for 600 seconds.
  static StringResponse cors_preflight(const Request& request, const std::string& origin) {
    StringResponse response{bhttp::status::no_content, request.version()};
    allow_cors(response, origin);
    response.set(bhttp::field::access_control_allow_methods, "GET, POST, PUT, PATCH, DELETE");
    const auto headers = request.find(bhttp::field::access_control_request_headers);
    response.set(bhttp::field::access_control_allow_headers,
                 headers != request.end() ? std::string(headers->value())
                                          : std::string("Authorization, Content-Type"));
    response.set(bhttp::field::access_control_max_age, "600");
    response.prepare_payload();
    return response;
  }

  template <typename Message>
  void write(Message&& message, std::string method, std::string path, bool keep_alive) {
    using Stored = std::decay_t<Message>;
    // The message moves into a shared_ptr captured by the completion lambda, so it stays alive
    // until the asynchronous write ends.
    auto stored = std::make_shared<Stored>(std::move(message));
    // Set on every response, error and file answers included, telling browsers not to guess the
    // content type.
    stored->set("X-Content-Type-Options", "nosniff");
    // Logged when the answer is ready rather than when it is sent, so that a
    // stop right after the client has read it cannot lose the line.
    finish_log(method, path, stored->result_int());
    stream_.expires_after(shared_->config.io_timeout);
    bhttp::async_write(
        stream_, *stored,
        [self = shared_from_this(), stored, keep_alive](beast::error_code ec, std::size_t) {
          // A write error closes at once; otherwise kept-alive connections read the next request
          // and the rest drain and close.
          if (ec) return self->close();
          if (!keep_alive) return self->drain_and_close();
          self->read_header();
        });
  }

  void finish_log(const std::string& method, const std::string& path, unsigned status) {
    if (!shared_->config.logger) return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    shared_->config.logger({printable(method), printable(path), status, ms});
  }

  // Ends our side, then reads and drops what the client is still sending for
  // a short while, so that closing with unread data does not reset the
  // connection before the client has read our answer.
  void drain_and_close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // This two-second deadline is set once and covers all the reads in drain.
    stream_.expires_after(std::chrono::seconds(2));
    // The buffer is allocated only for connections that are drained and is shared with the pending
    // read.
    drain_buffer_ = std::make_shared<std::array<char, 16 * 1024>>();
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(*drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              // Stops on EOF, timeout or any other error, or once more than four
                              // times the default body limit has been read and dropped.
                              if (ec || self->drained_ > 4 * kDefaultBodyLimit)
                                return self->close();
                              self->drain();
                            });
  }

  void close() {
    beast::error_code ignored;
    // Errors are ignored because the peer may already be gone; closing the stream also cancels any
    // pending operation.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  // Holds bytes read past the current message; they are parsed as the next request or handed to an
  // upgrade handler.
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<const HttpServer::Shared> shared_;
  Clock::time_point started_ = Clock::now();
  std::shared_ptr<std::array<char, 16 * 1024>> drain_buffer_;
  // Bytes discarded so far by drain, compared against its cap.
  std::size_t drained_ = 0;
};

}  // namespace

// Accepts connections in a loop and starts a Session for each. The acceptor runs on its own
// strand, and each accepted socket gets a new strand of the same io_context.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& io, std::shared_ptr<const HttpServer::Shared> shared)
      : io_(io), acceptor_(net::make_strand(io)), shared_(std::move(shared)) {}

  tcp::endpoint open(const tcp::endpoint& endpoint) {
    acceptor_.open(endpoint.protocol());
    // reuse_address allows binding a port still held by recently closed connections.
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    return acceptor_.local_endpoint();
  }

  void accept() {
    acceptor_.async_accept(net::make_strand(io_),
                           beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
  }

  void close() {
    // Posted to the acceptor's strand so closing does not race with a running on_accept; the
    // pending accept then completes with operation_aborted.
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->acceptor_.close(ignored);
    });
  }

 private:
  void on_accept(beast::error_code ec, tcp::socket socket) {
    // The loop ends once the acceptor is closed; other accept errors are logged and accepting goes
    // on.
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      std::make_shared<Session>(std::move(socket), shared_)->start();
    } else {
      log_line("accept failed: " + ec.message());
    }
    accept();
  }

  net::io_context& io_;
  tcp::acceptor acceptor_;
  std::shared_ptr<const HttpServer::Shared> shared_;
};

// config, router and upgrades are moved into the Shared object and cannot be changed afterwards.
HttpServer::HttpServer(net::io_context& io, ServerConfig config, Router router,
                       UpgradeRegistry upgrades)
    : io_(io),
      shared_(std::make_shared<Shared>(
          Shared{std::move(config), std::move(router), std::move(upgrades)})) {}

HttpServer::~HttpServer() { close(); }

tcp::endpoint HttpServer::listen(const tcp::endpoint& endpoint) {
  // Each call creates a new Listener; only the latest one is kept in listener_ and stopped by
  // close.
  listener_ = std::make_shared<Listener>(io_, shared_);
  const tcp::endpoint bound = listener_->open(endpoint);
  listener_->accept();
  return bound;
}

void HttpServer::close() {
  // Does nothing before listen; the destructor calls this too, so destroying the server stops
  // accepting.
  if (listener_) listener_->close();
}

}  // namespace murvane::service::http
