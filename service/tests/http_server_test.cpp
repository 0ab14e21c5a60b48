/*
 * Runs the HTTP server end to end over loopback sockets. Each test starts a RunningServer around
 * the router from echo_router, sometimes with a ServerConfig or an UpgradeRegistry, and talks to
 * it through the request and send_raw helpers or a plain Boost.Asio socket. The tests check JSON
 * answers and error bodies, keep-alive, body limits taken from headers and from chunked streams,
 * 4xx answers to malformed input, request logging, CORS headers and handing upgrades to a
 * registered handler. printable_text is called directly. Logging tests read their entries only
 * after the server's scope has closed.
 */
#include "http/http_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <nlohmann/json.hpp>

#include "http/api_error.hpp"
#include "log.hpp"
#include "test_support.hpp"

namespace murvane::service::http {
namespace {

using testing::request;
using testing::RunningServer;
using testing::send_raw;

// GET /api/ping answers a fixed object. POST /api/echo returns the parsed body, so malformed JSON
// surfaces as the parser's error. POST /api/small reports its body size and carries its own body
// limit.
Router echo_router() {
  Router router;
  router.add(bhttp::verb::get, "/api/ping", [](const RequestContext&) -> Response {
    return json_response(bhttp::status::ok, {{"pong", true}});
  });
  router.add(bhttp::verb::post, "/api/echo", [](const RequestContext& context) -> Response {
    return json_response(bhttp::status::ok, parse_json_body(context.request));
  });
  router.add(
      bhttp::verb::post, "/api/small",
      [](const RequestContext& context) -> Response {
        return json_response(bhttp::status::ok, {{"size", context.request.body().size()}});
      },
      RouteOptions{16});
  return router;
}

// Throws if the body is not JSON, which fails the test instead of letting a non-JSON error page
// pass.
nlohmann::json json_of(const testing::RawResponse& response) {
  return nlohmann::json::parse(response.body);
}

TEST(HttpServer, AnswersJsonAndErrorBodies) {
  RunningServer server(echo_router());
  auto response = request(server.port(), "GET", "/api/ping");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200u);
  EXPECT_EQ(json_of(*response), nlohmann::json({{"pong", true}}));
  EXPECT_EQ(response->header(bhttp::field::content_type), "application/json; charset=utf-8");

  response = request(server.port(), "POST", "/api/echo", R"({"a":[1,2]})");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200u);
  EXPECT_EQ(json_of(*response)["a"][1], 2);

  // The bodies are an unterminated object, an empty body, a cut-off array and a lone byte that is
  // not valid UTF-8. Each must give 400 with the code, message and metadata error shape.
  for (const char* bad : {"{", "", "[1,", "\xff"}) {
    response = request(server.port(), "POST", "/api/echo", bad);
    ASSERT_TRUE(response) << bad;
    EXPECT_EQ(response->status, 400u) << bad;
    const auto body = json_of(*response);
    EXPECT_EQ(body["code"], "common.invalid_json");
    EXPECT_TRUE(body["message"].is_string());
    EXPECT_TRUE(body["metadata"].is_object());
  }

  // The path exists, but only for POST. This gives 405 rather than 404, so a path match with the
  // wrong method is told apart from no match at all.
  response = request(server.port(), "GET", "/api/echo");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 405u);
  EXPECT_EQ(json_of(*response)["code"], "common.method_not_allowed");
}

TEST(HttpServer, KeepsConnectionsAlive) {
  RunningServer server(echo_router());
  namespace net = boost::asio;
  net::io_context io;
  tcp::socket socket(io);
  // One socket carries three requests. The shared flat_buffer keeps any bytes read past one
  // response for the next read, and the later round trips only complete if the server left the
  // connection open.
  socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
  beast::flat_buffer buffer;
  for (int i = 0; i < 3; ++i) {
    const std::string raw = "GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n";
    net::write(socket, net::buffer(raw));
    bhttp::response<bhttp::string_body> response;
    bhttp::read(socket, buffer, response);
    EXPECT_EQ(response.result_int(), 200u);
    EXPECT_TRUE(response.keep_alive());
  }
}

TEST(HttpServer, RefusesOversizedBodies) {
  RunningServer server(echo_router());
  // Declared too large: refused from the header alone, before any body.
  auto response = send_raw(server.port(),
                           "POST /api/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413u);
  EXPECT_EQ(json_of(*response)["code"], "common.payload_too_large");
  // /api/echo sets no RouteOptions, so the default limit is the one reported in the error
  // metadata.
  EXPECT_EQ(json_of(*response)["metadata"]["maxBytes"], kDefaultBodyLimit);

  // A huge declared length must not be trusted for an allocation either.
  response = send_raw(server.port(),
                      "POST /api/echo HTTP/1.1\r\nHost: x\r\n"
                      "Content-Length: 18446744073709551615\r\n\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413u);

  // Chunked bodies are counted as they arrive, against the route's own limit.
  response = send_raw(server.port(),
                      "POST /api/small HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "10\r\n0123456789abcdef\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 413u);
  EXPECT_EQ(json_of(*response)["metadata"]["maxBytes"], 16);

  // A body of exactly 16 bytes is accepted, so the limit is inclusive.
  response = request(server.port(), "POST", "/api/small", "0123456789abcdef");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200u) << "exactly the limit is fine";

  // After three refusals, a plain request still succeeds, so refusing a body does not stop the
  // server.
  response = request(server.port(), "GET", "/api/ping");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200u);
}

TEST(HttpServer, MalformedRequestsGet4xxAndTheServerCarriesOn) {
  RunningServer server(echo_router());
  const std::string huge_header =
      "GET /api/ping HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n";
  // The cases are: a bad request line, a line with no target or version, an unknown HTTP version,
  // a header without a colon, a non-numeric Content-Length, two conflicting Content-Length
  // headers, a NUL byte inside the target, and a 64 KiB header.
  const std::string cases[] = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET /api/ping HTTP/9.9\r\n\r\n",
      "GET /api/ping HTTP/1.1\r\nNo colon here\r\n\r\n",
      "GET /api/ping HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n",
      "GET /api/ping HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
      std::string("GET /api/") + '\0' + "ping HTTP/1.1\r\nHost: x\r\n\r\n",
      huge_header,
  };
  for (const auto& raw : cases) {
    const auto response = send_raw(server.port(), raw);
    // send_raw may return nothing if the server just drops the connection. Only answers that do
    // arrive are checked to be 4xx with a JSON code.
    if (response) {
      EXPECT_GE(response->status, 400u) << raw.substr(0, 40);
      EXPECT_LT(response->status, 500u) << raw.substr(0, 40);
      EXPECT_TRUE(json_of(*response)["code"].is_string());
    }
  }
  const auto response = request(server.port(), "GET", "/api/ping");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200u);
  // The exact statuses are pinned for two cases: 431 for the oversized header and 400 for the bad
  // request line.
  EXPECT_EQ(send_raw(server.port(), huge_header)->status, 431u);
  EXPECT_EQ(send_raw(server.port(), "GARBAGE\r\n\r\n")->status, 400u);
}

TEST(HttpServer, LogsPathWithoutQueryAndStatus) {
  std::mutex mutex;
  std::vector<RequestLogEntry> entries;
  ServerConfig config;
  // The logger runs on server threads, so pushes and the final reads share one mutex.
  config.logger = [&](const RequestLogEntry& entry) {
    std::lock_guard lock(mutex);
    entries.push_back(entry);
  };
  {
    // The inner scope destroys the server before the entries are read, so both requests have been
    // logged by then.
    RunningServer server(echo_router(), config);
    // The query holds the token, and the logged path must end before the '?'.
    request(server.port(), "GET", "/api/ping?access_token=secret-token");
    request(server.port(), "GET", "/api/nothing?token=secret-token", "",
            "Authorization: Bearer secret-token\r\n");
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].method, "GET");
  EXPECT_EQ(entries[0].path, "/api/ping");
  EXPECT_EQ(entries[0].status, 200u);
  EXPECT_GE(entries[0].duration_ms, 0.0);
  EXPECT_EQ(entries[1].path, "/api/nothing");
  // A request that matched no route is still logged, with its 404 status.
  EXPECT_EQ(entries[1].status, 404u);
}

TEST(HttpServer, LogsControlCharactersOfTheTargetAsQuestionMarks) {
  std::mutex mutex;
  std::vector<RequestLogEntry> entries;
  ServerConfig config;
  config.logger = [&](const RequestLogEntry& entry) {
    std::lock_guard lock(mutex);
    entries.push_back(entry);
  };
  struct Case {
    std::string target;
    std::string logged;
  };
  // Raw bytes as a client may send them in the request line.
  const std::vector<Case> cases = {
      {std::string("/api/a\x85") + "b", "/api/a?b"},        // C1 NEXT LINE as a stray byte
      {std::string("/api/a\xc2\x85") + "b", "/api/a?b"},    // ... and as UTF-8
      {std::string("/api/\xc2\x9b") + "31m", "/api/?31m"},  // C1 CONTROL SEQUENCE INTRODUCER
      {"/api/\x9b\x80\x9f", "/api/???"},                    // stray C1 bytes
      {"/api/\xc2\xa0\xc4\x9f", "/api/\xc2\xa0\xc4\x9f"},   // NBSP and g-breve stay
      {"/api/\xe2\x80\xa8", "/api/\xe2\x80\xa8"},           // other UTF-8 stays as it is
      {"/api/\xc3(", "/api/?("},                            // a broken sequence
  };
  {
    RunningServer server(echo_router(), config);
    for (const auto& c : cases) {
      send_raw(server.port(),
               "GET " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(entries[i].path, cases[i].logged) << i;
  }
}

TEST(HttpServer, PrintableTextKeepsLogLinesToOneLine) {
  struct Case {
    std::string text;
    std::string printable;
  };
  // A valid control code point becomes one '?', while each byte of an invalid sequence becomes its
  // own '?'. For example, the overlong "\xe0\x80\x80" gives three marks and the truncated
  // "\xe2\x82" gives two. Percent escapes are not decoded, so "%0A" stays as text.
  const std::vector<Case> cases = {
      {"plain text / with ? and %0A", "plain text / with ? and %0A"},
      {std::string("a\0b", 3), "a?b"},
      {"line\nbreak\r\ttab\x1b[2J\x7f", "line?break??tab?[2J?"},
      {"\xc2\x80 \xc2\x9f \xc2\xa0", "? ? \xc2\xa0"},  // C1 bounds, and the first after them
      {"\x80\x9f\xa0\xff", "????"},                    // bytes that start nothing
      {"\xe0\x80\x80 \xed\xa0\x80", "??? ???"},        // overlong form and surrogate
      {"\xf0\x9f\x98\x80 \xe2\x82\xac", "\xf0\x9f\x98\x80 \xe2\x82\xac"},
      {"\xf4\x90\x80\x80", "????"},  // past U+10FFFF
      {"end\xe2\x82", "end??"},      // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.text), c.printable) << c.text;
}

TEST(HttpServer, AnswersCorsOnlyForConfiguredOriginsOnApiPaths) {
  ServerConfig config;
  // The origin is matched as the whole string: a longer origin that merely starts with it gets no
  // headers.
  config.cors_origins = {"murvane-app://localhost"};
  RunningServer server(echo_router(), config);

  // The preflight gets 204, echoes the origin, allows credentials and repeats the requested
  // headers exactly as sent.
  auto preflight = request(server.port(), "OPTIONS", "/api/echo", "",
                           "Origin: murvane-app://localhost\r\n"
                           "Access-Control-Request-Method: POST\r\n"
                           "Access-Control-Request-Headers: authorization, content-type\r\n");
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204u);
  EXPECT_EQ(preflight->header(bhttp::field::access_control_allow_origin),
            "murvane-app://localhost");
  EXPECT_EQ(preflight->header(bhttp::field::access_control_allow_credentials), "true");
  EXPECT_EQ(preflight->header(bhttp::field::access_control_allow_headers),
            "authorization, content-type");

  auto answer = request(server.port(), "POST", "/api/echo", R"({"a":1})",
                        "Origin: murvane-app://localhost\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200u);
  EXPECT_EQ(answer->header(bhttp::field::access_control_allow_origin), "murvane-app://localhost");
  // Vary: Origin is set because the answer's headers depend on the request's Origin.
  EXPECT_EQ(answer->header(bhttp::field::vary), "Origin");

  // Errors carry the headers too, or the page could not read the error body.
  answer = request(server.port(), "GET", "/api/nothing", "", "Origin: murvane-app://localhost\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404u);
  EXPECT_EQ(answer->header(bhttp::field::access_control_allow_origin), "murvane-app://localhost");

  // Other origins, and paths outside the API, get no CORS headers at all.
  for (const auto& [path, origin] : std::vector<std::pair<std::string, std::string>>{
           {"/api/ping", "https://evil.example"},
           {"/api/ping", "murvane-app://localhost.evil"},
           {"/index.html", "murvane-app://localhost"}}) {
    answer = request(server.port(), "GET", path, "", "Origin: " + origin + "\r\n");
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->header(bhttp::field::access_control_allow_origin), "") << origin;
  }
  // A preflight from an unlisted origin gets neither 204 nor an allow-origin header.
  preflight = request(server.port(), "OPTIONS", "/api/echo", "",
                      "Origin: https://evil.example\r\nAccess-Control-Request-Method: POST\r\n");
  ASSERT_TRUE(preflight);
  EXPECT_NE(preflight->status, 204u);
  EXPECT_EQ(preflight->header(bhttp::field::access_control_allow_origin), "");
}

TEST(HttpServer, HandsRegisteredUpgradesToTheirHandler) {
  namespace websocket = beast::websocket;
  UpgradeRegistry upgrades;
  // A minimal echo endpoint standing in for a real WebSocket service.
  upgrades.add("/ws/echo", [](tcp::socket socket, Request request, beast::flat_buffer) {
    auto ws = std::make_shared<websocket::stream<tcp::socket>>(std::move(socket));
    auto buffer = std::make_shared<beast::flat_buffer>();
    ws->async_accept(request, [ws, buffer](beast::error_code ec) {
      if (ec) return;
      ws->async_read(*buffer, [ws, buffer](beast::error_code ec, std::size_t) {
        if (ec) return;
        // The reply is marked as text, so "hello" comes back as a text frame.
        ws->text(true);
        ws->async_write(buffer->data(), [ws, buffer](beast::error_code, std::size_t) {});
      });
    });
  });
  RunningServer server(echo_router(), {}, std::move(upgrades));

  boost::asio::io_context io;
  websocket::stream<tcp::socket> client(io);
  client.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
  // The query string does not stop the upgrade from matching /ws/echo.
  client.handshake("127.0.0.1", "/ws/echo?access_token=x");
  client.write(boost::asio::buffer(std::string("hello")));
  beast::flat_buffer buffer;
  client.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "hello");
  beast::error_code ignored;
  client.close(websocket::close_code::normal, ignored);

  // Upgrades elsewhere are ordinary requests.
  const auto refusal = send_raw(server.port(),
                                "GET /ws/other HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\n"
                                "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status, 404u);
}

}  // namespace
}  // namespace murvane::service::http
