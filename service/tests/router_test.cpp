/*
 * Tests Router by registering handlers made by answer, which echo a fixed text followed by the
 * matched path parameters, and dispatching hand-built requests. The helpers read results from the
 * Response variant: status_of works on any alternative, while body_of expects a StringResponse.
 * The tests cover literal and placeholder segments, the 405 reply with Allow, HEAD served by the
 * GET route, exceptions turned into JSON error bodies, the fallback handler and per-route body
 * limits.
 */
#include "http/router.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/api_error.hpp"

namespace murvane::service::http {
namespace {

Handler answer(std::string text) {
  // The text is captured by value, so each handler keeps its own copy after answer returns.
  return [text](const RequestContext& context) -> Response {
    StringResponse response{bhttp::status::ok, 11};
    std::string body = text;
    // Parameters are appended in the order the container yields them; the channel case below
    // expects channelId before serverId.
    for (const auto& [name, value] : context.params) body += " " + name + "=" + value;
    response.body() = body;
    // prepare_payload sets Content-Length from the body, which the HEAD test reads.
    response.prepare_payload();
    return response;
  };
}

Request make_request(bhttp::verb method, std::string target) {
  // 11 is HTTP/1.1 in Boost.Beast's version numbering.
  Request request{method, target, 11};
  return request;
}

// std::get throws std::bad_variant_access if the response is not a StringResponse.
std::string body_of(const Response& response) { return std::get<StringResponse>(response).body(); }

unsigned status_of(const Response& response) {
  return std::visit([](const auto& r) { return r.result_int(); }, response);
}

TEST(Router, MatchesLiteralAndPlaceholderSegments) {
  Router router;
  router.add(bhttp::verb::get, "/api/users/{userId}", answer("user"));
  router.add(bhttp::verb::get, "/api/users/me", answer("me"));
  router.add(bhttp::verb::get, "/api/servers/{serverId}/channels/{channelId}", answer("channel"));

  struct Case {
    const char* target;
    unsigned status;
    const char* body;
  };
  const Case cases[] = {
      {"/api/users/me", 200, "me"},  // literal wins though added later
      {"/api/users/42", 200, "user userId=42"},
      {"/api/users/a%20b?x=1", 200, "user userId=a b"},
      {"/api/servers/s1/channels/c2", 200, "channel channelId=c2 serverId=s1"},
      {"/api/users/", 404, nullptr},          // empty placeholder
      {"/api/users/42/extra", 404, nullptr},  // too many segments
      {"/api/users/a%2Fb", 404, nullptr},     // encoded separator is not a segment break
      {"/api/users/%zz", 404, nullptr},       // malformed escape
  };
  for (const auto& c : cases) {
    const auto response = router.dispatch(make_request(bhttp::verb::get, c.target), {});
    EXPECT_EQ(status_of(response), c.status) << c.target;
    if (c.body) {
      EXPECT_EQ(body_of(response), c.body) << c.target;
    }
  }
}

TEST(Router, WrongMethodIs405WithAllow) {
  Router router;
  router.add(bhttp::verb::get, "/api/thing", answer("get"));
  router.add(bhttp::verb::delete_, "/api/thing", answer("delete"));
  const auto response = router.dispatch(make_request(bhttp::verb::post, "/api/thing"), {});
  ASSERT_EQ(status_of(response), 405u);
  const auto& text = std::get<StringResponse>(response);
  // Allow lists the methods registered for the path, here GET and DELETE.
  EXPECT_EQ(text[bhttp::field::allow], "GET, DELETE");
  const auto body = nlohmann::json::parse(text.body());
  EXPECT_EQ(body["code"], "common.method_not_allowed");
}

TEST(Router, HeadUsesTheGetRouteWithoutBody) {
  Router router;
  router.add(bhttp::verb::get, "/api/thing", answer("twelve chars"));
  // No HEAD route exists; the GET handler runs and its body is dropped while Content-Length stays
  // at 12.
  const auto response = router.dispatch(make_request(bhttp::verb::head, "/api/thing"), {});
  const auto& text = std::get<StringResponse>(response);
  EXPECT_EQ(text.result_int(), 200u);
  EXPECT_EQ(text.body(), "");
  EXPECT_EQ(text[bhttp::field::content_length], "12");
}

TEST(Router, HandlerErrorsBecomeErrorBodies) {
  Router router;
  router.add(bhttp::verb::post, "/api/json", [](const RequestContext& context) -> Response {
    return json_response(bhttp::status::ok, parse_json_body(context.request));
  });
  router.add(bhttp::verb::get, "/api/boom", [](const RequestContext&) -> Response {
    throw std::runtime_error("internal detail");
  });

  auto bad = make_request(bhttp::verb::post, "/api/json");
  bad.body() = "{not json";
  // The JSON parse failure inside the handler comes back as a 400 with the standard code, message
  // and metadata.
  auto response = std::get<StringResponse>(router.dispatch(bad, {}));
  EXPECT_EQ(response.result_int(), 400u);
  auto body = nlohmann::json::parse(response.body());
  EXPECT_EQ(body["code"], "common.invalid_json");
  EXPECT_TRUE(body["message"].is_string());
  EXPECT_TRUE(body["metadata"].is_object());

  response =
      std::get<StringResponse>(router.dispatch(make_request(bhttp::verb::get, "/api/boom"), {}));
  // Any other exception becomes a 500 with a generic code.
  EXPECT_EQ(response.result_int(), 500u);
  body = nlohmann::json::parse(response.body());
  EXPECT_EQ(body["code"], "common.unexpected");
  EXPECT_EQ(response.body().find("internal detail"), std::string::npos)
      << "exception texts stay in the log";
}

TEST(Router, UnmatchedPathsGoToTheFallbackOr404) {
  Router router;
  router.add(bhttp::verb::get, "/api/health", answer("ok"));
  auto response = router.dispatch(make_request(bhttp::verb::get, "/elsewhere"), {});
  EXPECT_EQ(status_of(response), 404u);
  EXPECT_EQ(nlohmann::json::parse(body_of(response))["code"], "common.not_found");

  // Once a fallback is set, unmatched paths go to it instead of the 404 reply.
  router.set_fallback(answer("fallback"));
  response = router.dispatch(make_request(bhttp::verb::get, "/elsewhere"), {});
  EXPECT_EQ(body_of(response), "fallback");
}

TEST(Router, BodyLimitFollowsTheRoute) {
  Router router;
  router.add(bhttp::verb::post, "/api/upload/{id}", answer("ok"), RouteOptions{10});
  // The query string is ignored and the placeholder matches 1, so the route's limit of 10 applies;
  // other paths get kDefaultBodyLimit.
  EXPECT_EQ(router.body_limit_for(bhttp::verb::post, "/api/upload/1?x"), 10u);
  EXPECT_EQ(router.body_limit_for(bhttp::verb::post, "/api/other"), kDefaultBodyLimit);
}

}  // namespace
}  // namespace murvane::service::http
