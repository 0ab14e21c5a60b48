/*
 * Mints the room token a client presents to the media server: the video grant follows the user's
 * rights through publish_sources, and the claims are signed with the API secret under the API key
 * as issuer.
 */
#include "voice/room_token.hpp"

#include <nlohmann/json.hpp>

#include "voice/jwt_hs256.hpp"

namespace murvane::service::voice {

std::string mint_room_token(const MediaServerSettings& media, const RoomTokenRequest& request) {
  const auto sources = publish_sources(request.rights);
  nlohmann::json video = {{"room", request.room},
                          {"roomJoin", true},
                          {"canSubscribe", true},
                          {"canPublish", !sources.empty()},
                          {"canPublishData", true}};
  // Left out when empty, since canPublish is already false and an empty list would allow any
  // source.
  if (!sources.empty()) video["canPublishSources"] = sources;
  const nlohmann::json payload = {{"iss", media.api_key},
                                  {"sub", request.identity},
                                  {"name", request.name},
                                  {"metadata", request.metadata},
                                  {"nbf", request.now_seconds},
                                  {"exp", request.now_seconds + request.lifetime.count()},
                                  {"video", video}};
  return sign_hs256(media.api_secret, payload);
}

}  // namespace murvane::service::voice
