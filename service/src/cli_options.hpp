#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace murvane::service {

struct ListenAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8787;  // 0 lets the system pick a free port
};

struct CliOptions {
  ListenAddress listen;
  std::filesystem::path data_dir = ".data";
  std::filesystem::path web_root = "client/dist";
  // --releases-dir: the desktop releases (manifest and archives); empty: none.
  std::filesystem::path releases_dir;
  bool seed_demo = false;
  bool help = false;
  // Lifetime of access tokens (--access-token-ttl SECONDS).
  std::chrono::seconds access_token_ttl{900};
  // Origin of the file store's addresses (--public-url); empty: the
  // listening address.
  std::string public_url;
  // Requests a minute: auth endpoints per address, other writes per user.
  double auth_rate_limit = 30;
  double user_rate_limit = 240;
  // --mint-handoff USERNAME: print one handoff code and exit.
  std::optional<std::string> mint_handoff;
  // Password of the demo users, used only with --seed-demo.
  std::string demo_password = "murvane-demo";
  // --hub-open-groups: every hub group open to every signed-in user, for
  // local benchmarks; refused unless listening on a loopback address.
  bool hub_open_groups = false;
  // --link-preview-allow CIDR (repeatable): ranges the link preview fetcher
  // may reach although they are not public. Tests and development only.
  std::vector<std::string> link_preview_allow;
  // --allow-origin ORIGIN (repeatable): pages of another origin that may call
  // the API from a browser. The desktop app's own origin is always allowed.
  std::vector<std::string> allow_origins{"murvane-app://localhost"};
  // The LiveKit-compatible media server for voice (--livekit-url,
  // --livekit-api-key, --livekit-api-secret); each falls back to its
  // MURVANE_LIVEKIT_* environment variable. No built-in secret.
  std::string livekit_url;
  std::string livekit_api_key;
  std::string livekit_api_secret;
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
