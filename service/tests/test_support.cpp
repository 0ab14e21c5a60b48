/*
 * Helpers for the service tests: a temporary directory that removes itself, a file writer, a
 * blocking HTTP client over loopback, and a harness that runs an HttpServer on a free port.
 * request builds a raw HTTP/1.1 message and passes it to send_raw. send_raw opens a fresh socket
 * for each call, writes the bytes and parses exactly one response with Beast. RunningServer owns
 * the io_context the server listens on and the two threads that run it. Its destructor closes the
 * server before it stops the context and joins the threads.
 */
#include "test_support.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <fstream>
#include <random>

namespace murvane::service::testing {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

// Tries up to 100 random names. create_directory returns false when the name already exists, so a
// collision moves on to the next attempt rather than adopting a directory it did not create.
TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("murvane-service-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  // Reached only after all 100 names were taken, because other filesystem errors throw from
  // create_directory first.
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing, for example when the directory is
  // already gone.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void write_file(const fs::path& file, std::string_view content) {
  // Missing parent directories are created so a test can write a nested path in one call. Binary
  // mode writes the bytes without newline translation.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<RawResponse> send_raw(std::uint16_t port, std::string_view raw) {
  // Uses its own io_context and socket, so the call blocks the test thread and never runs on the
  // server's context.
  net::io_context io;
  tcp::socket socket(io);
  socket.connect({net::ip::make_address("127.0.0.1"), port});
  net::write(socket, net::buffer(raw.data(), raw.size()));

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Raises Beast's default body limit to 64 MiB so large test bodies parse instead of failing.
  parser.body_limit(64 * 1024 * 1024);
  // A response to HEAD carries Content-Length without a body.
  if (raw.starts_with("HEAD ")) parser.skip(true);
  beast::error_code ec;
  bhttp::read(socket, buffer, parser, ec);
  // Any read error gives nullopt, including the server closing before a complete response.
  if (ec) return std::nullopt;
  auto message = parser.release();
  RawResponse response;
  response.status = message.result_int();
  // The fields are copied out of the parsed message so they stay valid once the message is gone.
  for (const auto& field : message) response.headers.insert(field.name_string(), field.value());
  response.body = std::move(message.body());
  return response;
}

std::optional<RawResponse> request(std::uint16_t port, std::string_view method,
                                   std::string_view target, std::string_view body,
                                   std::string_view extra_headers) {
  // Connection: close is sent because each call uses a new connection for exactly one exchange.
  std::string raw = std::string(method) + " " + std::string(target) +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  // extra_headers is appended verbatim, so each header in it must already end with CRLF.
  raw += extra_headers;
  // A length is sent for any non-empty body, and also for POST and PUT with an empty body, which
  // gives "Content-Length: 0". An empty GET sends none.
  if (!body.empty() || method == "POST" || method == "PUT") {
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  raw += "\r\n";
  raw += body;
  return send_raw(port, raw);
}

RunningServer::RunningServer(http::Router router, http::ServerConfig config,
                             http::UpgradeRegistry upgrades) {
  server_ = std::make_unique<http::HttpServer>(io_, std::move(config), std::move(router),
                                               std::move(upgrades));
  // Port 0 lets the operating system choose a free port. The real port is read from the endpoint
  // that listen returns.
  port_ = server_->listen({net::ip::make_address("127.0.0.1"), 0}).port();
  // The threads start only after listen, so the port is known and the acceptor exists before run
  // begins.
  for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

RunningServer::~RunningServer() {
  // The server is closed first so it takes no new work. Stopping io_ then makes run return, so the
  // joins can finish. The server is destroyed last, when no thread can still touch it.
  server_->close();
  io_.stop();
  for (auto& thread : threads_) thread.join();
  server_.reset();
}

}  // namespace murvane::service::testing
