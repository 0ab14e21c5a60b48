#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/http_server.hpp"

namespace murvane::service::testing {

// A fresh directory under the system temp dir, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, std::string_view content);

struct RawResponse {
  unsigned status = 0;
  boost::beast::http::fields headers;
  std::string body;
  std::string header(boost::beast::http::field name) const { return std::string(headers[name]); }
};

// Sends `raw` bytes as they are and reads one response; nothing when the
// server closed the connection without answering.
std::optional<RawResponse> send_raw(std::uint16_t port, std::string_view raw);

// GET (or another method) of `target` with Connection: close.
std::optional<RawResponse> request(std::uint16_t port, std::string_view method,
                                   std::string_view target, std::string_view body = {},
                                   std::string_view extra_headers = {});

// An HttpServer on 127.0.0.1 with a free port, run by two threads.
class RunningServer {
 public:
  explicit RunningServer(http::Router router, http::ServerConfig config = {},
                         http::UpgradeRegistry upgrades = {});
  ~RunningServer();
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context io_;
  std::unique_ptr<http::HttpServer> server_;
  std::vector<std::thread> threads_;
  std::uint16_t port_ = 0;
};

}  // namespace murvane::service::testing
