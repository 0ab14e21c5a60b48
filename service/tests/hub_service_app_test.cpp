// How the service builds its hub: the open-groups switch is for loopback
// addresses only, and hub connections last no longer than the sign-in
// session they were opened with.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "account_fixture.hpp"
#include "cli_options.hpp"
#include "hub/account_directory.hpp"
#include "hub_test_client.hpp"
#include "service_app.hpp"
#include "test_support.hpp"

namespace murvane::service {
namespace {

namespace net = boost::asio;
using nlohmann::json;

// The flag is off unless it is passed, and neither form produces a warning.
TEST(HubOpenGroups, IsAnOptInFlag) {
  std::ostringstream warnings;
  const char* plain[] = {"murvane-service"};
  EXPECT_FALSE(parse_cli_options(1, plain, warnings).options.hub_open_groups);
  const char* open[] = {"murvane-service", "--hub-open-groups"};
  EXPECT_TRUE(parse_cli_options(2, open, warnings).options.hub_open_groups);
  EXPECT_TRUE(warnings.str().empty());
}

// open_hub_groups must throw StartupError for wildcard and non-loopback binds and must leave the
// existing hub object untouched, compared by pointer. Only loopback binds, in either IP family,
// are accepted.
TEST(HubOpenGroups, IsRefusedOffLoopback) {
  testing::TempDir dir;
  auto state = open_service_state(dir.path() / "data", dir.path() / "web");
  ASSERT_TRUE(state->hub);
  const auto* before = state->hub.get();
  for (const char* address : {"0.0.0.0", "192.0.2.7", "::"}) {
    EXPECT_THROW(open_hub_groups(*state, {net::ip::make_address(address), 8787}), StartupError)
        << address;
    EXPECT_EQ(state->hub.get(), before) << address;
  }
  EXPECT_NO_THROW(open_hub_groups(*state, {net::ip::make_address("127.0.0.1"), 8787}));
  EXPECT_NO_THROW(open_hub_groups(*state, {net::ip::make_address("::1"), 8787}));
  // What the open hub allows is covered end to end (e2e/hub.test.ts).
  EXPECT_TRUE(state->hub);
}

// The whole service with its hub, on a free port.
class HubSessionsServiceTest : public testing::AccountFixture {
 protected:
  void SetUp() override {
    // Builds the full service state and an HTTP server with the hub's WebSocket upgrades, using
    // the temporary directory and server slot inherited from the fixture.
    state_ = open_service_state(temp_.path() / "data", temp_.path() / "web", test_settings());
    server_.emplace(build_router(*state_), http::ServerConfig{}, build_upgrades(*state_));
  }

  // The identity a test holds after signing in: ids plus both tokens.
  struct Signed {
    std::string user_id;
    std::string session_id;
    std::string access_token;
    std::string refresh_token;
  };

  Signed signed_in(const json& grant) {
    // session_id is filled by listing the account's sessions with the new access token and taking
    // the one flagged isCurrent. An empty id fails the test but is still returned.
    Signed who{grant["user"]["id"], "", grant["accessToken"], grant["refreshToken"]};
    const auto sessions = call("GET", "/api/auth/sessions", std::nullopt, bearer(who.access_token));
    for (const auto& session : sessions.body) {
      if (session["isCurrent"] == true) who.session_id = session["id"];
    }
    EXPECT_FALSE(who.session_id.empty());
    return who;
  }

  // A second sign-in of the same account.
  Signed login(const std::string& username) {
    // Logging in again creates a second session for the same user. The revocation cases keep that
    // session alive while they end the first.
    const auto reply = call("POST", "/api/auth/login",
                            json{{"identifier", username}, {"password", "correct horse battery"}});
    EXPECT_EQ(reply.status, 200u) << reply.raw.body;
    return signed_in(reply.body);
  }

  // Gives direct access to the hub, so tests can read connection counts and publish events without
  // going through HTTP.
  hub::HubService& hub() { return *state_->hub; }

 public:
  // For the revocations of the table below.
  testing::JsonReply rest(std::string_view method, std::string_view target,
                          const std::optional<json>& body = std::nullopt,
                          std::string headers = {}) {
    // A public forwarder, so the case lambdas, which are not members, can reach the protected call
    // helper.
    return call(method, target, body, std::move(headers));
  }
};

TEST_F(HubSessionsServiceTest, RevokingASessionClosesItsHubConnectionsAtOnce) {
  struct Case {
    const char* name;
    // Revokes `gone` while `kept` stays signed in.
    std::function<void(HubSessionsServiceTest&, const Signed& gone, const Signed& kept)> revoke;
  };
  // There are three ways to end a session. The first deletes it by id using the other session's
  // token. The second revokes all others, which is exactly one here, so revokedCount is 1. The
  // third reuses a rotated refresh token, which gives 401 and also cuts off the session that token
  // came from.
  const std::vector<Case> cases = {
      {"one session",
       [](HubSessionsServiceTest& t, const Signed& gone, const Signed& kept) {
         const auto reply = t.rest("DELETE", "/api/auth/sessions/" + gone.session_id, std::nullopt,
                                   bearer(kept.access_token));
         EXPECT_EQ(reply.status, 204u) << reply.raw.body;
       }},
      {"all other sessions",
       [](HubSessionsServiceTest& t, const Signed&, const Signed& kept) {
         const auto reply = t.rest("POST", "/api/auth/sessions/revoke-others", json::object(),
                                   bearer(kept.access_token));
         EXPECT_EQ(reply.body["revokedCount"], 1) << reply.raw.body;
       }},
      {"a refresh token used twice",
       [](HubSessionsServiceTest& t, const Signed& gone, const Signed&) {
         const json body = {{"token", gone.refresh_token}};
         EXPECT_EQ(t.rest("POST", "/api/auth/refresh", body).status, 200u);
         const auto reuse = t.rest("POST", "/api/auth/refresh", body);
         EXPECT_EQ(reuse.status, 401u);
         EXPECT_EQ(reuse.body["code"], "auth.refresh_token_invalid");
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh username per case keeps sessions and connection counts from earlier cases out of
    // each check.
    const std::string username = "ada" + std::to_string(++n);
    const Signed gone = signed_in(register_user(username));
    const Signed kept = login(username);
    hub::TestClient gone_client(port(), gone.access_token);
    gone_client.handshake();
    hub::TestClient kept_client(port(), kept.access_token);
    kept_client.handshake();
    // Both clients belong to one user, so the count reaches 2 only after the hub has registered
    // both. Revoking earlier could race the connection setup.
    ASSERT_TRUE(hub::eventually([&] { return hub().bus().connections_of(gone.user_id) == 2; }))
        << c.name;

    c.revoke(*this, gone, kept);
    // Published right after the revocation answered.
    hub().bus().publish_to_user(gone.user_id,
                                realtime::HubEvent::with_payload("Tick", {{"case", c.name}}));

    EXPECT_EQ(
        gone_client.read_skipping_pings(),
        json({{"type", 1}, {"target", "PlatformAccessRevoked"}, {"arguments", json::array()}}))
        << c.name;
    const json close = gone_client.read_skipping_pings();
    EXPECT_EQ(close["type"], 7) << c.name;
    EXPECT_TRUE(close["error"].is_string()) << c.name;
    // allowReconnect must be absent or false, so the client does not reconnect with the ended
    // session.
    EXPECT_FALSE(close.value("allowReconnect", false)) << c.name;
    EXPECT_TRUE(gone_client.closed_by_server()) << c.name;

    EXPECT_EQ(kept_client.read_skipping_pings()["target"], "Tick") << c.name;
    // The revoked access token is refused over REST too, and the user's connection count falls
    // back to one.
    EXPECT_EQ(call("GET", "/api/users/me", std::nullopt, bearer(gone.access_token)).status, 401u)
        << c.name;
    EXPECT_TRUE(hub::eventually([&] { return hub().bus().connections_of(gone.user_id) == 1; }))
        << c.name;
  }
}

TEST_F(HubSessionsServiceTest, TheAccountsTablesGiveEachSessionItsStanding) {
  const Signed live = signed_in(register_user("live"));
  const Signed revoked = signed_in(register_user("revoked"));
  const Signed expired = signed_in(register_user("expired"));
  const Signed banned = signed_in(register_user("banned"));
  // Four accounts in four states: one revoked through the API, one expired and one banned by
  // writing the tables directly.
  ASSERT_EQ(call("DELETE", "/api/auth/sessions/" + revoked.session_id, std::nullopt,
                 bearer(revoked.access_token))
                .status,
            204u);
  database().exec("UPDATE auth_sessions SET expires_at = '2020-01-01T00:00:00.000Z' WHERE id = '" +
                  expired.session_id + "'");
  database().exec("UPDATE users SET platform_banned_at = '2025-01-01T00:00:00.000Z' WHERE id = '" +
                  banned.user_id + "'");

  const hub::AccountSessions directory(database());
  // Contains an unknown id and a repeated id. Standings come back one per input id, in input
  // order. Revoked, expired and unknown sessions all read as ended, and a repeat is answered each
  // time. An empty input gives an empty result.
  const std::vector<std::string> ids = {live.session_id,   revoked.session_id, expired.session_id,
                                        banned.session_id, "no-such-session",  live.session_id};
  using hub::SessionStanding;
  EXPECT_EQ(directory.standings(ids),
            (std::vector<SessionStanding>{SessionStanding::live, SessionStanding::ended,
                                          SessionStanding::ended, SessionStanding::banned,
                                          SessionStanding::ended, SessionStanding::live}));
  EXPECT_TRUE(directory.standings({}).empty());
}

TEST_F(HubSessionsServiceTest, HubTokensCarryTheirSessionAndLifetime) {
  const Signed ada = signed_in(register_user("ada"));
  // The authenticator maps an access token to a hub identity. The identity's lifetime spans
  // exactly the configured access token TTL. A malformed token yields nothing, and so does a token
  // whose session has been deleted.
  const auto authenticate = hub::account_authenticator(services().guard);
  const auto identity = authenticate(ada.access_token);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->user_id, ada.user_id);
  EXPECT_EQ(identity->session_id, ada.session_id);
  EXPECT_EQ(identity->expires_at - identity->issued_at,
            std::chrono::seconds(services().settings.access_token_ttl));
  EXPECT_FALSE(authenticate("not.a.token"));
  ASSERT_EQ(
      call("DELETE", "/api/auth/sessions/" + ada.session_id, std::nullopt, bearer(ada.access_token))
          .status,
      204u);
  EXPECT_FALSE(authenticate(ada.access_token));
}

}  // namespace
}  // namespace murvane::service
