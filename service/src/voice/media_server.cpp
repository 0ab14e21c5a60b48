/*
 * Resolves the media server's address, API key and secret from command-line values with an
 * environment fallback, and validates them. It answers either the settings or an error text for
 * the operator. Nothing set at all yields empty settings, meaning voice is off, not an error.
 */
#include "voice/media_server.hpp"

#include <cstdlib>

namespace murvane::service::voice {

std::variant<MediaServerSettings, std::string> resolve_media_server(const std::string& url,
                                                                    const std::string& api_key,
                                                                    const std::string& api_secret,
                                                                    const EnvLookup& env) {
  // A non-empty given value wins; otherwise the lookup is asked, and an empty lookup function or
  // an unset variable gives an empty string.
  const auto pick = [&](const std::string& given, std::string_view name) {
    if (!given.empty()) return given;
    return env ? env(name).value_or("") : std::string();
  };
  MediaServerSettings settings{pick(url, "MURVANE_LIVEKIT_URL"),
                               pick(api_key, "MURVANE_LIVEKIT_API_KEY"),
                               pick(api_secret, "MURVANE_LIVEKIT_API_SECRET")};
  if (settings.url.empty() && settings.api_key.empty() && settings.api_secret.empty()) {
    return MediaServerSettings{};
  }
  if (!settings.configured()) {
    return std::string(
        "voice needs all three of --livekit-url, --livekit-api-key and --livekit-api-secret "
        "(or MURVANE_LIVEKIT_URL, MURVANE_LIVEKIT_API_KEY, MURVANE_LIVEKIT_API_SECRET)");
  }
  const std::string_view u = settings.url;
  if (!(u.starts_with("ws://") || u.starts_with("wss://") || u.starts_with("http://") ||
        u.starts_with("https://"))) {
    return std::string("--livekit-url needs a ws://, wss://, http:// or https:// address");
  }
  // Length is counted in bytes, so a 31-byte secret is rejected.
  if (settings.api_secret.size() < kMinSecretBytes) {
    return "the LiveKit API secret needs at least " + std::to_string(kMinSecretBytes) +
           " characters";
  }
  return settings;
}

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // An empty variable is reported the same as a missing one.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace murvane::service::voice
