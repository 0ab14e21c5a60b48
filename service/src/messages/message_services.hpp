#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "files/file_store.hpp"
#include "http/router.hpp"
#include "messages/attachment_links.hpp"
#include "realtime/event_bus.hpp"
#include "rest/auth_guard.hpp"
#include "rest/rate_limiter.hpp"

namespace murvane::service::messages {

struct MessageSettings {
  // Messages and bot commands per user (burst, then a steady rate a minute).
  rest::RateLimit send_limit{10, 60};
  // Attachment upload forms per user.
  rest::RateLimit upload_limit{10, 30};
  // Lifetime of the attachment addresses inside message records, and of the
  // ones handed out for a download.
  std::chrono::seconds record_url_ttl{std::chrono::hours(1)};
  std::chrono::seconds access_url_ttl{std::chrono::minutes(10)};
  // Reactions, pins, votes and reports per user.
  rest::RateLimit action_limit{30, 120};
  // Searches per user.
  rest::RateLimit search_limit{20, 120};
};

// An event whose payload depends on who reads it (their own reactions and
// votes are marked): users with nothing of their own share one payload,
// serialised once; the others get theirs.
struct TailoredEvent {
  std::string name;
  std::vector<std::string> shared_users;
  nlohmann::json shared;
  std::vector<std::pair<std::string, nlohmann::json>> own;
};

// Builds the event for `audience`; `payload_for` is called with an empty id
// for the shared payload and with each user of `personal` in the audience.
TailoredEvent tailor(std::string name, const std::vector<std::string>& audience,
                     const std::set<std::string>& personal,
                     const std::function<nlohmann::json(std::string_view)>& payload_for);

// Channel messages, bot commands and the notification centre.
class MessageServices {
 public:
  using BusSource = std::function<std::shared_ptr<realtime::EventBus>()>;

  // `bus` yields the hub's event bus at the time of publishing (the hub can
  // be replaced before the server starts); it may yield null.
  MessageServices(db::Database& db, const rest::AuthGuard& guard, files::FileStore& files,
                  BusSource bus, MessageSettings settings = {});

  db::Database& db;
  const rest::AuthGuard& guard;
  files::FileStore& files;
  MessageSettings settings;
  rest::RateLimiter limiter;
  const AttachmentLinks links;

  // Publish after the change is committed.
  void to_channel(std::string_view channel_id, std::string name, const nlohmann::json& payload);
  void to_user(std::string_view user_id, std::string name, const nlohmann::json& payload);
  void to_users(std::span<const std::string> user_ids, std::string name,
                const nlohmann::json& payload);
  void publish(const TailoredEvent& event);
  // Users with a connection in the channel's hub group.
  std::vector<std::string> channel_watchers(std::string_view channel_id);
  // To every connection of each member who may read the channel, whichever
  // channel they are looking at, so that unread markers follow (the server's
  // group would also reach members the channel is hidden from).
  void to_channel_readers(std::string_view channel_id, std::string name,
                          const nlohmann::json& payload);

  // Absolute address of a signed attachment path.
  std::string attachment_url(std::string_view attachment_id, std::chrono::seconds ttl) const;

 private:
  BusSource bus_;
};

// /api/channels/{id}/messages*, /api/channels/{id}/interactions/commands,
// /api/notifications* and /files/attachments/{id}.
void add_message_routes(http::Router& router, MessageServices& services);

// Demo history in the demo servers' text channels (skipped for channels that
// already hold messages).
void seed_demo_messages(db::Database& db);

}  // namespace murvane::service::messages
