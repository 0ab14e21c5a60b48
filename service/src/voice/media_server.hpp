#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace murvane::service::voice {

// The LiveKit-compatible media server that carries voice, screen and camera
// media: the address clients connect to and the API key and secret that
// sign room tokens and the server's webhooks. There is no built-in secret;
// without all three, voice joins answer 503.
struct MediaServerSettings {
  std::string url;
  std::string api_key;
  std::string api_secret;

  bool configured() const { return !url.empty() && !api_key.empty() && !api_secret.empty(); }
};

// Shortest API secret accepted: it is an HMAC key.
inline constexpr std::size_t kMinSecretBytes = 32;

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The settings from the command-line values, each falling back to its
// environment variable (MURVANE_LIVEKIT_URL, MURVANE_LIVEKIT_API_KEY,
// MURVANE_LIVEKIT_API_SECRET). All three unset means voice is off (empty
// settings); a partial set, a URL that is not ws(s):// or http(s)://, or a
// secret shorter than kMinSecretBytes is an error text for the operator.
std::variant<MediaServerSettings, std::string> resolve_media_server(const std::string& url,
                                                                    const std::string& api_key,
                                                                    const std::string& api_secret,
                                                                    const EnvLookup& env);

// Reads the process environment.
std::optional<std::string> process_env(std::string_view name);

}  // namespace murvane::service::voice
