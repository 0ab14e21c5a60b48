/*
 * Runs the whole service in-process against a temporary data directory and a small web root, and
 * drives it over real HTTP from each test. SetUp writes the web files, opens the service state on
 * disk and starts a RunningServer around the router built from that state. Each test sends
 * requests to that server's port through the test_support helpers. The file outside.txt sits one
 * level above the web root, so the traversal test can prove that nothing outside the root is ever
 * served.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service_app.hpp"
#include "test_support.hpp"

namespace murvane::service {
namespace {

namespace fs = std::filesystem;
namespace bhttp = boost::beast::http;
using testing::request;
using testing::send_raw;
using testing::TempDir;
using testing::write_file;

// The whole service (health, web client, fallback rules) on a free port with
// its own data directory and web root.
class ServiceHttpTest : public ::testing::Test {
 protected:
  // The web files are written before the state and router are built, so every request a test sends
  // afterwards finds them on disk.
  void SetUp() override {
    const fs::path web = temp_.path() / "web";
    write_file(web / "index.html", "<!doctype html><title>app</title>");
    write_file(web / "assets" / "index-3f9a.js", "console.log(1)");
    write_file(web / "assets" / "style-77.css", "body{}");
    // The length 4 is given explicitly because the literal starts with a NUL byte, and the plain
    // const char* constructor would stop there and yield an empty string.
    write_file(web / "rnnoise.wasm", std::string("\0asm", 4));
    write_file(web / "sounds" / "voice" / "join.wav", "RIFF");
    // This file sits beside the web root rather than inside it, and it is the target every
    // traversal case tries to reach.
    write_file(temp_.path() / "outside.txt", "do not serve");
    state_ = open_service_state(temp_.path() / "data", web);
    // emplace constructs the server inside the optional, running the router built from the state
    // just opened.
    server_.emplace(build_router(*state_));
  }

  std::uint16_t port() const { return server_->port(); }

  // Members are destroyed in reverse order, so server_ goes first, then state_, then temp_. The
  // server built from *state_ therefore stops before that state is destroyed, and the directory is
  // removed last.
  TempDir temp_;
  std::unique_ptr<ServiceState> state_;
  std::optional<testing::RunningServer> server_;
};

TEST_F(ServiceHttpTest, HealthAnswersStatusAndVersion) {
  const auto response = request(port(), "GET", "/api/health");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200u);
  EXPECT_EQ(nlohmann::json::parse(response->body),
            nlohmann::json({{"status", "ok"}, {"version", "0.1.7"}}));
  // Opening the state creates murvane.db in the data directory; this checks that the file is
  // present once the service has answered.
  EXPECT_TRUE(fs::exists(temp_.path() / "data" / "murvane.db"));
}

TEST_F(ServiceHttpTest, ServesTheWebClient) {
  struct Case {
    const char* target;
    const char* content_type;
    const char* cache_control;
    const char* body_start;
  };
  // Hashed names under /assets get a year-long immutable cache, while the shell and the other
  // files get no-cache. The query string on the css case must not disturb the file lookup. The
  // wasm case has no body_start because its body begins with a NUL byte, so only its headers are
  // compared.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "no-cache", "<!doctype"},
      {"/index.html", "text/html; charset=utf-8", "no-cache", "<!doctype"},
      {"/assets/index-3f9a.js", "text/javascript; charset=utf-8",
       "public, max-age=31536000, immutable", "console"},
      {"/assets/style-77.css?v=2", "text/css; charset=utf-8", "public, max-age=31536000, immutable",
       "body"},
      {"/rnnoise.wasm", "application/wasm", "no-cache", nullptr},
      {"/sounds/voice/join.wav", "audio/wav", "no-cache", "RIFF"},
      // Application routes get the app shell.
      {"/invite/abc", "text/html; charset=utf-8", "no-cache", "<!doctype"},
      {"/en/invite/abc?x=1", "text/html; charset=utf-8", "no-cache", "<!doctype"},
  };
  for (const auto& c : cases) {
    const auto response = request(port(), "GET", c.target);
    ASSERT_TRUE(response) << c.target;
    EXPECT_EQ(response->status, 200u) << c.target;
    EXPECT_EQ(response->header(bhttp::field::content_type), c.content_type) << c.target;
    EXPECT_EQ(response->header(bhttp::field::cache_control), c.cache_control) << c.target;
    EXPECT_EQ(response->headers["X-Content-Type-Options"], "nosniff") << c.target;
    if (c.body_start) {
      EXPECT_TRUE(response->body.starts_with(c.body_start)) << c.target;
    }
  }

  // HEAD answers with the headers a GET would have: "console.log(1)" is 14 bytes, so
  // Content-Length is 14 while the body stays empty.
  const auto head = request(port(), "HEAD", "/assets/index-3f9a.js");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200u);
  EXPECT_EQ(head->header(bhttp::field::content_length), "14");
  EXPECT_EQ(head->body, "");
}

TEST_F(ServiceHttpTest, RefusesTraversalAndKeepsApiPathsOffTheFallback) {
  // Each target either climbs out of the web root (plainly or with percent-encoded dots), carries
  // an encoded slash, an encoded or raw backslash, or a NUL, names a missing file, or lies under
  // /api or /hubs. Unlike /invite/abc above, all of them must get the JSON not-found error instead
  // of the app shell.
  const char* targets[] = {
      "/../outside.txt",
      "/assets/../../outside.txt",
      "/%2e%2e/outside.txt",
      "/%2E%2e/outside.txt",
      "/assets/%2e%2e/%2e%2e/outside.txt",
      "/..%2foutside.txt",
      "/..%2Foutside.txt",
      "/..%5coutside.txt",
      "/..\\outside.txt",
      "/index.html%00",
      "/missing.js",
      "/api/unknown",
      "/api/unknown/deeper",
      "/hubs/chat",
  };
  for (const char* target : targets) {
    const auto response = request(port(), "GET", target);
    ASSERT_TRUE(response) << target;
    EXPECT_EQ(response->status, 404u) << target;
    // The body must never contain the text of outside.txt, whatever status came with it.
    EXPECT_EQ(response->body.find("do not serve"), std::string::npos) << target;
    const auto body = nlohmann::json::parse(response->body);
    EXPECT_EQ(body["code"], "common.not_found") << target;
    EXPECT_TRUE(body["message"].is_string()) << target;
    EXPECT_TRUE(body["metadata"].is_object()) << target;
  }

  // The negotiate route exists for POST only; a GET must not reach the web client.
  const auto negotiate = request(port(), "GET", "/hubs/chat/negotiate");
  ASSERT_TRUE(negotiate);
  EXPECT_EQ(negotiate->status, 405u);
  EXPECT_EQ(negotiate->body.find("<html"), std::string::npos);
}

TEST_F(ServiceHttpTest, WrongMethodsAndBrokenRequests) {
  auto response = request(port(), "POST", "/api/health", "{}");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 405u);

  // The web client fallback only answers GET and HEAD, and it lists exactly those in the Allow
  // header.
  response = request(port(), "POST", "/", "{}");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 405u);
  EXPECT_EQ(response->header(bhttp::field::allow), "GET, HEAD");

  // An unknown API path still answers 404 under POST rather than 405.
  response = request(port(), "POST", "/api/unknown", "{}");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404u);

  // A request line that does not parse as HTTP gets 400.
  response = send_raw(port(), "NOT A REQUEST\r\n\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 400u);

  // A declared body of 5000000 bytes is refused with 413 from the header alone; no body bytes are
  // ever sent.
  response =
      send_raw(port(), "POST /api/unknown HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413u);

  // After the broken and oversized requests, the server still answers a normal request.
  response = request(port(), "GET", "/api/health");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200u);
}

}  // namespace
}  // namespace murvane::service
