/*
 * Tests the voice credentials end to end. Channel standing maps to allowed publish sources. Minted
 * room tokens are decoded and their signatures are recomputed independently. HS256 verification
 * enforces the time window, issuer and algorithm. Webhooks are authenticated by a signed token
 * bound to a body digest, and media-server settings are resolved from flags and the environment.
 * decode_checked uses OpenSSL directly, so one shared error in signing and verifying cannot hide
 * itself.
 */
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <map>
#include <nlohmann/json.hpp>

#include "auth/access_token.hpp"
#include "cli_options.hpp"
#include "voice/jwt_hs256.hpp"
#include "voice/media_server.hpp"
#include "voice/media_webhook.hpp"
#include "voice/room_token.hpp"
#include "voice/voice_grant.hpp"

namespace murvane::service::voice {
namespace {

using servers::bit;
using servers::Flag;
using servers::PermissionSet;
using json = nlohmann::json;

// The secret is long enough to pass resolve_media_server, unlike "short" in the bad cases below.
const MediaServerSettings kMedia{"ws://127.0.0.1:7880", "devkey",
                                 "a-media-server-secret-of-thirty-two-plus"};
// A fixed clock in seconds keeps every nbf and exp comparison deterministic.
constexpr std::int64_t kNow = 1'800'000'000;

// Checks the signature with OpenSSL directly, not with the code under test,
// and answers the payload.
json decode_checked(const std::string& token, const std::string& secret) {
  const auto first = token.find('.');
  const auto second = token.rfind('.');
  // If the first and last dots coincide, the token has at most one dot and is not
  // header.payload.signature.
  EXPECT_NE(first, second);
  // The signing input is everything before the last dot: the encoded header, a dot and the encoded
  // payload.
  const std::string input = token.substr(0, second);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &size);
  EXPECT_EQ(auth::base64url(std::string(reinterpret_cast<char*>(mac), size)),
            token.substr(second + 1));
  const auto header = json::parse(*auth::base64url_decode(token.substr(0, first)));
  EXPECT_EQ(header["alg"], "HS256");
  // The payload lies between the two dots. For "h.p.s", first is 1 and second is 3, so substr(2,
  // 1) gives "p".
  return json::parse(*auth::base64url_decode(token.substr(first + 1, second - first - 1)));
}

TEST(VoiceGrant, ChannelRightsDecideTheSources) {
  constexpr PermissionSet kConnect = bit(Flag::Connect);
  constexpr PermissionSet kSpeak = bit(Flag::Speak);
  constexpr PermissionSet kStream = bit(Flag::Stream);
  struct Case {
    const char* name;
    ChannelStanding standing;
    std::vector<std::string> sources;
  };
  // Per the case names, the second standing flag is a server mute and the third is a timeout.
  // Either one removes the microphone. Stream rights always give camera and both screen-share
  // sources, whatever the mute.
  const Case cases[] = {
      {"connect only listens", {kConnect, false, false}, {}},
      {"speak gives the microphone", {kConnect | kSpeak, false, false}, {"microphone"}},
      {"stream gives screen and camera",
       {kConnect | kStream, false, false},
       {"camera", "screen_share", "screen_share_audio"}},
      {"speak and stream",
       {kConnect | kSpeak | kStream, false, false},
       {"microphone", "camera", "screen_share", "screen_share_audio"}},
      {"server mute takes the microphone", {kConnect | kSpeak, true, false}, {}},
      {"server mute leaves the stream",
       {kConnect | kSpeak | kStream, true, false},
       {"camera", "screen_share", "screen_share_audio"}},
      {"a timeout takes the microphone", {kConnect | kSpeak, false, true}, {}},
      {"everything but muted",
       {servers::kAllPermissions, true, false},
       {"camera", "screen_share", "screen_share_audio"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(publish_sources(channel_voice_rights(c.standing)), c.sources) << c.name;
  }
  // Conversation calls allow only the microphone.
  EXPECT_EQ(publish_sources(conversation_voice_rights()), std::vector<std::string>{"microphone"});
}

TEST(VoiceRoomToken, CarriesTheClaimsTheMediaServerReads) {
  const auto token = mint_room_token(
      kMedia, {.room = "channel:c1",
               .identity = "user-1",
               .name = "Ada",
               .metadata = "join-1",
               .rights = channel_voice_rights({bit(Flag::Speak) | bit(Flag::Stream), false, false}),
               .now_seconds = kNow});
  const auto claims = decode_checked(token, kMedia.api_secret);
  EXPECT_EQ(claims["iss"], "devkey");
  EXPECT_EQ(claims["sub"], "user-1");
  EXPECT_EQ(claims["name"], "Ada");
  EXPECT_EQ(claims["metadata"], "join-1");
  EXPECT_EQ(claims["nbf"], kNow);
  EXPECT_EQ(claims["exp"], kNow + kRoomTokenLifetime.count());
  const auto& video = claims["video"];
  EXPECT_EQ(video["room"], "channel:c1");
  EXPECT_EQ(video["roomJoin"], true);
  EXPECT_EQ(video["canSubscribe"], true);
  EXPECT_EQ(video["canPublish"], true);
  EXPECT_EQ(video["canPublishSources"],
            (json{"microphone", "camera", "screen_share", "screen_share_audio"}));
  // The code's own check agrees, and refuses another secret.
  EXPECT_TRUE(verify_hs256(token, kMedia.api_secret, kMedia.api_key, kNow));
  EXPECT_FALSE(
      verify_hs256(token, "another-secret-of-thirty-two-characters", kMedia.api_key, kNow));
}

TEST(VoiceRoomToken, NoSourceMeansNoPublishingAtAll) {
  // An empty source list would let the holder publish anything.
  const auto token = mint_room_token(kMedia, {.room = "channel:c1",
                                              .identity = "u",
                                              .name = "u",
                                              .metadata = "",
                                              .rights = {},
                                              .now_seconds = kNow});
  // With no rights, canPublish is false and canPublishSources is omitted entirely, while
  // subscribing stays allowed.
  const auto video = decode_checked(token, kMedia.api_secret)["video"];
  EXPECT_EQ(video["canPublish"], false);
  EXPECT_FALSE(video.contains("canPublishSources"));
  EXPECT_EQ(video["canSubscribe"], true);
}

TEST(VoiceJwt, RefusesTokensThatAreNotValidNow) {
  const json base = {{"iss", "devkey"}, {"nbf", kNow - 5}, {"exp", kNow + 60}};
  // merge_patch drops any key patched with null, which is how the "no expiry" case removes exp.
  const auto with = [&](json patch) {
    json payload = base;
    payload.merge_patch(patch);
    return sign_hs256(kMedia.api_secret, payload);
  };
  struct Case {
    const char* name;
    std::string token;
    bool accepted;
  };
  // An unsigned token with valid claims must still be refused.
  const std::string unsigned_token =
      auth::base64url(R"({"alg":"none"})") + "." + auth::base64url(base.dump()) + ".";
  // exp five seconds in the past is accepted but eleven is not, so the leeway is at least 5 and
  // under 11 seconds.
  const Case cases[] = {
      {"valid", with(json::object()), true},
      {"expired beyond the leeway", with({{"exp", kNow - 11}}), false},
      {"expired within the leeway", with({{"exp", kNow - 5}}), true},
      {"not yet valid", with({{"nbf", kNow + 60}}), false},
      {"no expiry", with({{"exp", nullptr}}), false},
      {"another issuer", with({{"iss", "other"}}), false},
      {"alg none", unsigned_token, false},
      {"garbage", "a.b.c", false},
      {"two parts", "a.b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verify_hs256(c.token, kMedia.api_secret, "devkey", kNow).has_value(), c.accepted)
        << c.name;
  }
}

TEST(VoiceWebhook, AcceptsOnlyBodiesSignedByTheMediaServer) {
  const std::string body =
      R"({"event":"participant_left","room":{"name":"channel:c1"},)"
      R"("participant":{"identity":"user-1","metadata":"join-1"},"id":"EV_1"})";
  // Builds an authorization token whose sha256 claim is the digest of signed_body. The extra
  // claims patch the defaults, with null removing a claim.
  const auto signed_for = [&](std::string_view signed_body, json extra = json::object()) {
    json claims = {{"iss", kMedia.api_key},
                   {"exp", kNow + 300},
                   {"nbf", kNow},
                   {"sha256", sha256_base64(signed_body)}};
    claims.merge_patch(extra);
    return sign_hs256(kMedia.api_secret, claims);
  };
  const auto good = check_media_webhook(kMedia, signed_for(body), body, kNow);
  ASSERT_TRUE(good.event);
  EXPECT_EQ(good.event->event, "participant_left");
  EXPECT_EQ(good.event->room, "channel:c1");
  EXPECT_EQ(good.event->identity, "user-1");
  EXPECT_EQ(good.event->metadata, "join-1");
  // The token is also accepted after a "Bearer " prefix.
  EXPECT_TRUE(check_media_webhook(kMedia, "Bearer " + signed_for(body), body, kNow).event);

  struct Case {
    const char* name;
    std::string authorization;
    std::string body;
    WebhookRejection rejection;
  };
  // Changes the identity after signing, so the signature stays valid but the digest no longer
  // matches.
  const std::string tampered = std::string(body).replace(body.find("user-1"), 6, "user-2");
  // Bad tokens give Unauthorized. A wrong digest gives BodyMismatch. A properly signed body that
  // is not JSON gives Malformed.
  const Case cases[] = {
      {"no header", "", body, WebhookRejection::Unauthorized},
      {"another body", signed_for(body), tampered, WebhookRejection::BodyMismatch},
      {"no sha256 claim", signed_for(body, {{"sha256", nullptr}}), body,
       WebhookRejection::Unauthorized},
      {"expired", signed_for(body, {{"exp", kNow - 60}}), body, WebhookRejection::Unauthorized},
      {"another key", signed_for(body, {{"iss", "other"}}), body, WebhookRejection::Unauthorized},
      {"signed garbage", signed_for("not json"), "not json", WebhookRejection::Malformed},
  };
  for (const auto& c : cases) {
    const auto checked = check_media_webhook(kMedia, c.authorization, c.body, kNow);
    EXPECT_FALSE(checked.event) << c.name;
    EXPECT_EQ(checked.rejection, c.rejection) << c.name;
  }
}

TEST(VoiceWebhook, BodyDigestIsStandardBase64OfSha256) {
  // sha256("abc"), as the media server's signer writes it.
  EXPECT_EQ(sha256_base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(VoiceMediaServer, SettingsComeFromTheCommandLineOrTheEnvironment) {
  const std::string secret = kMedia.api_secret;
  // The lookup captures the map by value, so it outlives the temporary map passed in.
  const auto env_of = [](std::map<std::string, std::string> values) -> EnvLookup {
    return [values](std::string_view name) -> std::optional<std::string> {
      const auto it = values.find(std::string(name));
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
  };
  // No flags and no environment give unconfigured settings, not an error.
  const auto none = resolve_media_server("", "", "", env_of({}));
  ASSERT_TRUE(std::holds_alternative<MediaServerSettings>(none));
  EXPECT_FALSE(std::get<MediaServerSettings>(none).configured());

  // The URL from the command line overrides the environment's URL, while the empty key and secret
  // are taken from the environment.
  const auto from_env = resolve_media_server("wss://media.example", "", "",
                                             env_of({{"MURVANE_LIVEKIT_URL", "ws://ignored"},
                                                     {"MURVANE_LIVEKIT_API_KEY", "key"},
                                                     {"MURVANE_LIVEKIT_API_SECRET", secret}}));
  ASSERT_TRUE(std::holds_alternative<MediaServerSettings>(from_env));
  const auto& settings = std::get<MediaServerSettings>(from_env);
  EXPECT_EQ(settings.url, "wss://media.example");
  EXPECT_EQ(settings.api_key, "key");
  EXPECT_EQ(settings.api_secret, secret);

  struct Bad {
    const char* name;
    std::string url, key, secret;
  };
  // Each combination gives a string, the error alternative, instead of settings.
  const Bad bad[] = {
      {"no secret", "ws://m", "key", ""},
      {"no url", "", "key", secret},
      {"short secret", "ws://m", "key", "short"},
      {"not a web address", "ftp://m", "key", secret},
  };
  for (const auto& b : bad) {
    EXPECT_TRUE(std::holds_alternative<std::string>(
        resolve_media_server(b.url, b.key, b.secret, env_of({}))))
        << b.name;
  }

  // Both "--flag value" and "--flag=value" forms are accepted.
  const char* argv[] = {"murvane-service",       "--livekit-url",        "ws://127.0.0.1:7880",
                        "--livekit-api-key=key", "--livekit-api-secret", "s3cret"};
  std::ostringstream warnings;
  const auto parsed = parse_cli_options(6, argv, warnings);
  EXPECT_FALSE(parsed.error);
  EXPECT_EQ(parsed.options.livekit_url, "ws://127.0.0.1:7880");
  EXPECT_EQ(parsed.options.livekit_api_key, "key");
  EXPECT_EQ(parsed.options.livekit_api_secret, "s3cret");
  EXPECT_TRUE(warnings.str().empty());
  // A flag at the end with no value is an error.
  const char* missing[] = {"murvane-service", "--livekit-api-secret"};
  EXPECT_TRUE(parse_cli_options(2, missing, warnings).error);
}

}  // namespace
}  // namespace murvane::service::voice
