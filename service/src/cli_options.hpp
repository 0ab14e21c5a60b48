#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace murvane::service {

struct ListenAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;  // 0 lets the system pick a free port
};

struct CliOptions {
  ListenAddress listen;
  std::filesystem::path data_dir = ".data";
  std::filesystem::path web_root = "client/dist";
  bool seed_demo = false;
  bool help = false;
};

struct CliParseResult {
  CliOptions options;
  // Set when the command line cannot be used (a missing or malformed value);
  // the service then exits non-zero.
  std::optional<std::string> error;
};

// Parses `HOST:PORT`, with IPv6 hosts in brackets (`[::1]:8787`).
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// Accepts `--name value` and `--name=value`. Unknown options are reported on
// `warnings` and otherwise ignored.
CliParseResult parse_cli_options(int argc, const char* const* argv, std::ostream& warnings);

std::string cli_usage();

}  // namespace murvane::service
