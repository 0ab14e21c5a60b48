/*
 * End-to-end tests that drive the account API over HTTP against a fresh service per test. They
 * cover registration, sign-in, refresh-token rotation and reuse, sessions and revocation, token
 * rejection, validation errors, bans, handoff codes, rate limits, the legal catalog and profile
 * updates. Many checks pair a reply with a SQL count through the fixture, so a refused request is
 * shown to have written nothing. expect_error checks the shared error shape of status, code,
 * message and metadata. The last test also runs the built service binary against the data
 * directory the test server has open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "account_fixture.hpp"
#include "accounts/handoff_codes.hpp"
#include "accounts/users.hpp"
#include "auth/access_token.hpp"
#include "legal/legal_catalog.hpp"
#include "seed_demo.hpp"

namespace murvane::service {
namespace {

using testing::AccountFixture;
using testing::JsonReply;
using json = nlohmann::json;

// Two user-agent header lines from different desktop platforms, so two sessions of one user get
// different device labels.
constexpr const char* kChromeOnLinux =
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0 Safari/537.36\r\n";
constexpr const char* kFirefoxOnWindows =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 "
    "Firefox/121.0\r\n";

// ASSERT_TRUE returns only from this helper, so a non-object body skips the field checks while the
// calling test goes on; context names the case in each failure.
void expect_error(const JsonReply& reply, unsigned status, const std::string& code,
                  const std::string& context = {}) {
  EXPECT_EQ(reply.status, status) << context << " " << reply.raw.body;
  ASSERT_TRUE(reply.body.is_object()) << context << " " << reply.raw.body;
  EXPECT_EQ(reply.body.value("code", ""), code) << context;
  EXPECT_TRUE(reply.body["message"].is_string()) << context;
  EXPECT_TRUE(reply.body["metadata"].is_object()) << context;
}

class AccountsHttpTest : public AccountFixture {};

TEST_F(AccountsHttpTest, RegisterLoginRefreshSessionsAndRevoke) {
  const json grant = register_user("ada", kChromeOnLinux);
  ASSERT_TRUE(grant.is_object());
  const json& user = grant["user"];
  EXPECT_EQ(user["username"], "ada");
  EXPECT_EQ(user["displayName"], "ada");
  EXPECT_EQ(user["email"], "ada@example.org");
  EXPECT_EQ(user["status"], "online");
  EXPECT_EQ(user["avatarUrl"], nullptr);
  EXPECT_EQ(user["isPlatformAdmin"], false);
  EXPECT_EQ(user["allowDirectMessagesFromNonFriends"], true);
  EXPECT_EQ(user["id"].get<std::string>().size(), 36u);
  const std::string first_refresh = grant["refreshToken"];
  EXPECT_GE(first_refresh.size(), 43u);  // 32 random bytes
  // Only the hash of a refresh token is stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = '" + first_refresh + "'"),
            0);
  // Even the minimal test cost still stores an argon2id hash.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE password_hash LIKE '$argon2id$%'"), 1);

  // The access token carries exp, and works.
  const std::string access = grant["accessToken"];
  auto me = call("GET", "/api/users/me", std::nullopt, bearer(access));
  EXPECT_EQ(me.status, 200u);
  EXPECT_EQ(me.body["username"], "ada");

  // Sign in a second time by e-mail, in other letter case, from another device.
  const auto login =
      call("POST", "/api/auth/login",
           json{{"identifier", "ADA@Example.ORG"}, {"password", "correct horse battery"}},
           kFirefoxOnWindows);
  ASSERT_EQ(login.status, 200u) << login.raw.body;
  const std::string second_access = login.body["accessToken"];
  const std::string second_refresh = login.body["refreshToken"];

  // The request is authenticated as the second session, yet the first session's X-Refresh-Token
  // decides which one is current, so the Linux session is the one marked current.
  auto sessions = call("GET", "/api/auth/sessions", std::nullopt,
                       bearer(second_access) + "X-Refresh-Token: " + first_refresh + "\r\n");
  ASSERT_EQ(sessions.status, 200u) << sessions.raw.body;
  ASSERT_EQ(sessions.body.size(), 2u);
  int current = 0;
  for (const auto& session : sessions.body) {
    EXPECT_EQ(session["ipAddress"], "127.0.0.1");
    EXPECT_TRUE(session["lastSeenAt"].is_string());
    if (session["isCurrent"] == true) {
      ++current;
      EXPECT_EQ(session["deviceLabel"], "Chrome on Linux");  // told apart by the header
    } else {
      EXPECT_EQ(session["deviceLabel"], "Firefox on Windows");
      EXPECT_TRUE(session["userAgent"].get<std::string>().find("Firefox") != std::string::npos);
    }
  }
  EXPECT_EQ(current, 1);

  // Refresh rotates: a new pair, and the old refresh token is spent.
  const auto refreshed = call("POST", "/api/auth/refresh", json{{"token", first_refresh}});
  ASSERT_EQ(refreshed.status, 200u) << refreshed.raw.body;
  const std::string rotated = refreshed.body["refreshToken"];
  EXPECT_NE(rotated, first_refresh);
  EXPECT_EQ(refreshed.body["user"]["username"], "ada");
  const std::string rotated_access = refreshed.body["accessToken"];

  // Revoke the other sessions from the first device: the second one ends.
  const auto revoked = call("POST", "/api/auth/sessions/revoke-others", json::object(),
                            bearer(rotated_access) + "X-Refresh-Token: " + rotated + "\r\n");
  EXPECT_EQ(revoked.status, 200u) << revoked.raw.body;
  // This access token has not expired, so its refusal shows that each request checks that its
  // session still exists.
  expect_error(call("GET", "/api/users/me", std::nullopt, bearer(second_access)), 401,
               "auth.authentication_required", "revoked session's access token");
  expect_error(call("POST", "/api/auth/refresh", json{{"token", second_refresh}}), 401,
               "auth.refresh_token_invalid", "revoked session's refresh token");

  // With no X-Refresh-Token, the single remaining session, the bearer's own, is still reported as
  // current.
  sessions = call("GET", "/api/auth/sessions", std::nullopt, bearer(rotated_access));
  ASSERT_EQ(sessions.body.size(), 1u);
  EXPECT_EQ(sessions.body[0]["isCurrent"], true);

  // Ending one's own session by id.
  const std::string id = sessions.body[0]["id"];
  const auto ended =
      call("DELETE", "/api/auth/sessions/" + id, std::nullopt, bearer(rotated_access));
  // 204 with no body; the same access token then fails at once because its session is gone.
  EXPECT_EQ(ended.status, 204u);
  expect_error(call("GET", "/api/auth/sessions", std::nullopt, bearer(rotated_access)), 401,
               "auth.authentication_required");
}

// Presenting a refresh token that was already rotated revokes the whole session, including the
// tokens issued by that rotation.
TEST_F(AccountsHttpTest, AReusedRotatedRefreshTokenRevokesTheSession) {
  const json grant = register_user("grace");
  const std::string stolen = grant["refreshToken"];
  const auto first = call("POST", "/api/auth/refresh", json{{"token", stolen}});
  ASSERT_EQ(first.status, 200u);
  const std::string fresh_refresh = first.body["refreshToken"];
  const std::string fresh_access = first.body["accessToken"];

  expect_error(call("POST", "/api/auth/refresh", json{{"token", stolen}}), 401,
               "auth.refresh_token_invalid", "reuse");
  // The whole family is gone: the legitimate holder's newer tokens too.
  expect_error(call("POST", "/api/auth/refresh", json{{"token", fresh_refresh}}), 401,
               "auth.refresh_token_invalid", "descendant");
  expect_error(call("GET", "/api/users/me", std::nullopt, bearer(fresh_access)), 401,
               "auth.authentication_required", "descendant access");
  // Unknown and missing tokens get the same code as a revoked one.
  expect_error(call("POST", "/api/auth/refresh", json{{"token", "not-a-token"}}), 401,
               "auth.refresh_token_invalid", "unknown");
  expect_error(call("POST", "/api/auth/refresh", json::object()), 401, "auth.refresh_token_invalid",
               "missing");
}

TEST_F(AccountsHttpTest, SessionsOfAnotherUserCannotBeRevoked) {
  const json ada = register_user("ada");
  const json linus = register_user("linus");
  const auto list = call("GET", "/api/auth/sessions", std::nullopt,
                         bearer(linus["accessToken"].get<std::string>()));
  ASSERT_EQ(list.body.size(), 1u);
  const std::string linus_session = list.body[0]["id"];

  // Another user's session id gets the same 404 as an id that does not exist.
  expect_error(call("DELETE", "/api/auth/sessions/" + linus_session, std::nullopt,
                    bearer(ada["accessToken"].get<std::string>())),
               404, "auth.session_not_found");
  expect_error(call("DELETE", "/api/auth/sessions/not-a-session", std::nullopt,
                    bearer(ada["accessToken"].get<std::string>())),
               404, "auth.session_not_found");
  // Linus's X-Refresh-Token does not make his session "current" for Ada.
  const auto revoke = call("POST", "/api/auth/sessions/revoke-others", json::object(),
                           bearer(ada["accessToken"].get<std::string>()) + "X-Refresh-Token: " +
                               linus["refreshToken"].get<std::string>() + "\r\n");
  // Succeeds but ends nothing: the other user's refresh token does not count as the caller's
  // session, and the caller has no other session, so both users' tokens still work.
  EXPECT_EQ(revoke.status, 200u);
  EXPECT_EQ(
      call("GET", "/api/users/me", std::nullopt, bearer(linus["accessToken"].get<std::string>()))
          .status,
      200u);
  EXPECT_EQ(
      call("GET", "/api/users/me", std::nullopt, bearer(ada["accessToken"].get<std::string>()))
          .status,
      200u);
}

TEST_F(AccountsHttpTest, MissingForgedAndExpiredTokensAreRefused) {
  const json grant = register_user("ada");
  const std::string user_id = grant["user"]["id"];
  const std::string token = grant["accessToken"];
  // The real token's claims supply the user and session id that the forged tokens reuse.
  const auto claims = services().codec.verify(token);
  ASSERT_TRUE(claims);

  // Signs with a different key, so the service must refuse its tokens.
  const auth::AccessTokenCodec other_key(std::string(43, 'k'), std::chrono::seconds(900));
  const auth::AccessTokenCodec same_key_codec = services().codec;
  std::string tampered = token;
  // Always changes the character: to B if it was A, to A otherwise.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';

  // Each must be refused: no header, a non-bearer scheme, an empty bearer, non-token text, a
  // three-part string, a tampered token, one signed with another key, one issued an hour back so
  // already expired, and a correctly signed token for a session id that no session has.
  const std::string headers[] = {
      "",
      "Authorization: Basic YWRhOnB3\r\n",
      "Authorization: Bearer\r\n",
      bearer("garbage"),
      bearer("a.b.c"),
      bearer(tampered),
      bearer(other_key.issue(user_id, claims->session_id)),
      bearer(same_key_codec.issue_at(user_id, claims->session_id,
                                     std::chrono::system_clock::now() - std::chrono::hours(1))),
      bearer(same_key_codec.issue(user_id, "00000000-0000-4000-8000-000000000000")),
  };
  for (const auto& header : headers) {
    expect_error(call("GET", "/api/users/me", std::nullopt, header), 401,
                 "auth.authentication_required", header);
    // A write endpoint is checked with the same headers.
    expect_error(call("PATCH", "/api/users/me", json{{"status", "dnd"}}, header), 401,
                 "auth.authentication_required", header);
  }
  // None of the refused PATCH requests changed a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE status = 'dnd'"), 0);
}

TEST_F(AccountsHttpTest, ShortAccessTokenLifetimeExpires) {
  // The server, built over the state, goes first; start then reopens the same directory with a
  // one-second access-token lifetime.
  server_.reset();
  state_.reset();
  auto settings = test_settings();
  settings.access_token_ttl = std::chrono::seconds(1);
  start(settings);
  const json grant = register_user("ada");
  EXPECT_EQ(
      call("GET", "/api/users/me", std::nullopt, bearer(grant["accessToken"].get<std::string>()))
          .status,
      200u);
  // Waits more than twice the lifetime, so the expiry check does not hinge on timing slack.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  expect_error(
      call("GET", "/api/users/me", std::nullopt, bearer(grant["accessToken"].get<std::string>())),
      401, "auth.authentication_required");
  // The refresh token still renews the session.
  EXPECT_EQ(call("POST", "/api/auth/refresh", json{{"token", grant["refreshToken"]}}).status, 200u);
}

TEST_F(AccountsHttpTest, RegistrationErrorsChangeNothing) {
  register_user("taken");
  struct Case {
    const char* name;
    json patch;  // merged into a valid registration of "newuser"
    unsigned status;
    const char* code;
  };
  const std::string overlong_name(33, 'a');
  // Each case changes one field of a valid registration of newuser; registering taken first makes
  // the conflict cases possible, and the capitals cases show conflicts ignore letter case.
  const Case cases[] = {
      {"short username", {{"username", "ab"}}, 400, "auth.username_invalid"},
      {"long username", {{"username", overlong_name}}, 400, "auth.username_invalid"},
      {"leading separator", {{"username", ".ada"}}, 400, "auth.username_invalid"},
      {"double separator", {{"username", "a..da"}}, 400, "auth.username_invalid"},
      {"trailing separator", {{"username", "ada_"}}, 400, "auth.username_invalid"},
      {"space in username", {{"username", "a da"}}, 400, "auth.username_invalid"},
      {"non-ascii username", {{"username", "ädä"}}, 400, "auth.username_invalid"},
      {"username taken", {{"username", "taken"}}, 409, "auth.username_taken"},
      {"username taken in capitals", {{"username", "TAKEN"}}, 409, "auth.username_taken"},
      {"email taken", {{"email", "Taken@Example.org"}}, 409, "auth.email_taken"},
      {"email without at", {{"email", "newuser.example.org"}}, 400, "auth.email_invalid"},
      {"email without domain dot", {{"email", "new@localhost"}}, 400, "auth.email_invalid"},
      {"email with space", {{"email", "new user@example.org"}}, 400, "auth.email_invalid"},
      {"short password", {{"password", "1234567"}}, 400, "common.validation_failed"},
      {"password not text", {{"password", 12345678}}, 400, "common.validation_failed"},
      {"username not text", {{"username", json::array()}}, 400, "common.validation_failed"},
      {"display name too long",
       {{"displayName", std::string(65, 'x')}},
       400,
       "common.validation_failed"},
      {"display name with control", {{"displayName", "a\u0007b"}}, 400, "common.validation_failed"},
      {"no agreements",
       {{"acceptedLegalDocuments", json::array()}},
       400,
       "auth.legal_documents_required"},
      {"old agreement version",
       {{"acceptedLegalDocuments",
         json::array({{{"slug", "terms-of-service"}, {"version", "2024-01-01"}},
                      {{"slug", "privacy-policy"}, {"version", "2025-01-15"}}})}},
       400,
       "auth.legal_documents_required"},
      {"agreements not a list",
       {{"acceptedLegalDocuments", "all"}},
       400,
       "common.validation_failed"},
      {"agreement entry malformed",
       {{"acceptedLegalDocuments", json::array({1, 2})}},
       400,
       "common.validation_failed"},
  };
  for (const auto& c : cases) {
    json body = registration("newuser");
    // merge_patch replaces values, arrays included, so each patch swaps one field whole.
    body.merge_patch(c.patch);
    expect_error(call("POST", "/api/auth/register", body), c.status, c.code, c.name);
  }
  // Erased rather than patched, to test an absent field rather than a wrong value.
  const auto missing_email = [] {
    json body = registration("newuser");
    body.erase("email");
    return body;
  }();
  expect_error(call("POST", "/api/auth/register", missing_email), 400, "common.validation_failed");
  // A truncated body and an empty one are invalid JSON, while well-formed JSON that is not an
  // object is a validation error; the raw calls without a Content-Type are still read as JSON.
  expect_error(call_raw("POST", "/api/auth/register",
                        "{\"username\":", "Content-Type: application/json\r\n"),
               400, "common.invalid_json");
  expect_error(call_raw("POST", "/api/auth/register", "[1,2]"), 400, "common.validation_failed");
  expect_error(call_raw("POST", "/api/auth/register", "\"text\""), 400, "common.validation_failed");
  expect_error(call_raw("POST", "/api/auth/register", ""), 400, "common.invalid_json");

  // Only the taken user's row, its session and its two acceptances exist, so no failed case wrote
  // anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM auth_sessions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM legal_acceptances"), 2);

  // The rule's edge cases that are fine; the display name is kept as given.
  json ok = registration("a.b-c_d9");
  // Uses every separator kind inside the name; the reply shows the display name with its outer
  // spaces trimmed.
  ok["displayName"] = "  Ada L.  ";
  const auto reply = call("POST", "/api/auth/register", ok);
  ASSERT_EQ(reply.status, 200u) << reply.raw.body;
  EXPECT_EQ(reply.body["user"]["displayName"], "Ada L.");
  // A username with capitals is accepted and stored in lowercase.
  const auto upper = call("POST", "/api/auth/register", registration("MixedCase"));
  ASSERT_EQ(upper.status, 200u) << upper.raw.body;
  EXPECT_EQ(upper.body["user"]["username"], "mixedcase");
}

TEST_F(AccountsHttpTest, OversizedBodiesAreRefusedBeforeReading) {
  // 20 KiB of text is more than the service accepts, so the request is refused with 413 and
  // nothing is stored.
  const std::string huge(20 * 1024, 'x');
  const auto reply =
      call("POST", "/api/auth/register", json{{"username", "ada"}, {"displayName", huge}});
  expect_error(reply, 413, "common.payload_too_large");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
}

TEST_F(AccountsHttpTest, LoginErrors) {
  register_user("ada");
  struct Case {
    json body;
    unsigned status;
    const char* code;
  };
  // Unknown accounts and wrong passwords share one code; a missing or empty identifier or a
  // missing password is reported separately, and wrong JSON types are validation errors.
  const Case cases[] = {
      {{{"identifier", "ada"}, {"password", "wrong password"}}, 401, "auth.invalid_credentials"},
      {{{"identifier", "nobody"}, {"password", "correct horse battery"}},
       401,
       "auth.invalid_credentials"},
      {{{"identifier", "nobody@example.org"}, {"password", "x"}}, 401, "auth.invalid_credentials"},
      {{{"identifier", "ada"}}, 400, "auth.credential_required"},
      {{{"identifier", ""}, {"password", "x"}}, 400, "auth.credential_required"},
      {{{"password", "x"}}, 400, "auth.credential_required"},
      {{{"identifier", 7}, {"password", "x"}}, 400, "common.validation_failed"},
      {{{"identifier", "ada"}, {"password", true}}, 400, "common.validation_failed"},
  };
  for (const auto& c : cases) {
    expect_error(call("POST", "/api/auth/login", c.body), c.status, c.code, c.body.dump());
  }
  // Only the registration's session exists, so failed sign-ins created none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM auth_sessions"), 1);

  // The username is matched regardless of letter case.
  const auto ok = call("POST", "/api/auth/login",
                       json{{"identifier", "ADA"}, {"password", "correct horse battery"}});
  EXPECT_EQ(ok.status, 200u);
}

TEST_F(AccountsHttpTest, APlatformBanIsReportedAsPlatformWide) {
  const json grant = register_user("ada");
  // The ban is written straight to the database, so it reaches a user who already holds valid
  // tokens.
  database().exec("UPDATE users SET platform_banned_at = '2025-01-01T00:00:00.000Z'");
  const auto login = call("POST", "/api/auth/login",
                          json{{"identifier", "ada"}, {"password", "correct horse battery"}});
  expect_error(login, 403, "auth.platform_banned");
  EXPECT_NE(login.body["message"].get<std::string>().find("platform-wide"), std::string::npos);
  // The existing access and refresh tokens get the ban code too, not a plain 401.
  expect_error(
      call("GET", "/api/users/me", std::nullopt, bearer(grant["accessToken"].get<std::string>())),
      403, "auth.platform_banned");
  expect_error(call("POST", "/api/auth/refresh", json{{"token", grant["refreshToken"]}}), 403,
               "auth.platform_banned");
}

TEST_F(AccountsHttpTest, HandoffCodesAreSingleUseAndExpire) {
  const json grant = register_user("ada");
  const std::string user_id = grant["user"]["id"];
  const std::string code =
      accounts::mint_handoff_code(database(), user_id, std::chrono::seconds(180));
  // Only a hash is stored, so the plain code matches no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM handoff_codes WHERE code_hash = '" + code + "'"), 0);

  const auto exchanged = call("POST", "/api/auth/handoff/exchange", json{{"code", code}});
  ASSERT_EQ(exchanged.status, 200u) << exchanged.raw.body;
  EXPECT_EQ(exchanged.body["user"]["id"], user_id);
  EXPECT_TRUE(exchanged.body["accessToken"].is_string());
  EXPECT_TRUE(exchanged.body["refreshToken"].is_string());

  // A spent code and an unknown one share the invalid code; missing or blank input is reported as
  // required instead.
  expect_error(call("POST", "/api/auth/handoff/exchange", json{{"code", code}}), 400,
               "auth.handoff_code_invalid", "second use");
  expect_error(call("POST", "/api/auth/handoff/exchange", json{{"code", "made-up"}}), 400,
               "auth.handoff_code_invalid", "unknown");
  expect_error(call("POST", "/api/auth/handoff/exchange", json::object()), 400,
               "auth.handoff_code_required", "missing");
  expect_error(call("POST", "/api/auth/handoff/exchange", json{{"code", "  "}}), 400,
               "auth.handoff_code_required", "blank");

  const std::string stale =
      accounts::mint_handoff_code(database(), user_id, std::chrono::seconds(180));
  // Moves every stored code's expiry into the past; the first code is already spent, so this
  // affects only stale.
  database().exec("UPDATE handoff_codes SET expires_at = '2000-01-01T00:00:00.000Z'");
  expect_error(call("POST", "/api/auth/handoff/exchange", json{{"code", stale}}), 400,
               "auth.handoff_code_invalid", "expired");
  // One session from registration and one from the single successful exchange.
  EXPECT_EQ(count("SELECT COUNT(*) FROM auth_sessions"), 2);
}

TEST_F(AccountsHttpTest, AuthEndpointsAreRateLimitedPerAddress) {
  server_.reset();
  state_.reset();
  auto settings = test_settings();
  settings.auth_per_address = {3, 6};  // three at once, then one every ten seconds
  start(settings);
  const json body{{"identifier", "nobody"}, {"password", "whatever1"}};
  // Failed sign-ins still use up the address's three tokens.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call("POST", "/api/auth/login", body).status, 401u) << i;
  }
  // The refresh route shares the per-address bucket, so this fourth auth call is limited although
  // it is a different endpoint.
  const auto limited = call("POST", "/api/auth/refresh", json{{"token", "x"}});
  expect_error(limited, 429, "common.rate_limited");
  // With one token per ten seconds, the wait reported lies between 1 and 10.
  const int retry = limited.body["metadata"]["retryAfterSeconds"];
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 10);
}

TEST_F(AccountsHttpTest, LegalCatalogListsTheRequiredAgreements) {
  const auto reply = call("GET", "/api/legal/catalog");
  ASSERT_EQ(reply.status, 200u);
  const auto& documents = reply.body["documents"];
  ASSERT_GE(documents.size(), 2u);
  int required = 0;
  for (const auto& document : documents) {
    // Every document needs these text fields non-empty, plus sections with paragraphs and a
    // bullets array.
    for (const char* field : {"slug", "version", "title", "summary", "eyebrow", "updatedAt"}) {
      EXPECT_TRUE(document[field].is_string() && !document[field].get<std::string>().empty())
          << field;
    }
    ASSERT_FALSE(document["sections"].empty());
    for (const auto& section : document["sections"]) {
      EXPECT_TRUE(section["title"].is_string());
      EXPECT_FALSE(section["paragraphs"].empty());
      EXPECT_TRUE(section["bullets"].is_array());
    }
    if (document["requiredForRegistration"] == true) ++required;
  }
  // At least two documents are required for registration, matching the two acceptances a
  // registration sends.
  EXPECT_GE(required, 2);
}

TEST_F(AccountsHttpTest, UpdateMeAppliesEachFieldGroup) {
  const json grant = register_user("ada");
  const std::string auth = bearer(grant["accessToken"].get<std::string>());

  // Each PATCH sends one group of fields; fields not sent keep their values, as the status shows
  // after the next update.
  auto reply = call("PATCH", "/api/users/me", json{{"status", "dnd"}}, auth);
  ASSERT_EQ(reply.status, 200u) << reply.raw.body;
  EXPECT_EQ(reply.body["status"], "dnd");

  reply = call("PATCH", "/api/users/me",
               json{{"displayName", " Ada Lovelace "},
                    {"aboutMe", "Analyst.\nPoet."},
                    {"pronouns", "she/her"}},
               auth);
  ASSERT_EQ(reply.status, 200u) << reply.raw.body;
  EXPECT_EQ(reply.body["displayName"], "Ada Lovelace");
  EXPECT_EQ(reply.body["aboutMe"], "Analyst.\nPoet.");
  EXPECT_EQ(reply.body["pronouns"], "she/her");
  EXPECT_EQ(reply.body["status"], "dnd");

  // The clear flags set the optional fields to null.
  reply = call("PATCH", "/api/users/me",
               json{{"displayName", "Ada"}, {"clearAboutMe", true}, {"clearPronouns", true}}, auth);
  EXPECT_EQ(reply.body["aboutMe"], nullptr);
  EXPECT_EQ(reply.body["pronouns"], nullptr);

  reply = call("PATCH", "/api/users/me", json{{"allowDirectMessagesFromNonFriends", false}}, auth);
  EXPECT_EQ(reply.body["allowDirectMessagesFromNonFriends"], false);

  struct Case {
    json body;
    const char* field;
  };
  // Each body is refused with the offending field named in metadata.field; in the combined case a
  // valid displayName does not save the request.
  const Case bad[] = {
      {{{"status", "away"}}, "status"},
      {{{"status", 1}}, "status"},
      {{{"displayName", std::string(65, 'x')}}, "displayName"},
      {{{"displayName", "   "}}, "displayName"},
      {{{"displayName", "ok"}, {"aboutMe", std::string(191, 'x')}}, "aboutMe"},
      {{{"pronouns", std::string(41, 'x')}}, "pronouns"},
      {{{"allowDirectMessagesFromNonFriends", "yes"}}, "allowDirectMessagesFromNonFriends"},
      {{{"clearAboutMe", 1}}, "clearAboutMe"},
  };
  for (const auto& c : bad) {
    reply = call("PATCH", "/api/users/me", c.body, auth);
    expect_error(reply, 400, "common.validation_failed", c.body.dump());
    EXPECT_EQ(reply.body["metadata"]["field"], c.field) << c.body.dump();
  }
  // The refused PATCHes changed nothing, not even the combined case's valid displayName.
  const auto me = call("GET", "/api/users/me", std::nullopt, auth);
  EXPECT_EQ(me.body["displayName"], "Ada");
  EXPECT_EQ(me.body["status"], "dnd");
  EXPECT_EQ(me.body["allowDirectMessagesFromNonFriends"], false);
}

// Runs the service binary with `args` and returns its stdout and exit status.
std::pair<std::string, int> run_binary(const std::string& args) {
  // Stderr is discarded so only the printed code is captured; the macro holds the path of the
  // built binary.
  const std::string command = std::string(MURVANE_SERVICE_BINARY) + " " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = ::pclose(pipe);
  // Returns -1 when the shell could not start or the process did not exit normally.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(AccountsHttpTest, SeededDemoUsersSignInAndMintHandoffPrintsAUsableCode) {
  // Seeding a second time with another password changes nothing, so the first password still signs
  // in every demo user and the count stays at three.
  seed_demo(database(), "demo-pass-1");
  seed_demo(database(), "another password");  // idempotent: nothing changes
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 3);
  for (const auto& name : demo_usernames()) {
    const auto reply =
        call("POST", "/api/auth/login", json{{"identifier", name}, {"password", "demo-pass-1"}});
    EXPECT_EQ(reply.status, 200u) << name;
  }

  const std::string data = (temp_.path() / "data").string();
  // Runs the binary on the data directory this test's server has open, so the code it writes must
  // be visible to the running service.
  const auto [printed, status] = run_binary("--data-dir " + data + " --mint-handoff ada");
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), '\n');
  // Strips the one trailing newline; the rest must hold no space or newline.
  const std::string code = printed.substr(0, printed.size() - 1);
  EXPECT_EQ(code.find_first_of(" \n"), std::string::npos) << "exactly one line: the code";

  const auto exchanged = call("POST", "/api/auth/handoff/exchange", json{{"code", code}});
  ASSERT_EQ(exchanged.status, 200u) << exchanged.raw.body;
  EXPECT_EQ(exchanged.body["user"]["username"], "ada");

  // An unknown user makes the binary exit with status 1.
  EXPECT_EQ(run_binary("--data-dir " + data + " --mint-handoff nobody").second, 1);
}

}  // namespace
}  // namespace murvane::service
