/*
 * Authenticates a webhook post from the media server and reduces its JSON body to a
 * MediaWebhookEvent. The token is verified with the API secret and the API key as issuer. Its
 * sha256 claim is then matched against the body's digest, and only after that is the body parsed.
 * Each outcome sets exactly one of event or rejection.
 */
#include "voice/media_webhook.hpp"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "auth/access_token.hpp"
#include "voice/jwt_hs256.hpp"

namespace murvane::service::voice {

namespace {

// Empty for a non-object, a missing key or a non-string value, so an absent or odd room or
// participant leaves the event's strings empty.
std::string text_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

WebhookCheck check_media_webhook(const MediaServerSettings& media, std::string_view authorization,
                                 std::string_view body, std::int64_t now_seconds) {
  std::string_view token = authorization;
  // A header without the Bearer form is taken whole as the token.
  if (const auto bearer = auth::bearer_token(authorization)) token = *bearer;
  const auto claims = verify_hs256(token, media.api_secret, media.api_key, now_seconds);
  if (!claims) return {std::nullopt, WebhookRejection::Unauthorized};
  const auto sha = claims->find("sha256");
  if (sha == claims->end() || !sha->is_string()) {
    return {std::nullopt, WebhookRejection::Unauthorized};
  }
  const std::string claimed = sha->get<std::string>();
  const std::string actual = sha256_base64(body);
  // Sizes are compared first because CRYPTO_memcmp reads actual.size() bytes from both strings.
  if (claimed.size() != actual.size() ||
      CRYPTO_memcmp(claimed.data(), actual.data(), actual.size()) != 0) {
    return {std::nullopt, WebhookRejection::BodyMismatch};
  }
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("event") || !parsed["event"].is_string()) {
    return {std::nullopt, WebhookRejection::Malformed};
  }
  MediaWebhookEvent event;
  event.event = parsed["event"].get<std::string>();
  if (const auto room = parsed.find("room"); room != parsed.end()) {
    event.room = text_at(*room, "name");
  }
  if (const auto participant = parsed.find("participant"); participant != parsed.end()) {
    event.identity = text_at(*participant, "identity");
    event.metadata = text_at(*participant, "metadata");
  }
  return {std::move(event), std::nullopt};
}

}  // namespace murvane::service::voice
