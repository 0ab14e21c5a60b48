#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/router.hpp"
#include "http/types.hpp"

namespace murvane::service::http {

// Takes over a connection whose request asked to upgrade to WebSocket on a
// registered path. The handler owns the socket from then on and must answer
// the handshake itself (e.g. websocket::stream::async_accept(request));
// `buffer` holds any bytes the client sent after the request.
using UpgradeHandler =
    std::function<void(tcp::socket socket, Request request, beast::flat_buffer buffer)>;

// Exact request paths (without the query) that accept a WebSocket upgrade.
// Upgrade requests on other paths are routed like any other request.
class UpgradeRegistry {
 public:
  void add(std::string path, UpgradeHandler handler);
  const UpgradeHandler* find(std::string_view path) const;

 private:
  std::map<std::string, UpgradeHandler, std::less<>> handlers_;
};

struct RequestLogEntry {
  std::string method;
  std::string path;  // never the query string: it may carry access tokens
  unsigned status = 0;
  double duration_ms = 0;
};
using RequestLogger = std::function<void(const RequestLogEntry&)>;

// Writes "GET /api/health 200 0.42ms" to the service log.
void log_request(const RequestLogEntry& entry);

struct ServerConfig {
  // Time allowed to receive one request (also the idle limit of a kept-alive
  // connection) and to send one response.
  std::chrono::seconds io_timeout{30};
  std::size_t header_limit = 16 * 1024;
  RequestLogger logger = log_request;
  // Origins other than the service's own that may call /api and /hubs from a
  // browser (the desktop app's page is one); they get CORS answers with
  // credentials. Exact matches only.
  std::vector<std::string> cors_origins;
};

// Accepts HTTP/1.1 connections on an io_context and hands each request to the
// router. Any number of threads may run the io_context; every connection runs
// on its own strand.
class HttpServer {
 public:
  HttpServer(net::io_context& io, ServerConfig config, Router router,
             UpgradeRegistry upgrades = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts accepting; returns the bound address (with the real
  // port when 0 was asked for). Throws boost::system::system_error.
  tcp::endpoint listen(const tcp::endpoint& endpoint);

  // Stops accepting new connections. Connections already open finish on
  // their own or end when the io_context stops.
  void close();

  struct Shared;

 private:
  net::io_context& io_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<class Listener> listener_;
};

}  // namespace murvane::service::http
