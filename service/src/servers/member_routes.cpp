// Members: the full list, the paged directory, and moderation (mute,
// time-out, ban, kick) with its log.

#include <charconv>

#include "auth/access_token.hpp"
#include "http/url.hpp"
#include "rest/ids.hpp"
#include "servers/moderation_rules.hpp"
#include "servers/moderation_store.hpp"
#include "servers/route_support.hpp"

namespace murvane::service::servers::routes {

namespace {

// Used when limit is absent or empty; a larger request is cut to kDirectoryMaxLimit.
constexpr std::int64_t kDirectoryDefaultLimit = 120;
constexpr std::int64_t kDirectoryMaxLimit = 200;
// Passed to body.text as max_chars for the reasons of time-outs and bans.
constexpr std::size_t kReasonMax = 512;

// Goes to the whole server, not to one user, after kicks, bans and mute changes.
void announce_members(ServerServices& s, const std::string& server_id) {
  s.events->to_server(server_id, "ServerMembersChanged", {{"serverId", server_id}});
}

// The directory cursor is the key of the last member of a page (join time
// and user id), base64url-encoded so that clients treat it as opaque.
std::string encode_cursor(const MemberRow& last) {
  return auth::base64url("m1|" + last.joined_at + "|" + last.user_id);
}

// Reverses encode_cursor; every malformed cursor is answered with the same 400
// moderation.member_list_cursor_invalid.
std::pair<std::string, std::string> decode_cursor(std::string_view cursor) {
  const auto invalid = [] {
    fail(bhttp::status::bad_request, "moderation.member_list_cursor_invalid",
         "The member list cursor is not valid.");
  };
  // A length cap before decoding bounds the work done on client input.
  if (cursor.size() > 256) invalid();
  const auto text = auth::base64url_decode(cursor);
  if (!text || !text->starts_with("m1|")) invalid();
  // Drops the three characters of the "m1|" prefix. The rest splits at its first bar, so
  // "m1|<time>|<uuid>" gives the pair (<time>, <uuid>).
  const std::string_view rest = std::string_view(*text).substr(3);
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) invalid();
  std::string joined_at(rest.substr(0, bar));
  std::string user_id(rest.substr(bar + 1));
  // Both halves are checked, so only a well-formed key reaches the member query as the after
  // position.
  if (!is_uuid(user_id) || !parse_iso_time(joined_at)) invalid();
  return {std::move(joined_at), std::move(user_id)};
}

// For example, an absent or empty limit gives 120, "50" gives 50 and "500" gives 200. "0" fails
// the range check, and "12a" fails the type check because from_chars must use up the whole text.
std::int64_t directory_limit(std::string_view query) {
  const auto text = http::query_param(query, "limit");
  if (!text || text->empty()) return kDirectoryDefaultLimit;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) {
    rest::fail_validation("limit", "type", "limit must be a whole number.");
  }
  if (value < 1) {
    rest::fail_validation("limit", "range", "limit must be at least 1.", {{"min", 1}});
  }
  // Larger pages are cut to the largest there is.
  return std::min<std::int64_t>(value, kDirectoryMaxLimit);
}

// The end of the time-out a request asks for; 400 outside the rules.
std::chrono::system_clock::time_point timeout_end(const rest::JsonBody& body,
                                                  std::chrono::system_clock::time_point now) {
  // A durationMinutes key with any value, even null, is chosen and untilUtc is not read at all. A
  // null durationMinutes then falls through in the rules to an absent untilUtc, and the request
  // gets the 400 below.
  const json* minutes = body.has("durationMinutes") ? &body.value()["durationMinutes"] : nullptr;
  // A wrong type of untilUtc is a validation error of its own.
  const auto until_text = minutes ? std::nullopt : body.text("untilUtc");
  const auto end = servers::timeout_end(
      minutes, until_text ? std::optional<std::string_view>(*until_text) : std::nullopt, now);
  // Every case in which the rules give nothing ends in this one 400: a wrong type, zero or too
  // many minutes, or an end in the past or too far ahead.
  if (!end) {
    fail(bhttp::status::bad_request, "moderation.timeout_duration_invalid",
         "A time-out lasts from one minute to 28 days.");
  }
  return *end;
}

std::optional<std::string> reason_of(const rest::JsonBody& body) {
  auto reason = body.text("reason", rest::TextRule{.max_chars = kReasonMax});
  // An empty reason becomes none, the same as leaving it out, so the ban and the log store null
  // rather than "".
  if (reason && reason->empty()) return std::nullopt;
  return reason;
}

// The view points into the caller's optional, which must outlive it. The handlers keep reason as a
// local across the write call.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

void add_member_routes(http::Router& router, ServerServices& s) {
  using enum bhttp::verb;

  route(router, s, {.method = get, .path = "/api/servers/{serverId}/members"},
        [](const ServerCall& call) {
          // Unpaged: every member is returned in one array, each with presence taken from the
          // shared services.
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& member : members_of(in.db, in.server_id())) {
              list.push_back(member_json(member, call.services().presence));
            }
            return list;
          }));
        });

  route(router, s, {.method = get, .path = "/api/servers/{serverId}/members/directory"},
        [](const ServerCall& call) {
          const auto query = call.http().query;
          // Limit and cursor are parsed before the read, so a bad query fails without touching the
          // database.
          const auto limit = directory_limit(query);
          std::optional<std::pair<std::string, std::string>> after;
          if (const auto cursor = http::query_param(query, "cursor"); cursor && !cursor->empty()) {
            after = decode_cursor(*cursor);
          }
          return ok(call.read([&](ServerScope& in) {
            // One more than asked tells whether another page follows.
            auto rows = members_of(in.db, in.server_id(), after, limit + 1);
            // For example, limit 120 fetches up to 121 rows. With 121 rows, more is true, the
            // extra row is dropped and nextCursor encodes the 120th. With no rows, more is false
            // and rows.back() is never reached.
            const bool more = static_cast<std::int64_t>(rows.size()) > limit;
            if (more) rows.pop_back();
            auto members = json::array();
            for (const auto& member : rows) {
              members.push_back(member_json(member, call.services().presence));
            }
            return json{{"members", members},
                        {"nextCursor", more ? json(encode_cursor(rows.back())) : json(nullptr)}};
          }));
        });

  route(router, s,
        {.method = put,
         .path = "/api/servers/{serverId}/members/{userId}/mute",
         .json_body = true,
         .right = Flag::MuteMembers,
         .target = Target::OtherMember},
        [](const ServerCall& call) {
          // boolean gives nothing when the key is missing, which keeps an absent value apart from
          // false.
          const auto muted = call.body().boolean("isMuted");
          if (!muted) rest::fail_validation("isMuted", "required", "isMuted is required.");
          // The member flag and the log entry are written in one write call, and the events go out
          // only after it.
          call.write([&](ServerScope& in) {
            set_member_muted(in.db, in.server_id(), call.target_id(), *muted);
            log_moderation(in.db, in.server_id(), *muted ? LogKind::kMute : LogKind::kUnmute,
                           call.user_id(), call.target_id(), std::nullopt);
          });
          // The event names no user: it goes to the muted member only.
          call.services().events->to_user(call.target_id(), "ServerMuteStateChanged",
                                          {{"serverId", call.server_id()}, {"isMuted", *muted}});
          announce_members(call.services(), call.server_id());
          return no_content(call);
        });

  route(router, s,
        {.method = put,
         .path = "/api/servers/{serverId}/members/{userId}/timeout",
         .json_body = true,
         .right = Flag::TimeoutMembers,
         .target = Target::OtherMember},
        [](const ServerCall& call) {
          // The end time and the reason are both validated before anything is written.
          const auto until = timeout_end(call.body(), std::chrono::system_clock::now());
          const auto reason = reason_of(call.body());
          // The same text is stored and broadcast, so clients see exactly the stored end.
          const auto until_text = rest::iso_time(until);
          call.write([&](ServerScope& in) {
            set_member_timeout(in.db, in.server_id(), call.target_id(), until_text);
            log_moderation(in.db, in.server_id(), LogKind::kTimeout, call.user_id(),
                           call.target_id(), view(reason));
          });
          // Unlike mute, the time-out state goes to the whole server and carries the member's id.
          call.services().events->to_server(call.server_id(), "ServerTimeoutStateChanged",
                                            {{"serverId", call.server_id()},
                                             {"userId", call.target_id()},
                                             {"timedOutUntil", until_text}});
          return no_content(call);
        });

  route(router, s,
        {.method = delete_,
         .path = "/api/servers/{serverId}/members/{userId}/timeout",
         .right = Flag::TimeoutMembers,
         .target = Target::OtherMember},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            set_member_timeout(in.db, in.server_id(), call.target_id(), std::nullopt);
            log_moderation(in.db, in.server_id(), LogKind::kTimeoutCleared, call.user_id(),
                           call.target_id(), std::nullopt);
          });
          call.services().events->to_server(call.server_id(), "ServerTimeoutStateChanged",
                                            {{"serverId", call.server_id()},
                                             {"userId", call.target_id()},
                                             {"timedOutUntil", nullptr}});
          return no_content(call);
        });

  route(router, s,
        {.method = put,
         .path = "/api/servers/{serverId}/members/{userId}/ban",
         .json_body = true,
         .right = Flag::BanMembers,
         .target = Target::OtherMember},
        [](const ServerCall& call) {
          const auto reason = reason_of(call.body());
          // Only an explicit false is refused; an absent isActive or true goes ahead.
          if (call.body().boolean("isActive") == false) {
            rest::fail_validation("isActive", "value",
                                  "A ban is lifted with DELETE, not with isActive false.");
          }
          // Only members are banned: a ban names someone the moderator can
          // see in the server and rank against.
          call.write([&](ServerScope& in) {
            // The ban is recorded before the member row is removed, and the log entry gets the
            // same reason as the ban.
            record_ban(in.db, in.server_id(), call.target_id(), call.user_id(), view(reason));
            remove_member(in.db, in.server_id(), call.target_id());
            log_moderation(in.db, in.server_id(), LogKind::kBan, call.user_id(), call.target_id(),
                           view(reason));
          });
          auto& events = *call.services().events;
          // The target user is told first, then drop_from_server runs, then the rest of the server
          // gets the member list announcement.
          events.to_user(
              call.target_id(), "ServerBanStateChanged",
              {{"serverId", call.server_id()}, {"userId", call.target_id()}, {"isActive", true}});
          events.drop_from_server(call.target_id(), call.server_id());
          announce_members(call.services(), call.server_id());
          return no_content(call);
        });

  // This route has no Target::OtherMember, because the ban route removes the member row and the
  // user named here is usually no longer a member.
  route(router, s,
        {.method = delete_,
         .path = "/api/servers/{serverId}/members/{userId}/ban",
         .right = Flag::BanMembers},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            // false means there is no active ban; the 404 is raised inside the write, before any
            // log entry is written.
            if (!lift_ban(in.db, in.server_id(), call.target_id())) {
              not_found("moderation.member_not_found", "This user is not banned.");
            }
            log_moderation(in.db, in.server_id(), LogKind::kBanLifted, call.user_id(),
                           call.target_id(), std::nullopt);
          });
          call.services().events->to_user(
              call.target_id(), "ServerBanStateChanged",
              {{"serverId", call.server_id()}, {"userId", call.target_id()}, {"isActive", false}});
          return no_content(call);
        });

  route(router, s,
        {.method = delete_,
         .path = "/api/servers/{serverId}/members/{userId}",
         .right = Flag::KickMembers,
         .target = Target::OtherMember},
        [](const ServerCall& call) {
          call.write([&](ServerScope& in) {
            // A kick only removes the member row and writes no ban row.
            remove_member(in.db, in.server_id(), call.target_id());
            log_moderation(in.db, in.server_id(), LogKind::kKick, call.user_id(), call.target_id(),
                           std::nullopt);
          });
          auto& events = *call.services().events;
          events.to_user(call.target_id(), "ServerRemoved", {{"serverId", call.server_id()}});
          events.drop_from_server(call.target_id(), call.server_id());
          announce_members(call.services(), call.server_id());
          return no_content(call);
        });

  route(router, s,
        {.method = get, .path = "/api/servers/{serverId}/bans", .right = Flag::BanMembers},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            auto list = json::array();
            for (const auto& ban : bans_of(in.db, in.server_id())) list.push_back(ban_json(ban));
            return list;
          }));
        });

  route(router, s, {.method = get, .path = "/api/servers/{serverId}/moderation/logs"},
        [](const ServerCall& call) {
          return ok(call.read([&](ServerScope& in) {
            // The right is checked inside the read against in.viewer, so any one of these five
            // rights is enough to see the log.
            require_any_right(in.viewer, {Flag::ManageRoles, Flag::KickMembers, Flag::MuteMembers,
                                          Flag::BanMembers, Flag::TimeoutMembers});
            auto list = json::array();
            for (const auto& entry : moderation_log_of(in.db, in.server_id())) {
              list.push_back(log_entry_json(entry));
            }
            return list;
          }));
        });
}

}  // namespace murvane::service::servers::routes
