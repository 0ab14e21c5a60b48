// /api/users/{userId}/profile and /api/users/{userId}/note: thin handlers over
// profile_rules.hpp.

#include "http/api_error.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"
#include "social/profile_rules.hpp"
#include "social/profile_store.hpp"

namespace murvane::service::social {

namespace {

namespace bhttp = http::bhttp;
using json = nlohmann::json;

// A note of 512 characters is at most 2 KiB of UTF-8, plus JSON escapes.
constexpr std::size_t kNoteBody = 8 * 1024;

// Every route registered here has {userId} in its pattern, so the lookup expects the parameter;
// require_uuid refuses a value that is not a UUID.
std::string target_of(const http::RequestContext& ctx) {
  const std::string& value = ctx.params.find("userId")->second;
  servers::require_uuid(value, "userId");
  return value;
}

http::Response get_profile(SocialServices& s, const http::RequestContext& ctx) {
  // Authentication runs before the id check, so an unauthenticated call fails there whatever the
  // userId.
  const auto viewer_id = s.guard.authenticate(ctx.request).user_id;
  const auto target_id = target_of(ctx);
  // The summary is built on one borrowed connection, outside any transaction.
  return http::json_response(bhttp::status::ok, s.db.with_connection([&](db::Database& db) {
    return profile_summary(db, s, viewer_id, target_id);
  }));
}

http::Response get_note(SocialServices& s, const http::RequestContext& ctx) {
  const auto viewer_id = s.guard.authenticate(ctx.request).user_id;
  const auto target_id = target_of(ctx);
  return http::json_response(bhttp::status::ok, s.db.with_connection([&](db::Database& db) {
    return note_record(db, viewer_id, target_id);
  }));
}

http::Response put_note(SocialServices& s, const http::RequestContext& ctx) {
  const auto viewer_id = s.guard.authenticate(ctx.request).user_id;
  const auto target_id = target_of(ctx);
  // The body is validated before the rate limit is applied, so a malformed body is refused before
  // enforce runs.
  const auto content = checked_note(rest::JsonBody::parse(ctx.request));
  // Limited per viewer under the key social:<viewer id> with the shared action_limit.
  s.limiter.enforce("social:" + viewer_id, s.settings.action_limit);
  json record;
  // Check, write and re-read share one transaction; a 404 from the first note_record stops it
  // before save_note runs.
  s.db.transaction([&](db::Database& db) {
    note_record(db, viewer_id, target_id);  // the target must exist
    save_note(db, viewer_id, target_id, content);
    // The re-read returns the note as stored, null when the save deleted it.
    record = note_record(db, viewer_id, target_id);
  });
  return http::json_response(bhttp::status::ok, record);
}

}  // namespace

// The handlers capture s by reference, so s must outlive the router.
void add_profile_routes(http::Router& router, SocialServices& s) {
  using Ctx = const http::RequestContext&;
  const std::string one = "/api/users/{userId}";
  router.add(bhttp::verb::get, one + "/profile", [&s](Ctx ctx) { return get_profile(s, ctx); });
  router.add(bhttp::verb::get, one + "/note", [&s](Ctx ctx) { return get_note(s, ctx); });
  // Only the PUT takes a body, and it is capped at kNoteBody bytes.
  router.add(
      bhttp::verb::put, one + "/note", [&s](Ctx ctx) { return put_note(s, ctx); },
      http::RouteOptions{.max_body_bytes = kNoteBody});
}

}  // namespace murvane::service::social
