/*
 * Runs the link preview resolver against a real HTTP server on loopback and checks what it
 * fetches, follows and refuses. PageServer accepts connections on its own io_context thread, looks
 * each request target up in a route table filled by route(), and answers with a canned Reply that
 * may also trickle or stay silent. It counts requests and records Host headers, so tests can
 * assert how many fetches reached it and under what name. Most resolvers come from
 * allow_loopback_host(), and the last fixture drives the same resolver through the service router
 * to check status codes, error codes and per-user limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "account_fixture.hpp"
#include "linkpreview/link_preview_service.hpp"

namespace murvane::service::linkpreview {
namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;
using json = nlohmann::json;
using namespace std::chrono_literals;

// What the page server answers on one path.
struct Reply {
  // The defaults describe an ordinary HTML page with status 200, so each route overrides only the
  // fields it needs through designated initializers.
  unsigned status = 200;
  // An empty content_type leaves the Content-Type header out entirely (see answer()), which is how
  // the untyped case is produced.
  std::string content_type = "text/html; charset=utf-8";
  std::string body{};
  // Sent as a Location header only when non-empty, and paired with a 3xx status in the redirect
  // tests.
  std::string location{};
  // Send the head and `body`, then a comment every 50 ms, never finishing.
  bool trickle = false;
  // Accept the request and never answer.
  bool silent = false;
};

// A small web server on a loopback address, run by one thread. It records
// every request it receives.
class PageServer {
 public:
  // Binding to port 0 lets the system choose a free port, which port() and origin() read back from
  // the acceptor. accept() is queued before the thread starts run(), because run() returns at once
  // when it has no pending work.
  explicit PageServer(const std::string& address = "127.0.0.1")
      : acceptor_(io_, tcp::endpoint(net::ip::make_address(address), 0)) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // Stopping the context abandons pending accepts, reads, timers and trickling writes, so silent
  // and trickling sessions do not hold up the join. The join must follow stop and come before the
  // members are destroyed.
  ~PageServer() {
    io_.stop();
    thread_.join();
  }

  // Replaces any earlier reply for the same target. Targets are matched exactly, query string
  // included, so the resolver has to drop a URL fragment for a route to match. The mutex guards
  // routes_ against answer() on the server thread.
  void route(const std::string& target, Reply reply) {
    const std::lock_guard lock(mutex_);
    routes_[target] = std::move(reply);
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string origin() const {
    return "http://" + acceptor_.local_endpoint().address().to_string() + ":" +
           std::to_string(port());
  }
  // Atomic, so it is read without the mutex. It counts only requests that were fully read, not
  // bare connections.
  int requests() const { return requests_; }
  // Returns a copy of the Host header of every answered request, in arrival order.
  std::vector<std::string> hosts() const {
    const std::lock_guard lock(mutex_);
    return hosts_;
  }

 private:
  // Per-connection state that the handlers share through shared_ptr, so it lives as long as any
  // queued operation holds it. out keeps the written bytes alive until async_write completes.
  struct Session {
    explicit Session(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
    tcp::socket socket;
    net::steady_timer timer;
    beast::flat_buffer buffer;
    bhttp::request<bhttp::string_body> request;
    std::string out;
  };

  // Each accepted socket gets its own Session and an async read of one request. accept() requeues
  // itself right away, so several connections can be open at once. Any accept error, such as the
  // acceptor closing, ends the loop.
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto session = std::make_shared<Session>(std::move(socket));
      bhttp::async_read(session->socket, session->buffer, session->request,
                        [this, session](boost::system::error_code read_ec, std::size_t) {
                          if (!read_ec) answer(session);
                        });
      accept();
    });
  }

  // Counts the request, records its Host and copies the matching reply out under the lock, so the
  // write itself runs without the mutex. An unknown target gets a 404 whose body still carries an
  // HTML title.
  void answer(const std::shared_ptr<Session>& session) {
    Reply reply;
    {
      const std::lock_guard lock(mutex_);
      ++requests_;
      hosts_.emplace_back(session->request[bhttp::field::host]);
      const auto it = routes_.find(std::string(session->request.target()));
      if (it == routes_.end()) {
        reply.status = 404;
        reply.body = "<title>Not found</title>";
      } else {
        reply = it->second;
      }
    }
    // A silent reply writes nothing. A one-hour timer holds the shared_ptr, so the socket stays
    // open and the client waits until its own deadline or until io_ stops.
    if (reply.silent) {
      session->timer.expires_after(1h);
      session->timer.async_wait([session](boost::system::error_code) {});
      return;
    }
    std::string& out = session->out;
    // The head is built by hand so that Content-Type, Location and Content-Length can each be left
    // out.
    out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
    if (!reply.content_type.empty()) out += "Content-Type: " + reply.content_type + "\r\n";
    if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
    // Without Content-Length, and with Connection: close, a trickling body has no defined end, so
    // the client can only stop at its deadline.
    if (!reply.trickle) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    // Every reply closes the connection, so each redirect hop needs a new connection and counts as
    // a new request.
    out += "Connection: close\r\n\r\n" + reply.body;
    net::async_write(
        session->socket, net::buffer(out),
        [this, session, trickle = reply.trickle](boost::system::error_code ec, std::size_t) {
          // Only a trickling reply goes on after the first write. Otherwise the session is
          // released once this handler returns.
          if (!ec && trickle) drip(session);
        });
  }

  // Writes one HTML comment every 50 ms while writes succeed. The loop ends when a write fails
  // after the client disconnects, or when the timer wait fails after io_ stops.
  void drip(const std::shared_ptr<Session>& session) {
    session->timer.expires_after(50ms);
    session->timer.async_wait([this, session](boost::system::error_code ec) {
      if (ec) return;
      // The previous write finished before this timer was armed, so out can be overwritten.
      session->out = "<!-- still loading -->\n";
      net::async_write(session->socket, net::buffer(session->out),
                       [this, session](boost::system::error_code write_ec, std::size_t) {
                         if (!write_ec) drip(session);
                       });
    });
  }

  net::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  // Guards routes_ and hosts_. It is mutable so that the const hosts() can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, Reply> routes_;
  std::vector<std::string> hosts_;
  std::atomic<int> requests_{0};
};

// Has entity-encoded og:title and og:description, a site name and a relative image path. The tests
// expect the entities decoded, the spaces and the newline reference in the description collapsed
// to single spaces, and the image resolved against the page origin.
const char* const kArticle = R"(<!doctype html>
<html><head>
<meta charset="utf-8">
<title>Fallback title</title>
<meta property="og:title" content="Ay &amp; Y&#x131;ld&#305;z &mdash; &quot;Gece&quot;">
<meta property="og:description" content="A   story&#10;about the night sky.">
<meta property="og:site_name" content="Gazete">
<meta property="og:image" content="/images/moon.jpg?size=large">
</head><body><p>Text</p></body></html>)";

LinkPreviewSettings allow_loopback_host() {
  LinkPreviewSettings settings;
  settings.allowed_ranges = {*parse_address_range("127.0.0.1/32")};
  settings.limits.total_timeout = 2s;
  settings.limits.connect_timeout = 1s;
  settings.cache_entries = 0;
  return settings;
}

class LinkPreviewFetchTest : public ::testing::Test {
 protected:
  PageServer pages_;
};

// The input is padded with spaces and carries a fragment. The resolver trims the spaces, the
// server sees the target without the fragment, and the preview still echoes the URL with its
// fragment. The Host header is the IP and port exactly as written.
TEST_F(LinkPreviewFetchTest, BuildsPreviewFromOpenGraphTagsWithAbsoluteImage) {
  pages_.route("/articles/moon?ref=chat", Reply{.body = kArticle});
  LinkPreviewResolver resolver(allow_loopback_host());
  const std::string url = pages_.origin() + "/articles/moon?ref=chat#comments";
  const auto preview = resolver.resolve("  " + url + " ");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->url, url);  // the address as sent, so that the client can match it
  EXPECT_EQ(preview->title, "Ay & Y\xC4\xB1ld\xC4\xB1z \xE2\x80\x94 \"Gece\"");
  EXPECT_EQ(preview->description, "A story about the night sky.");
  EXPECT_EQ(preview->site_name, "Gazete");
  EXPECT_EQ(preview->image_url, pages_.origin() + "/images/moon.jpg?size=large");
  EXPECT_EQ(pages_.hosts(), std::vector<std::string>{"127.0.0.1:" + std::to_string(pages_.port())});
}

// /start answers 301 with a relative Location and /hop answers 307 with an absolute one. The
// relative pic.png resolves against /docs/final, giving /docs/pic.png, while preview->url stays
// /start. Each hop is one request, three in all.
TEST_F(LinkPreviewFetchTest, FollowsRedirectsAndResolvesImagesAgainstTheFinalPage) {
  pages_.route("/start", Reply{.status = 301, .location = "/hop"});
  pages_.route("/hop", Reply{.status = 307, .location = pages_.origin() + "/docs/final"});
  pages_.route("/docs/final", Reply{.body = "<meta property=og:title content=Final>"
                                            "<meta property=og:image content=pic.png>"});
  LinkPreviewResolver resolver(allow_loopback_host());
  const auto preview = resolver.resolve(pages_.origin() + "/start");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->url, pages_.origin() + "/start");
  EXPECT_EQ(preview->title, "Final");
  EXPECT_EQ(preview->image_url, pages_.origin() + "/docs/pic.png");
  EXPECT_EQ(pages_.requests(), 3);
}

// Resolving /r1 goes r1→r2→r3→r4: three redirects, four requests, and it succeeds. Resolving /r0
// requests r0 through r3 and stops at the fourth redirect without asking for r4, giving 4 + 4 = 8.
// A redirect to a file: URL gives no preview rather than an error.
TEST_F(LinkPreviewFetchTest, StopsAfterThreeRedirects) {
  pages_.route("/r0", Reply{.status = 302, .location = "/r1"});
  pages_.route("/r1", Reply{.status = 302, .location = "/r2"});
  pages_.route("/r2", Reply{.status = 302, .location = "/r3"});
  pages_.route("/r3", Reply{.status = 302, .location = "/r4"});
  pages_.route("/r4", Reply{.body = "<title>Reached</title>"});
  pages_.route("/bad-scheme", Reply{.status = 302, .location = "file:///etc/passwd"});
  LinkPreviewResolver resolver(allow_loopback_host());
  // Three redirects are followed...
  const auto reached = resolver.resolve(pages_.origin() + "/r1");
  ASSERT_TRUE(reached);
  EXPECT_EQ(reached->title, "Reached");
  EXPECT_EQ(pages_.requests(), 4);
  // ...a fourth is not.
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/r0"));
  EXPECT_EQ(pages_.requests(), 8);
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/bad-scheme"));
}

// Each refused redirect costs pages_ only its first hop, so it ends with 3 requests, and inside
// receives none whether named by dotted or hex address. A refused redirect returns no preview,
// whereas a forbidden address given directly throws.
TEST_F(LinkPreviewFetchTest, RefusesRedirectsToForbiddenAddresses) {
  // A second server on another loopback address, which is not allowed.
  PageServer inside("127.0.0.2");
  inside.route("/secret", Reply{.body = "<title>Internal</title>"});
  pages_.route("/to-inside", Reply{.status = 302, .location = inside.origin() + "/secret"});
  pages_.route("/to-metadata",
               Reply{.status = 302, .location = "http://169.254.169.254/latest/meta-data/"});
  // 0x7f000002 is 127.0.0.2 to the system resolver.
  pages_.route("/to-hex",
               Reply{.status = 302,
                     .location = "http://0x7f000002:" + std::to_string(inside.port()) + "/secret"});
  LinkPreviewResolver resolver(allow_loopback_host());
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/to-inside"));
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/to-metadata"));
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/to-hex"));
  EXPECT_EQ(inside.requests(), 0);
  EXPECT_EQ(pages_.requests(), 3);
}

// Default settings allow no loopback, unspecified, link-local or private address in any spelling:
// a name, IPv4-mapped IPv6, a decimal integer, and short or hex IPv4 forms. Each one throws
// ApiError with kPreviewForbidden and 422 before connecting, so pages_ stays at zero requests.
TEST_F(LinkPreviewFetchTest, RefusesLoopbackWithoutTheAllowSetting) {
  pages_.route("/", Reply{.body = kArticle});
  LinkPreviewSettings settings;
  settings.limits.total_timeout = 2s;
  LinkPreviewResolver resolver(settings);
  const std::string port = std::to_string(pages_.port());
  for (const std::string& url : std::vector<std::string>{
           "http://127.0.0.1:" + port + "/", "http://localhost:" + port + "/",
           "http://[::ffff:127.0.0.1]:" + port + "/", "http://2130706433:" + port + "/",
           "http://0x7f.1:" + port + "/", "http://127.1:" + port + "/",
           "http://[::1]:" + port + "/", "http://0.0.0.0:" + port + "/", "http://169.254.169.254/",
           "http://10.0.0.1/"}) {
    try {
      resolver.resolve(url);
      ADD_FAILURE() << url << " was not refused";
    } catch (const http::ApiError& error) {
      EXPECT_EQ(error.code(), kPreviewForbidden) << url;
      EXPECT_EQ(error.status(), http::bhttp::status::unprocessable_entity) << url;
    }
  }
  EXPECT_EQ(pages_.requests(), 0);
}

// Anything that is not an http or https URL with a host and without user info is invalid, with
// 400. This is kept apart from forbidden addresses, which get 422. The empty string and a host
// without a scheme count as invalid too.
TEST_F(LinkPreviewFetchTest, RefusesInvalidAddresses) {
  LinkPreviewResolver resolver(allow_loopback_host());
  for (const char* url : {"ftp://example.com/", "javascript:alert(1)", "example.com", "",
                          "http://user@example.com/", "file:///etc/passwd"}) {
    try {
      resolver.resolve(url);
      ADD_FAILURE() << url << " was accepted";
    } catch (const http::ApiError& error) {
      EXPECT_EQ(error.code(), kPreviewInvalid) << url;
      EXPECT_EQ(error.status(), http::bhttp::status::bad_request) << url;
    }
  }
}

TEST_F(LinkPreviewFetchTest, ConnectsOnlyToTheAddressThatWasChecked) {
  pages_.route("/", Reply{.body = "<title>Resolved</title>"});
  std::atomic<int> lookups{0};
  // A name that would answer differently on a second lookup: the fetch asks
  // once and connects to what it checked.
  HostResolver rebinding = [&lookups](const std::string& host) {
    EXPECT_EQ(host, "rebind.test");
    return lookups++ == 0 ? std::vector<net::ip::address>{net::ip::make_address("127.0.0.1")}
                          : std::vector<net::ip::address>{net::ip::make_address("10.0.0.1")};
  };
  LinkPreviewResolver resolver(allow_loopback_host(), rebinding);
  const auto preview =
      resolver.resolve("http://rebind.test:" + std::to_string(pages_.port()) + "/");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->title, "Resolved");
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(pages_.hosts(),
            std::vector<std::string>{"rebind.test:" + std::to_string(pages_.port())});

  // A name with one public and one private address is refused outright.
  HostResolver mixed = [](const std::string&) {
    return std::vector<net::ip::address>{net::ip::make_address("93.184.216.34"),
                                         net::ip::make_address("192.168.1.10")};
  };
  // Default settings open no private range, so a single private address among the results makes
  // the whole name throw ApiError.
  LinkPreviewResolver mixed_resolver(LinkPreviewSettings{}, mixed);
  EXPECT_THROW(mixed_resolver.resolve("http://mixed.test/"), http::ApiError);

  // A public address on a port other than 80 and 443 is refused before any
  // connection is made.
  HostResolver public_host = [](const std::string&) {
    return std::vector<net::ip::address>{net::ip::make_address("93.184.216.34")};
  };
  LinkPreviewResolver port_resolver(LinkPreviewSettings{}, public_host);
  EXPECT_THROW(port_resolver.resolve("http://public.test:6379/"), http::ApiError);
  EXPECT_THROW(port_resolver.resolve("https://public.test:22/"), http::ApiError);

  // A name that does not resolve has no preview.
  HostResolver nothing = [](const std::string&) { return std::vector<net::ip::address>{}; };
  // An empty lookup result returns no preview instead of throwing, unlike a forbidden address.
  LinkPreviewResolver empty_resolver(LinkPreviewSettings{}, nothing);
  EXPECT_FALSE(empty_resolver.resolve("http://nowhere.test/"));
}

// JSON, PNG, untyped and 404 responses give no preview even though each body holds a title, and so
// does an HTML page with neither a title nor tags. XHTML is parsed like HTML.
TEST_F(LinkPreviewFetchTest, ParsesOnlyHtml) {
  pages_.route("/data.json", Reply{.content_type = "application/json",
                                   .body = R"({"title":"<title>Not a page</title>"})"});
  pages_.route("/image.png", Reply{.content_type = "image/png", .body = "<title>PNG</title>"});
  pages_.route("/untyped", Reply{.content_type = "", .body = "<title>Untyped</title>"});
  pages_.route("/xhtml",
               Reply{.content_type = "application/xhtml+xml", .body = "<title>XHTML page</title>"});
  pages_.route("/missing", Reply{.status = 404, .body = "<title>Not found</title>"});
  pages_.route("/empty", Reply{.body = "<html><body>No head at all</body></html>"});
  LinkPreviewResolver resolver(allow_loopback_host());
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/data.json"));
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/image.png"));
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/untyped"));
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/missing"));
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/empty"));
  const auto xhtml = resolver.resolve(pages_.origin() + "/xhtml");
  ASSERT_TRUE(xhtml);
  EXPECT_EQ(xhtml->title, "XHTML page");
}

TEST_F(LinkPreviewFetchTest, BoundsOversizedAndSlowPages) {
  // 3 MiB without </head>: only the first MiB is read, the title is in it.
  std::string big = "<html><head><title>Big page</title>";
  big += std::string(3 * 1024 * 1024, ' ');
  big += "<meta property=\"og:description\" content=\"beyond the limit\">";
  pages_.route("/big", Reply{.body = big});
  // The trickling page sends its head without </head> and never ends. Its title can only come from
  // what was read before the 2 s deadline.
  pages_.route("/slow", Reply{.body = "<head><title>Slow page</title>", .trickle = true});
  // Accepts the request and lets the deadline pass with nothing to parse.
  pages_.route("/silent", Reply{.silent = true});

  LinkPreviewResolver resolver(allow_loopback_host());
  // Timing starts before the big page, so the 15 s bound covers all three fetches.
  const auto started = std::chrono::steady_clock::now();
  const auto large = resolver.resolve(pages_.origin() + "/big");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->title, "Big page");
  EXPECT_FALSE(large->description);

  // The slow page never ends: what arrived before the deadline is used.
  const auto slow = resolver.resolve(pages_.origin() + "/slow");
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->title, "Slow page");
  // A server that never answers gives no preview.
  EXPECT_FALSE(resolver.resolve(pages_.origin() + "/silent"));
  // Two time-outs of 2 s each, with room for a slow machine; a fetch without
  // a deadline would hang here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
}

// The TLS handshake against a plain HTTP server fails, and that failure yields no preview rather
// than an exception.
TEST_F(LinkPreviewFetchTest, HttpsToAServerWithoutTlsGivesNoPreview) {
  pages_.route("/", Reply{.body = kArticle});
  LinkPreviewResolver resolver(allow_loopback_host());
  EXPECT_FALSE(resolver.resolve("https://127.0.0.1:" + std::to_string(pages_.port()) + "/"));
}

// With a cache of 8 entries, the second resolve of the same URL is answered from the cache, so the
// server sees only one request.
TEST_F(LinkPreviewFetchTest, CachesAnswersPerAddress) {
  pages_.route("/cached", Reply{.body = "<title>Once</title>"});
  auto settings = allow_loopback_host();
  settings.cache_entries = 8;
  LinkPreviewResolver resolver(settings);
  EXPECT_EQ(resolver.resolve(pages_.origin() + "/cached")->title, "Once");
  EXPECT_EQ(resolver.resolve(pages_.origin() + "/cached")->title, "Once");
  EXPECT_EQ(pages_.requests(), 1);
}

// The endpoint, through the whole service.
class LinkPreviewHttpTest : public testing::AccountFixture {
 protected:
  // Does nothing. Each test builds the service itself through start_with, which has to be called
  // before any request.
  void SetUp() override {}

  // Opens service state under the fixture's temporary directory and installs a resolver with the
  // given settings. Only then does it build the router from that state, so the endpoint uses this
  // resolver.
  void start_with(LinkPreviewSettings settings) {
    state_ = open_service_state(temp_.path() / "data", temp_.path() / "web", test_settings());
    state_->link_previews = std::make_unique<LinkPreviewResolver>(std::move(settings));
    server_.emplace(build_router(*state_));
  }

  // Posts the JSON body to the resolve endpoint with the token as a bearer credential.
  testing::JsonReply resolve(const json& body, const std::string& token) {
    return call("POST", "/api/link-previews/resolve", body, bearer(token));
  }

  // Each test gets its own page server, so request counts start at zero.
  PageServer pages_;
};

// A resolved page answers 200 with the preview in camelCase fields. A page with no preview still
// answers 200, with the literal body null. A request without a token gets 401 and the
// authentication error code.
TEST_F(LinkPreviewHttpTest, ResolvesForSignedInUsers) {
  start_with(allow_loopback_host());
  pages_.route("/a", Reply{.body = kArticle});
  pages_.route("/file.zip", Reply{.content_type = "application/zip", .body = "PK"});
  const std::string token = register_user("ada")["accessToken"];

  const auto reply = resolve({{"url", pages_.origin() + "/a"}}, token);
  ASSERT_EQ(reply.status, 200u) << reply.raw.body;
  EXPECT_EQ(reply.body["url"], pages_.origin() + "/a");
  EXPECT_EQ(reply.body["siteName"], "Gazete");
  EXPECT_EQ(reply.body["imageUrl"], pages_.origin() + "/images/moon.jpg?size=large");
  EXPECT_TRUE(reply.body["title"].is_string());
  EXPECT_TRUE(reply.body["description"].is_string());

  const auto none = resolve({{"url", pages_.origin() + "/file.zip"}}, token);
  EXPECT_EQ(none.status, 200u);
  EXPECT_EQ(none.raw.body, "null");

  const auto anonymous = call("POST", "/api/link-previews/resolve", json{{"url", "http://x/"}});
  EXPECT_EQ(anonymous.status, 401u);
  EXPECT_EQ(anonymous.body["code"], "auth.authentication_required");
}

// Default settings make the loopback page forbidden (422) without contacting it, while an
// unsupported scheme is invalid (400). A missing url, a non-string url, an empty url or one of
// 3000 characters fails validation. A malformed JSON body gets its own error code.
TEST_F(LinkPreviewHttpTest, ReportsInvalidAndForbiddenAddresses) {
  start_with(LinkPreviewSettings{});
  pages_.route("/", Reply{.body = kArticle});
  const std::string token = register_user("ada")["accessToken"];

  const auto loopback = resolve({{"url", pages_.origin() + "/"}}, token);
  EXPECT_EQ(loopback.status, 422u);
  EXPECT_EQ(loopback.body["code"], kPreviewForbidden);
  EXPECT_EQ(pages_.requests(), 0);

  const auto scheme = resolve({{"url", "gopher://example.com/"}}, token);
  EXPECT_EQ(scheme.status, 400u);
  EXPECT_EQ(scheme.body["code"], kPreviewInvalid);

  for (const json& body : {json::object(), json{{"url", 42}}, json{{"url", ""}},
                           json{{"url", std::string(3000, 'a')}}}) {
    const auto reply = resolve(body, token);
    EXPECT_EQ(reply.status, 400u) << body.dump();
    EXPECT_EQ(reply.body["code"], "common.validation_failed") << body.dump();
  }
  const auto not_json = call_raw("POST", "/api/link-previews/resolve",
                                 "{url:", bearer(token) + "Content-Type: application/json\r\n");
  EXPECT_EQ(not_json.status, 400u);
  EXPECT_EQ(not_json.body["code"], "common.invalid_json");
}

// With per_user set to {2, 1}, ada's first two resolves succeed and her third gets 429, while
// bob's first still succeeds, so the count is kept per user.
TEST_F(LinkPreviewHttpTest, LimitsEachUser) {
  auto settings = allow_loopback_host();
  settings.per_user = {2, 1};
  start_with(settings);
  pages_.route("/", Reply{.body = kArticle});
  const std::string ada = register_user("ada")["accessToken"];
  const std::string bob = register_user("bob")["accessToken"];
  EXPECT_EQ(resolve({{"url", pages_.origin() + "/"}}, ada).status, 200u);
  EXPECT_EQ(resolve({{"url", pages_.origin() + "/"}}, ada).status, 200u);
  const auto limited = resolve({{"url", pages_.origin() + "/"}}, ada);
  EXPECT_EQ(limited.status, 429u);
  EXPECT_EQ(limited.body["code"], "common.rate_limited");
  EXPECT_EQ(resolve({{"url", pages_.origin() + "/"}}, bob).status, 200u);
}

}  // namespace
}  // namespace murvane::service::linkpreview
