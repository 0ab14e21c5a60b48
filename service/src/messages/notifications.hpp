#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "messages/message_store.hpp"
#include "servers/access.hpp"

namespace murvane::service::messages {

class MessageServices;

// Notification types of channel messages.
inline constexpr std::string_view kUserTagged = "user_tagged";
inline constexpr std::string_view kRoleTagged = "role_tagged";
inline constexpr std::string_view kReplyReceived = "reply_received";
inline constexpr std::string_view kMessageReacted = "message_reacted";

// Whether a member may be told about a message in the channel: they may read
// it and have not quieted the channel (level `Nothing`, or a running mute).
bool may_be_told(db::Database& db, const servers::ChannelRow& channel, std::string_view user_id);

// One notification to store. Callers hold the connection.
struct NotificationDraft {
  std::string user_id;
  std::string type;
  std::optional<std::string> actor_id;
  std::optional<std::string> server_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> message_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> conversation_message_id;
  std::optional<std::string> friendship_id;
  std::optional<std::string> title;
  std::optional<std::string> body;
};

// The centre holds a user's newest notifications; the counts are taken over
// the same notifications, so that they always agree with the list.
inline constexpr std::int64_t kCentreSize = 100;

// Ids of the user's notifications in the centre, newest first.
std::vector<std::string> centre_ids(db::Database& db, std::string_view user_id);

// Of `ids`, those that are not notifications of the user.
std::vector<std::string> foreign_notification_ids(db::Database& db, std::string_view user_id,
                                                  const std::vector<std::string>& ids);

// A stored notification waiting to be announced to its user.
struct Delivery {
  std::string user_id;
  std::string notification_id;
};

std::string insert_notification(db::Database& db, const NotificationDraft& draft);

// The record the client reads (actor, server and channel names resolved).
nlohmann::json notification_record(db::Database& db, std::string_view notification_id);

// {unreadCount, channelTagCounts: [{channelId, count}]} of a user: the unread
// notifications in the centre, and of those the mentions per channel that
// still exists.
nlohmann::json notification_counts(db::Database& db, std::string_view user_id);

// Notifications for a new channel message: `user_tagged` for each mentioned
// member, `role_tagged` for the members of each mentioned role (a role the
// author may mention: mentionable, or the author owns the server or is an
// administrator) and `reply_received` for the author of the answered
// message. Only members who can see the channel are notified, never the
// author; mentions reach only members with mentions enabled, and each member
// gets at most one notification per message.
std::vector<Delivery> notify_for_message(db::Database& db, const servers::Viewer& author,
                                         const servers::ChannelRow& channel,
                                         std::string_view message_id, std::string_view content,
                                         const std::optional<MessageRow>& reply_target);

// Sends NotificationCreated and NotificationCountsUpdated to each user
// concerned. Call after the commit.
void announce(MessageServices& services, const std::vector<Delivery>& deliveries);

// Sends NotificationCountsUpdated to each user.
void announce_counts(MessageServices& services, const std::vector<std::string>& user_ids);

// The read state of a channel for a user, unread counts included:
// {channelId, unreadCount, firstUnreadAt, firstUnreadMessageId, lastReadAt,
// lastReadMessageId}. Unread are other people's live messages after the
// last read one; without a read position, those since the user joined.
nlohmann::json channel_read_state(db::Database& db, const servers::ChannelRow& channel,
                                  std::string_view user_id);

}  // namespace murvane::service::messages
