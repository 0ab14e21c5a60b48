/*
 * Shared state and helpers for the message routes. One MessageServices object holds the database,
 * auth guard, file store, rate limiter, attachment link signer and a source for the realtime bus.
 * Every route group registered by add_message_routes receives that same object. The publishing
 * helpers ask the bus source afresh on each call and do nothing when it yields null. The free
 * functions check a request step by step: require_channel resolves the channel and the caller's
 * rights, then require_may_post, slowmode and the rate budgets reject with HTTP errors that carry
 * codes and retry hints.
 */
#include "messages/message_services.hpp"

#include <algorithm>

#include "db/service_settings.hpp"
#include "messages/message_access.hpp"
#include "messages/message_store.hpp"
#include "servers/access.hpp"
#include "servers/ids.hpp"
#include "servers/moderation_rules.hpp"
#include "servers/store.hpp"

namespace murvane::service::messages {

namespace {
// The store key of the secret that signs attachment addresses.
constexpr std::string_view kLinkKeySetting = "attachment_link_key";
}  // namespace

// links is built once, in the initialiser list, from the secret read through
// db::get_or_create_secret under kLinkKeySetting, so every address this object signs uses that one
// key.
MessageServices::MessageServices(db::Database& db, const rest::AuthGuard& guard,
                                 files::FileStore& files, BusSource bus, MessageSettings settings)
    : db(db),
      guard(guard),
      files(files),
      settings(settings),
      links(db::get_or_create_secret(db, kLinkKeySetting)),
      bus_(std::move(bus)) {}

void MessageServices::to_channel(std::string_view channel_id, std::string name,
                                 const nlohmann::json& payload) {
  // The bus is fetched at call time and not kept, because the hub may be replaced; when the source
  // is empty or yields null, the event is dropped silently.
  if (const auto bus = bus_ ? bus_() : nullptr) {
    bus->publish_to_group(realtime::channel_group(channel_id),
                          realtime::HubEvent::with_payload(std::move(name), payload));
  }
}

void MessageServices::to_channel_readers(std::string_view channel_id, std::string name,
                                         const nlohmann::json& payload) {
  const auto bus = bus_ ? bus_() : nullptr;
  if (!bus) return;
  std::vector<std::string> readers;
  // The readers are looked up through the database inside with_connection; an unknown channel
  // leaves the list empty.
  db.with_connection([&](db::Database& conn) {
    const auto channel = servers::find_channel_anywhere(conn, channel_id);
    if (channel) readers = channel_readers(conn, *channel);
  });
  bus->publish_to_users(readers, realtime::HubEvent::with_payload(std::move(name), payload));
}

void MessageServices::to_users(std::span<const std::string> user_ids, std::string name,
                               const nlohmann::json& payload) {
  // An empty list returns before the bus source is even asked.
  if (user_ids.empty()) return;
  if (const auto bus = bus_ ? bus_() : nullptr) {
    bus->publish_to_users(user_ids, realtime::HubEvent::with_payload(std::move(name), payload));
  }
}

void MessageServices::publish(const TailoredEvent& event) {
  const auto bus = bus_ ? bus_() : nullptr;
  if (!bus) return;
  // Users without personal data get the shared payload in one group send; each entry of own then
  // gets its own send.
  if (!event.shared_users.empty()) {
    bus->publish_to_users(event.shared_users,
                          realtime::HubEvent::with_payload(event.name, event.shared));
  }
  for (const auto& [user_id, payload] : event.own) {
    bus->publish_to_user(user_id, realtime::HubEvent::with_payload(event.name, payload));
  }
}

std::vector<std::string> MessageServices::channel_watchers(std::string_view channel_id) {
  const auto bus = bus_ ? bus_() : nullptr;
  if (!bus) return {};
  // A set folds a user with several connections into one entry and yields the result in sorted
  // order.
  std::set<std::string> users;
  for (auto& [connection, user_id] : bus->group_members(realtime::channel_group(channel_id))) {
    users.insert(std::move(user_id));
  }
  return {users.begin(), users.end()};
}

TailoredEvent tailor(std::string name, const std::vector<std::string>& audience,
                     const std::set<std::string>& personal,
                     const std::function<nlohmann::json(std::string_view)>& payload_for) {
  TailoredEvent event;
  event.name = std::move(name);
  // Each audience user lands in exactly one list, own when personal holds them and shared
  // otherwise; users in personal who are outside the audience get nothing.
  for (const auto& user_id : audience) {
    if (personal.contains(user_id)) {
      event.own.emplace_back(user_id, payload_for(user_id));
    } else {
      event.shared_users.push_back(user_id);
    }
  }
  // The shared payload, built with an empty id, is computed only when someone will receive it, so
  // payload_for runs once per personal audience member plus at most once more.
  if (!event.shared_users.empty()) event.shared = payload_for({});
  return event;
}

std::vector<std::string> channel_readers(db::Database& db, const servers::ChannelRow& channel) {
  return servers::members_with_channel_rights(
      db, channel,
      servers::bit(servers::Flag::ViewChannel) | servers::bit(servers::Flag::ReadMessageHistory));
}

void check_slowmode(db::Database& db, const ChannelAccess& access) {
  // Channels without slowmode and users with ManageMessages skip the check; a missing or
  // unparsable last post time lets the message through.
  if (access.channel.slowmode_seconds <= 0 || access.can(servers::Flag::ManageMessages)) return;
  const auto last = last_post_time(db, access.channel.id, access.viewer.user_id);
  if (!last) return;
  const auto last_time = servers::parse_iso_time(*last);
  if (!last_time) return;
  const auto ready = *last_time + std::chrono::seconds(access.channel.slowmode_seconds);
  const auto now = std::chrono::system_clock::now();
  if (ready <= now) return;
  const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(ready - now).count();
  // Rounds up to whole seconds, at least 1: with slowmode 10 and a post 3.2 s ago, wait_ms is 6800
  // and the retry is (6800+999)/1000 = 7; a remaining 0.4 ms truncates to 0 ms and is lifted to 1.
  const auto wait = std::max<std::int64_t>(1, (wait_ms + 999) / 1000);
  fail(bhttp::status::too_many_requests, "messages.slowmode_rate_limited",
       "Slowmode is on. Try again in " + std::to_string(wait) + " seconds.",
       {{"retryAfterSeconds", wait}, {"slowmodeSeconds", access.channel.slowmode_seconds}});
}

void take_action_budget(MessageServices& services, std::string_view user_id) {
  // Reactions, pins, votes and reports draw from one bucket per user under the message-action:
  // key, apart from the send: bucket, limited by settings.action_limit.
  if (const auto wait = services.limiter.take("message-action:" + std::string(user_id),
                                              services.settings.action_limit)) {
    fail(bhttp::status::too_many_requests, "common.rate_limited",
         "You are going too fast. Try again in " + std::to_string(*wait) + " seconds.",
         {{"retryAfterSeconds", *wait}});
  }
}

void MessageServices::to_user(std::string_view user_id, std::string name,
                              const nlohmann::json& payload) {
  if (const auto bus = bus_ ? bus_() : nullptr) {
    bus->publish_to_user(user_id, realtime::HubEvent::with_payload(std::move(name), payload));
  }
}

std::string MessageServices::attachment_url(std::string_view attachment_id,
                                            std::chrono::seconds ttl) const {
  // The link's expiry is now plus ttl; the signed path is appended to the file store's public base
  // address.
  return files.public_url() + links.path_for(attachment_id, AttachmentLinks::Clock::now() + ttl);
}

ChannelAccess require_channel(db::Database& db, std::string_view channel_id,
                              std::string_view user_id) {
  auto channel = servers::find_channel_anywhere(db, channel_id);
  std::optional<servers::Viewer> viewer;
  if (channel) viewer = servers::find_viewer(db, channel->server_id, user_id);
  servers::PermissionSet rights = 0;
  // Rights are computed only when both channel and viewer exist; otherwise they stay zero and the
  // visibility test below fails.
  if (viewer) rights = servers::channel_rights(db, *viewer, *channel);
  // A channel the user cannot see answers as if it did not exist.
  if (!channel || !viewer || !servers::has(rights, servers::Flag::ViewChannel)) {
    fail(bhttp::status::not_found, "servers.channel_not_found", "The channel was not found.");
  }
  // The type check comes after the visibility check, so a hidden channel of any type still answers
  // not found and its type is not revealed.
  if (channel->type != "text") {
    fail(bhttp::status::bad_request, "messages.request_invalid",
         "Messages can only be posted in text channels.");
  }
  return ChannelAccess{std::move(*viewer), std::move(*channel), rights};
}

void require_channel_right(const ChannelAccess& access, servers::Flag flag) {
  if (access.can(flag)) return;
  // The flag's numeric value indexes kFlagNames, so the missing permission is named in both the
  // message and the details.
  const auto name = servers::kFlagNames[static_cast<unsigned>(flag)];
  fail(bhttp::status::forbidden, "messages.operation_forbidden",
       "You need the " + std::string(name) + " permission in this channel.",
       {{"permission", name}});
}

void require_may_post(db::Database& db, const ChannelAccess& access) {
  require_channel_right(access, servers::Flag::SendMessages);
  // The viewer for whom is_owner holds skips the mute and timeout checks, as does a viewer with no
  // member row.
  if (access.viewer.is_owner()) return;
  const auto member = servers::find_member(db, access.channel.server_id, access.viewer.user_id);
  if (!member) return;
  if (member->is_text_muted) {
    fail(bhttp::status::forbidden, "messages.send_blocked",
         "Your ability to send messages is restricted.", {{"reason", "text_muted"}});
  }
  // The mute is checked first, so a user who is both muted and timed out gets reason text_muted.
  require_not_timed_out(*member);
}

void require_not_timed_out(const servers::MemberRow& member) {
  // timeout_active compares the stored end against the current clock; the stored text is reported
  // as is in timedOutUntil.
  if (servers::timeout_active(member.timed_out_until, std::chrono::system_clock::now())) {
    fail(bhttp::status::forbidden, "messages.send_blocked",
         "Your ability to send messages is restricted.",
         {{"reason", "timed_out"}, {"timedOutUntil", *member.timed_out_until}});
  }
}

void take_send_budget(MessageServices& services, std::string_view user_id) {
  // Messages and bot commands draw from one send: bucket per user, limited by settings.send_limit.
  if (const auto wait =
          services.limiter.take("send:" + std::string(user_id), services.settings.send_limit)) {
    fail(bhttp::status::too_many_requests, "messages.rate_limited",
         "You are sending messages too fast. Try again in " + std::to_string(*wait) + " seconds.",
         {{"retryAfterSeconds", *wait}});
  }
}

std::string path_id(const http::RequestContext& ctx, std::string_view name) {
  const std::string& value = ctx.params.find(name)->second;
  // The raw parameter is passed with its name to servers::require_uuid before it is returned.
  servers::require_uuid(value, name);
  return value;
}

http::Response no_content(const http::RequestContext& ctx) {
  http::StringResponse response{bhttp::status::no_content, ctx.request.version()};
  // no-store keeps these empty success answers out of any cache.
  response.set(bhttp::field::cache_control, "no-store");
  response.prepare_payload();
  return response;
}

void add_channel_message_routes(http::Router& router, MessageServices& services);
void add_notification_routes(http::Router& router, MessageServices& services);
void add_command_routes(http::Router& router, MessageServices& services);
void add_message_action_routes(http::Router& router, MessageServices& services);
void add_search_routes(http::Router& router, MessageServices& services);

// Registers every route group, in this order, all sharing the one services object.
void add_message_routes(http::Router& router, MessageServices& services) {
  add_channel_message_routes(router, services);
  add_notification_routes(router, services);
  add_command_routes(router, services);
  add_message_action_routes(router, services);
  add_search_routes(router, services);
}

}  // namespace murvane::service::messages
