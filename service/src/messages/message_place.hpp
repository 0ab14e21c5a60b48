#pragma once

// Where messages live, as the actions shared by every kind of message
// (reactions, reports) see it: a server channel now, a direct or group
// conversation later. A place is opened for one caller with the connection
// held; it knows who may read and act there, which users hear about changes
// and how its events and notifications name it. A new kind of place
// implements this interface and registers the shared routes under its own
// path (add_shared_message_actions).

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "http/router.hpp"
#include "messages/notifications.hpp"

namespace murvane::service::messages {

class MessageServices;

// A message as the shared actions need it.
struct PlacedMessage {
  std::string id;
  std::string author_id;
  bool by_bot = false;
  bool is_deleted = false;
  std::string content;
};

class MessagePlace {
 public:
  virtual ~MessagePlace() = default;

  virtual const std::string& caller_id() const = 0;
  virtual const std::string& place_id() const = 0;

  // One of the place's messages (tombstones included), or nothing.
  virtual std::optional<PlacedMessage> find(db::Database& db,
                                            std::string_view message_id) const = 0;

  // 403 `messages.operation_forbidden` unless the caller may react here, or
  // remove other people's reactions.
  virtual void require_may_react() const = 0;
  virtual void require_may_manage_reactions() const = 0;

  // Every user who may read the place: they hear of reaction changes.
  virtual std::vector<std::string> readers(db::Database& db) const = 0;

  // Name of the reaction change event and its payload without `reactions`
  // ({channelId, messageId} for channels).
  virtual std::string reaction_event() const = 0;
  virtual nlohmann::json event_head(std::string_view message_id) const = 0;

  // The notification telling the author of `message` that the caller
  // reacted, or nothing when the author should not hear of it.
  virtual std::optional<NotificationDraft> reaction_notice(db::Database& db,
                                                           const PlacedMessage& message) const = 0;
};

// Opens a place for a caller, refusing (404/403 with a code) one the caller
// may not read.
using PlaceOpener = std::function<std::unique_ptr<MessagePlace>(
    db::Database& db, std::string_view place_id, std::string_view user_id)>;

// A text channel: hidden or unknown channels answer 404
// `servers.channel_not_found`, channels without ReadMessageHistory 403
// `messages.operation_forbidden`.
std::unique_ptr<MessagePlace> open_channel_place(db::Database& db, std::string_view channel_id,
                                                 std::string_view user_id);

// The reaction and report routes under `base` (".../{placeParam}/messages"),
// with the place opened by `open` from the path parameter `place_param`.
// `per_user_reactions` adds the removal of another user's reaction.
void add_shared_message_actions(http::Router& router, MessageServices& services,
                                const std::string& base, std::string place_param, PlaceOpener open,
                                bool per_user_reactions);

}  // namespace murvane::service::messages
