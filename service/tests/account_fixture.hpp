/*
 * Runs the whole HTTP service in-process against a throwaway directory and talks to it over real
 * sockets. Each test's SetUp calls start, which opens the service state, builds a router over it
 * and runs a server whose bound port is then given to the file store as its public URL. Requests
 * go through call or call_raw into finish, which turns the raw response into a JsonReply. Form
 * builds multipart bodies for upload tests.
 */
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service_app.hpp"
#include "test_support.hpp"

namespace murvane::service::testing {

struct JsonReply {
  // Stays 0 when no response arrived at all.
  unsigned status = 0;
  nlohmann::json body;  // null when the body is empty or not JSON
  RawResponse raw;
};

// The whole service on a free port with a fresh data directory, fast
// password hashing and generous rate limits unless a test asks otherwise.
class AccountFixture : public ::testing::Test {
 protected:
  // Minimal password cost keeps hashing quick, and the high limits keep the many requests of one
  // test from being throttled; tests that probe limits pass their own settings to start.
  static accounts::AccountSettings test_settings() {
    accounts::AccountSettings settings;
    settings.password_cost = accounts::PasswordCost::minimal;
    settings.auth_per_address = {1000, 10000};
    settings.per_user = {1000, 10000};
    return settings;
  }

  void start(accounts::AccountSettings settings = test_settings()) {
    state_ = open_service_state(temp_.path() / "data", temp_.path() / "web", settings);
    // The router is built over *state_, so tests that restart reset server_ before state_.
    server_.emplace(build_router(*state_));
    // Must run after the server exists, because port() reads the port it bound.
    state_->accounts->files.set_public_url("http://127.0.0.1:" + std::to_string(port()));
  }

  void SetUp() override { start(); }

  std::uint16_t port() const { return server_->port(); }
  db::Database& database() { return state_->database; }
  accounts::AccountServices& services() { return *state_->accounts; }

  // Sends JSON (or raw text when `raw_body` is set) with optional headers.
  JsonReply call(std::string_view method, std::string_view target,
                 const std::optional<nlohmann::json>& body = std::nullopt,
                 std::string headers = {}) {
    // Content-Type is added only when there is a JSON body; every entry in headers must end in
    // CRLF, as bearer shows.
    std::string text;
    if (body) {
      text = body->dump();
      headers += "Content-Type: application/json\r\n";
    }
    return finish(request(port(), method, target, text, headers));
  }

  JsonReply call_raw(std::string_view method, std::string_view target, std::string_view text,
                     std::string headers = {}) {
    return finish(request(port(), method, target, text, headers));
  }

  static std::string bearer(const std::string& token) {
    return "Authorization: Bearer " + token + "\r\n";
  }

  static nlohmann::json legal_acceptances() {
    return nlohmann::json::array({{{"slug", "terms-of-service"}, {"version", "2025-01-15"}},
                                  {{"slug", "privacy-policy"}, {"version", "2025-01-15"}}});
  }

  static nlohmann::json registration(const std::string& username) {
    return {{"username", username},
            {"email", username + "@example.org"},
            {"password", "correct horse battery"},
            {"acceptedLegalDocuments", legal_acceptances()}};
  }

  // Registers `username` and returns the session grant.
  nlohmann::json register_user(const std::string& username, std::string headers = {}) {
    const auto reply = call("POST", "/api/auth/register", registration(username), headers);
    EXPECT_EQ(reply.status, 200u) << reply.raw.body;
    return reply.body;
  }

  std::int64_t count(const std::string& sql) {
    const auto text = database().query_text(sql);
    // Returns -1 when the query yields no text, so a failed query differs from a count of zero;
    // std::stoll throws if the text is not numeric.
    return text ? std::stoll(*text) : -1;
  }

  TempDir temp_;
  std::unique_ptr<ServiceState> state_;
  std::optional<RunningServer> server_;

 private:
  static JsonReply finish(const std::optional<RawResponse>& response) {
    JsonReply reply;
    if (!response) {
      // A missing response is a non-fatal failure, and the reply keeps status 0 and a null body.
      ADD_FAILURE() << "no response";
      return reply;
    }
    reply.status = response->status;
    reply.raw = *response;
    // Parsing with exceptions off gives a discarded value on bad input, which is replaced by null,
    // so an empty or non-JSON body reads as null.
    reply.body = nlohmann::json::parse(response->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
  }
};

// A multipart/form-data body with text fields in order and then the file.
struct Form {
  std::string boundary = "----murvane-test-boundary-7MA4YWxkTrZu0gW";
  std::string body;

  void field(const std::string& name, const std::string& value) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
            value + "\r\n";
  }
  void file(const std::string& name, const std::string& file_name, const std::string& content,
            const std::string& type = "application/octet-stream") {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
            "\"; filename=\"" + file_name + "\"\r\nContent-Type: " + type + "\r\n\r\n" + content +
            "\r\n";
  }
  // The closing delimiter is added here rather than stored in body, so more parts can still be
  // appended before finish.
  std::string finish() const { return body + "--" + boundary + "--\r\n"; }
  // Must be sent with the body from finish; parts are delimited by this same boundary.
  std::string header() const {
    return "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
  }
};

}  // namespace murvane::service::testing
