#include "cli_options.hpp"

#include <charconv>
#include <vector>

namespace murvane::service {

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  std::string_view host;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    // An unbracketed host with a colon would be an ambiguous IPv6 address.
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (host.empty() || port_text.empty()) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || value > 65535) {
    return std::nullopt;
  }
  return ListenAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

CliParseResult parse_cli_options(int argc, const char* const* argv, std::ostream& warnings) {
  CliParseResult result;
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inline_value;
    if (arg.starts_with("--")) {
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        inline_value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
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
    } else if (arg == "--listen") {
      const auto value = take_value();
      if (!value) {
        fail("--listen needs a value HOST:PORT");
      } else if (auto parsed = parse_listen_address(*value)) {
        result.options.listen = *parsed;
      } else {
        fail("--listen value '" + std::string(*value) + "' is not HOST:PORT");
      }
    } else if (arg == "--data-dir" || arg == "--web-root") {
      const auto value = take_value();
      if (!value || value->empty()) {
        fail(std::string(arg) + " needs a directory");
      } else if (arg == "--data-dir") {
        result.options.data_dir = std::filesystem::path(*value);
      } else {
        result.options.web_root = std::filesystem::path(*value);
      }
    } else {
      warnings << "murvane-service: ignoring unknown option '" << args[i] << "'\n";
    }
  }
  return result;
}

std::string cli_usage() {
  return "Usage: murvane-service [options]\n"
         "  --listen HOST:PORT  address to listen on (default 127.0.0.1:8787; port 0 picks a free "
         "port)\n"
         "  --data-dir DIR      directory for the database and service state (default .data)\n"
         "  --web-root DIR      built web client served at / (default client/dist)\n"
         "  --seed-demo         add the demo world to the database (idempotent)\n"
         "  --help              show this help\n";
}

}  // namespace murvane::service
