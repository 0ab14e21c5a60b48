// /api/friends*: thin handlers over friendships.hpp. Each authenticates,
// runs one change in a transaction and publishes its outbox after the
// commit.

#include "http/api_error.hpp"
#include "http/url.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"
#include "social/friendships.hpp"
#include "social/relationship.hpp"

namespace murvane::service::social {

namespace {

namespace bhttp = http::bhttp;
using json = nlohmann::json;

// The POST routes that take a body are capped at 4096 bytes through RouteOptions; the GET and
// DELETE routes get no cap here.
constexpr std::size_t kSmallBody = 4 * 1024;

std::string path_id(const http::RequestContext& ctx, std::string_view name) {
  // find is dereferenced unchecked, so `name` must be a placeholder in the route's path; each
  // caller passes the placeholder of the route it is registered on.
  const std::string& value = ctx.params.find(name)->second;
  // The id must pass the UUID format check before any query uses it.
  servers::require_uuid(value, name);
  return value;
}

http::Response no_content(const http::RequestContext& ctx) {
  http::StringResponse response{bhttp::status::no_content, ctx.request.version()};
  // no-store keeps caches from holding the answer to a change.
  response.set(bhttp::field::cache_control, "no-store");
  response.prepare_payload();
  return response;
}

std::string acting_user(SocialServices& s, const http::RequestContext& ctx) {
  auto user_id = s.guard.authenticate(ctx.request).user_id;
  // Requests, answers, removals and blocks share the "social:<id>" budget; searches count under a
  // separate key, and the overview is not limited.
  s.limiter.enforce("social:" + user_id, s.settings.action_limit);
  return user_id;
}

// Runs `work` in a transaction and publishes what it produced.
template <typename Work>
Change commit(SocialServices& s, Work&& work) {
  Change change;
  // publish runs only after the transaction returns, so events go out for committed changes alone;
  // if `work` or the commit throws, nothing is published.
  s.db.transaction([&](db::Database& db) { change = work(db); });
  s.publish(change.outbox);
  return change;
}

// The user a body names: `targetUserId`, or else `username`.
// When both are given they must name the same user.
std::string target_of(db::Database& db, const rest::JsonBody& body) {
  // A given id is format-checked first. With only an id, nothing more is checked here; with a
  // username, the user is looked up and a banned or unknown name is answered with 404.
  const auto id = body.text("targetUserId", {.max_chars = 36});
  if (id) servers::require_uuid(*id, "targetUserId");
  const auto name = body.text("username", {.max_chars = 64});
  if (!name) {
    if (!id) rest::fail_validation("targetUserId", "required", "Name the user by id or user name.");
    return *id;
  }
  const auto user = find_user_by_username(db, *name);
  if (!user) user_not_found();
  // {"targetUserId": X, "username": "ann"}, where ann's id is Y and Y ≠ X, fails validation on
  // "username".
  if (id && *id != user->id) {
    rest::fail_validation("username", "mismatch", "The user name and the user id differ.");
  }
  return user->id;
}

http::Response get_overview(SocialServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  // The overview is read in a plain connection, not a transaction, and is not rate limited.
  return http::json_response(bhttp::status::ok, s.db.with_connection([&](db::Database& db) {
    return overview(db, s, user_id);
  }));
}

http::Response get_search(SocialServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  s.limiter.enforce("social-search:" + user_id, s.settings.search_limit);
  // A missing q becomes an empty query.
  const auto query = http::query_param(ctx.query, "q").value_or("");
  return http::json_response(bhttp::status::ok, s.db.with_connection([&](db::Database& db) {
    return search(db, s, user_id, query);
  }));
}

http::Response post_request(SocialServices& s, const http::RequestContext& ctx) {
  const auto user_id = acting_user(s, ctx);
  const auto body = rest::JsonBody::parse(ctx.request);
  const auto change =
      commit(s, [&](db::Database& db) { return send_request(db, user_id, target_of(db, body)); });
  return http::json_response(bhttp::status::created,
                             {{"friendshipId", change.friendship_id}, {"status", kPending}});
}

http::Response post_accept(SocialServices& s, const http::RequestContext& ctx) {
  const auto user_id = acting_user(s, ctx);
  const auto friendship_id = path_id(ctx, "friendshipId");
  std::string friend_id;
  commit(s, [&](db::Database& db) {
    auto change = accept_request(db, user_id, friendship_id);
    // The row is read in the same transaction right after the accept and is dereferenced
    // unchecked, so it must still exist once accept_request returns.
    friend_id = find_friendship(db, friendship_id)->other_than(user_id);
    return change;
  });
  // The friend's record is built in a second connection, after the commit and the publish.
  return http::json_response(bhttp::status::ok, s.db.with_connection([&](db::Database& db) {
    return friend_record(db, s, user_id, friend_id);
  }));
}

// A change named by one path id, answered with 204.
template <typename Action>
http::Response simple(SocialServices& s, const http::RequestContext& ctx, std::string_view param,
                      Action action) {
  // Authentication and the rate limit come before the path id check, so a malformed id still uses
  // up one action.
  const auto user_id = acting_user(s, ctx);
  const auto id = path_id(ctx, param);
  commit(s, [&](db::Database& db) { return action(db, user_id, id); });
  return no_content(ctx);
}

http::Response post_block(SocialServices& s, const http::RequestContext& ctx) {
  const auto user_id = acting_user(s, ctx);
  const auto body = rest::JsonBody::parse(ctx.request);
  // The same flow as post_request, but the answer is 204 with no body.
  commit(s, [&](db::Database& db) { return block_user(db, user_id, target_of(db, body)); });
  return no_content(ctx);
}

}  // namespace

void add_social_routes(http::Router& router, SocialServices& s) {
  const std::string base = "/api/friends";
  const auto small = http::RouteOptions{.max_body_bytes = kSmallBody};
  using Ctx = const http::RequestContext&;
  // Each lambda captures `s` by reference, so the SocialServices object must outlive the router.
  router.add(bhttp::verb::get, base, [&s](Ctx ctx) { return get_overview(s, ctx); });
  router.add(bhttp::verb::get, base + "/search", [&s](Ctx ctx) { return get_search(s, ctx); });
  router.add(
      bhttp::verb::post, base + "/requests", [&s](Ctx ctx) { return post_request(s, ctx); }, small);
  router.add(
      bhttp::verb::post, base + "/requests/{friendshipId}/accept",
      [&s](Ctx ctx) { return post_accept(s, ctx); }, small);
  router.add(
      bhttp::verb::post, base + "/requests/{friendshipId}/reject",
      [&s](Ctx ctx) { return simple(s, ctx, "friendshipId", reject_request); }, small);
  router.add(bhttp::verb::delete_, base + "/requests/{friendshipId}",
             [&s](Ctx ctx) { return simple(s, ctx, "friendshipId", withdraw_request); });
  router.add(bhttp::verb::delete_, base + "/{userId}",
             [&s](Ctx ctx) { return simple(s, ctx, "userId", remove_friend); });
  router.add(
      bhttp::verb::post, base + "/blocks", [&s](Ctx ctx) { return post_block(s, ctx); }, small);
  router.add(bhttp::verb::delete_, base + "/blocks/{userId}",
             [&s](Ctx ctx) { return simple(s, ctx, "userId", unblock_user); });
}

}  // namespace murvane::service::social
