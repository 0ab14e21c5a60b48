#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace murvane::service::messages {

// Rows of the message tables. Callers hold the connection.

// What a message's place id (`channel_id`) names. Every read below is for
// one kind, so a channel's history never shows a conversation's messages.
enum class PlaceKind { channel, conversation };

std::string_view to_text(PlaceKind kind);

struct MessageRow {
  std::int64_t seq = 0;
  std::string id;
  std::string channel_id;
  std::string author_id;
  std::optional<std::string> bot_name;  // set for bot answers
  std::string content;
  std::optional<std::string> reply_to_id;
  std::string created_at;
  std::optional<std::string> edited_at;
  std::optional<std::string> deleted_at;

  bool is_deleted() const { return deleted_at.has_value(); }
};

struct NewAttachment {
  std::string object_key;
  std::string file_name;
  std::string content_type;
  std::uint64_t size_bytes = 0;
};

struct NewMessage {
  std::string channel_id;
  std::string author_id;
  std::optional<std::string> bot_name;
  std::string content;
  std::optional<std::string> reply_to_id;
  std::optional<nlohmann::json> link_preview;
  std::vector<NewAttachment> attachments;
  std::string created_at;
  PlaceKind place_kind = PlaceKind::channel;
};

// Address of an attachment's file, by attachment id.
using AttachmentUrl = std::function<std::string(std::string_view attachment_id)>;

// A message of the place (tombstones included); nothing when the id is not
// one of the place's messages.
std::optional<MessageRow> find_message(db::Database& db, std::string_view channel_id,
                                       std::string_view message_id,
                                       PlaceKind kind = PlaceKind::channel);

// Stores the message and its files; returns its id.
std::string insert_message(db::Database& db, const NewMessage& message);

// When the author last posted in the channel, if ever.
std::optional<std::string> last_post_time(db::Database& db, std::string_view channel_id,
                                          std::string_view author_id);

// Records are read for one user (`viewer_id`): their reactions and poll
// votes are marked. Records for everyone (events) leave it empty.
//
// Up to `limit` records of the place older than `before_seq` (or the newest
// ones without it), oldest first.
std::vector<nlohmann::json> records_before(db::Database& db, std::string_view channel_id,
                                           std::optional<std::int64_t> before_seq,
                                           std::int64_t limit, const AttachmentUrl& url,
                                           std::string_view viewer_id = {},
                                           PlaceKind kind = PlaceKind::channel);
// Up to `limit` records of the channel newer than `after_seq`, oldest first.
std::vector<nlohmann::json> records_after(db::Database& db, std::string_view channel_id,
                                          std::int64_t after_seq, std::int64_t limit,
                                          const AttachmentUrl& url,
                                          std::string_view viewer_id = {});
// The record of one message (which must exist). It names its place as
// `channelId` or `conversationId`.
nlohmann::json message_record(db::Database& db, std::string_view message_id,
                              const AttachmentUrl& url, std::string_view viewer_id = {});

// A stable user-like id for a built-in bot, so its messages group like a
// member's.
std::string bot_author_id(std::string_view bot_key);

}  // namespace murvane::service::messages
