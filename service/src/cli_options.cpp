/*
 * Turns the service's command line into a CliOptions value plus at most one error message, and
 * supplies the help text. parse_cli_options walks the arguments after the program name once. For
 * each option name it takes the value from an inline `=value` or from the next argument, checks
 * it, and stores it over the defaults declared with CliOptions. parse_listen_address is the
 * checker for --listen. cli_usage is fixed text that repeats the option names and defaults rather
 * than deriving them.
 */
#include "cli_options.hpp"

#include <charconv>
#include <vector>

#include "linkpreview/address_policy.hpp"

namespace murvane::service {

// Splits at the bracket for IPv6 or else at the last colon, then reads the port as a whole decimal
// number. `[::1]:8787` gives host `::1` and port 8787, and `localhost:0` gives port 0. `::1:80` is
// refused because its host still holds a colon, and `[::1]8787`, `:80`, `host:` and `host:99999`
// are refused too.
std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  std::string_view host;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // close + 1 >= size catches `[::1]` with nothing after the bracket, which keeps the index read
    // that follows in range.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
  } else {
    // rfind splits at the last colon; the check below then refuses any colon left in the host.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    // An unbracketed host with a colon would be an ambiguous IPv6 address.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (host.empty() || port_text.empty()) return std::nullopt;
  unsigned value = 0;
  // from_chars accepts no sign or leading spaces and reports overflow as an error, so `-1`, `+80`
  // and a huge number all fail. `080` parses as 80.
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
  // end must reach the last character so `80x` is refused, and the 65535 cap makes the uint16_t
  // cast lossless.
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || value > 65535) {
    return std::nullopt;
  }
  return ListenAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

// Parsing continues after a failure, so later options are still applied and unknown ones still
// warned about. Only the first failure is kept as the error.
CliParseResult parse_cli_options(int argc, const char* const* argv, std::ostream& warnings) {
  CliParseResult result;
  // argv[0] is skipped when present; with argc 0 the vector is empty.
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inline_value;
    // Only `--` options are split at `=`: `--listen=a:1` yields name `--listen` and inline value
    // `a:1`, while `-h=x` stays one unknown argument. A flag written as `--help=x` still matches,
    // and its value is ignored.
    if (arg.starts_with("--")) {
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        inline_value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    // An inline value wins, even an empty one from `--listen=`. Otherwise the next argument is
    // consumed, and i is advanced so the loop does not read it again as an option, even if it
    // begins with `--`.
    const auto take_value = [&]() -> std::optional<std::string_view> {
      if (inline_value) return inline_value;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    const auto fail = [&](std::string message) {
      if (!result.error) result.error = std::move(message);
    };

    if (arg == "--help" || arg == "-h") {
      result.options.help = true;
    } else if (arg == "--seed-demo") {
      result.options.seed_demo = true;
    } else if (arg == "--hub-open-groups") {
      result.options.hub_open_groups = true;
    } else if (arg == "--listen") {
      const auto value = take_value();
      if (!value) {
        fail("--listen needs a value HOST:PORT");
      } else if (auto parsed = parse_listen_address(*value)) {
        result.options.listen = *parsed;
      } else {
        fail("--listen value '" + std::string(*value) + "' is not HOST:PORT");
      }
    } else if (arg == "--data-dir" || arg == "--web-root" || arg == "--releases-dir") {
      const auto value = take_value();
      // An empty value is refused, so a default directory can't be replaced by an empty path.
      if (!value || value->empty()) {
        fail(std::string(arg) + " needs a directory");
      } else if (arg == "--data-dir") {
        result.options.data_dir = std::filesystem::path(*value);
      } else if (arg == "--releases-dir") {
        result.options.releases_dir = std::filesystem::path(*value);
      } else {
        result.options.web_root = std::filesystem::path(*value);
      }
    } else if (arg == "--access-token-ttl" || arg == "--auth-rate-limit" ||
               arg == "--user-rate-limit") {
      const auto value = take_value();
      unsigned number = 0;
      // A missing value becomes an error result, so the one condition below covers both cases.
      const auto parsed =
          value ? std::from_chars(value->data(), value->data() + value->size(), number)
                : std::from_chars_result{nullptr, std::errc::invalid_argument};
      // The TTL must be 1-86400 seconds. The two rate limits take any unsigned value, 0 included.
      if (!value || parsed.ec != std::errc{} || parsed.ptr != value->data() + value->size() ||
          (arg == "--access-token-ttl" && (number < 1 || number > 86400))) {
        fail(std::string(arg) + " needs a whole number" +
             (arg == "--access-token-ttl" ? " of seconds (1-86400)" : " (0 turns it off)"));
      } else if (arg == "--access-token-ttl") {
        result.options.access_token_ttl = std::chrono::seconds(number);
      } else if (arg == "--auth-rate-limit") {
        result.options.auth_rate_limit = number;
      } else {
        result.options.user_rate_limit = number;
      }
    } else if (arg == "--public-url") {
      const auto value = take_value();
      // Only the scheme prefix is checked; the rest is stored as given.
      if (!value || !(value->starts_with("http://") || value->starts_with("https://"))) {
        fail("--public-url needs an http:// or https:// origin");
      } else {
        result.options.public_url = std::string(*value);
      }
    } else if (arg == "--mint-handoff" || arg == "--demo-password") {
      const auto value = take_value();
      if (!value || value->empty()) {
        fail(std::string(arg) + (arg == "--mint-handoff" ? " needs a username" : " needs a value"));
      } else if (arg == "--mint-handoff") {
        result.options.mint_handoff = std::string(*value);
      } else {
        result.options.demo_password = std::string(*value);
      }
    } else if (arg == "--livekit-url" || arg == "--livekit-api-key" ||
               arg == "--livekit-api-secret") {
      const auto value = take_value();
      if (!value || value->empty()) {
        fail(std::string(arg) + " needs a value");
      } else {
        // Picks the destination by option name so one assignment serves all three options.
        auto& target = arg == "--livekit-url"       ? result.options.livekit_url
                       : arg == "--livekit-api-key" ? result.options.livekit_api_key
                                                    : result.options.livekit_api_secret;
        target = std::string(*value);
      }
    } else if (arg == "--allow-origin") {
      const auto value = take_value();
      // An origin is scheme://host[:port] with nothing after it.
      const auto scheme_end = value ? value->find("://") : std::string_view::npos;
      if (!value || scheme_end == std::string_view::npos || scheme_end == 0 ||
          value->size() == scheme_end + 3 ||
          value->find('/', scheme_end + 3) != std::string_view::npos) {
        fail("--allow-origin needs an origin such as http://localhost:5173");
      } else {
        result.options.allow_origins.emplace_back(*value);
      }
    } else if (arg == "--link-preview-allow") {
      const auto value = take_value();
      // The range is only validated here; the original text is what is stored.
      if (!value || !linkpreview::parse_address_range(*value)) {
        fail("--link-preview-allow needs an address range such as 127.0.0.1/32");
      } else {
        result.options.link_preview_allow.emplace_back(*value);
      }
    } else {
      // args[i] is the whole argument, including any `=value` part that was cut from arg.
      warnings << "murvane-service: ignoring unknown option '" << args[i] << "'\n";
    }
  }
  return result;
}

std::string cli_usage() {
  // The defaults shown here repeat the initialisers in CliOptions and are not read from them.
  return "Usage: murvane-service [options]\n"
         "  --listen HOST:PORT  address to listen on (default 127.0.0.1:8787; port 0 picks a free "
         "port)\n"
         "  --data-dir DIR      directory for the database and service state (default .data)\n"
         "  --web-root DIR      built web client served at / (default client/dist)\n"
         "  --releases-dir DIR  desktop releases served at /downloads/desktop/ (none by default)\n"
         "  --seed-demo         add the demo world to the database (idempotent)\n"
         "  --demo-password PW  password of the demo users created by --seed-demo\n"
         "                      (default murvane-demo)\n"
         "  --access-token-ttl SECONDS  lifetime of access tokens (default 900)\n"
         "  --public-url URL    origin of file addresses (default: the listening address)\n"
         "  --auth-rate-limit N sign-in requests a minute per address (default 30; 0: off)\n"
         "  --user-rate-limit N writes a minute per user (default 240; 0: off)\n"
         "  --mint-handoff USERNAME  print a one-time sign-in code for USERNAME and exit\n"
         "  --hub-open-groups   open every hub group to every signed-in user (local\n"
         "                      benchmarks; loopback addresses only)\n"
         "  --allow-origin ORIGIN  let pages of ORIGIN call the API (repeatable; the\n"
         "                      desktop app's origin is always allowed)\n"
         "  --link-preview-allow CIDR  let link previews fetch from this non-public range\n"
         "                      (repeatable; tests and development only)\n"
         "  --livekit-url URL   media server for voice (ws://, wss://, http:// or https://;\n"
         "                      or MURVANE_LIVEKIT_URL)\n"
         "  --livekit-api-key KEY, --livekit-api-secret SECRET  the media server's API key\n"
         "                      and secret (or MURVANE_LIVEKIT_API_KEY and\n"
         "                      MURVANE_LIVEKIT_API_SECRET; prefer the environment)\n"
         "  --help              show this help\n";
}

}  // namespace murvane::service
