/*
 * Reads and writes channel_messages rows and turns them into the JSON records the API sends. Plain
 * rows come through kRowColumns and read_row. Full records come through kRecordColumns, whose
 * joins bring in the author, the replied message and its author, the pin and the forward source in
 * one row; read_record then adds attachments, poll and reactions with further queries. The column
 * positions used in read_row and read_record must match those SELECT lists exactly. A deleted
 * message keeps its place in the history, but its record loses its content and extras.
 */
#include "messages/message_store.hpp"

#include <algorithm>

#include "messages/polls.hpp"
#include "messages/reactions.hpp"
#include "rest/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;

// Maps SQL NULL to nullopt for MessageRow fields; text_or_null does the same for JSON values.
std::optional<std::string> optional_text(const db::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return std::nullopt;
  return stmt.column_text(column);
}

json text_or_null(const db::Statement& stmt, int column) {
  if (stmt.column_is_null(column)) return nullptr;
  return stmt.column_text(column);
}

constexpr std::string_view kRowColumns =
    "SELECT seq, id, channel_id, author_id, bot_name, content, reply_to_id, created_at, "
    "edited_at, deleted_at FROM channel_messages ";

// The indices follow kRowColumns, from 0 for seq through 9 for deleted_at.
MessageRow read_row(const db::Statement& stmt) {
  MessageRow row;
  row.seq = stmt.column_int(0);
  row.id = stmt.column_text(1);
  row.channel_id = stmt.column_text(2);
  row.author_id = stmt.column_text(3);
  row.bot_name = optional_text(stmt, 4);
  row.content = stmt.column_text(5);
  row.reply_to_id = optional_text(stmt, 6);
  row.created_at = stmt.column_text(7);
  row.edited_at = optional_text(stmt, 8);
  row.deleted_at = optional_text(stmt, 9);
  return row;
}

// The message, its author and the message it answers, with their authors.
constexpr std::string_view kRecordColumns =
    "SELECT m.id, m.channel_id, m.author_id, m.bot_name, m.content, m.created_at, m.edited_at, "
    "m.deleted_at, m.link_preview, u.display_name, u.avatar_url, u.username, "
    "r.id, r.author_id, r.bot_name, r.content, r.deleted_at, ru.display_name, ru.avatar_url, "
    "p.pinned_at, f.source_place_name, f.source_author_name, m.place_kind "
    "FROM channel_messages m "
    "LEFT JOIN users u ON u.id = m.author_id "
    "LEFT JOIN channel_messages r ON r.id = m.reply_to_id "
    "LEFT JOIN users ru ON ru.id = r.author_id "
    "LEFT JOIN message_pins p ON p.message_id = m.id "
    "LEFT JOIN message_forwards f ON f.message_id = m.id ";

// Used when neither a bot name nor a joined user display name is present, for example when the
// author's user row no longer exists.
constexpr const char* kUnknownAuthor = "Deleted user";

json attachments_of(db::Database& db, const std::string& message_id, const AttachmentUrl& url) {
  auto stmt = db.prepare(
      "SELECT id, file_name, content_type, size_bytes FROM message_attachments "
      "WHERE message_id = ? ORDER BY position");
  stmt.bind(1, message_id);
  auto list = json::array();
  // Rows come in stored position order, so attachments keep the order they were inserted in;
  // isImage holds only for content types starting with image/.
  while (stmt.step()) {
    const std::string id = stmt.column_text(0);
    const std::string type = stmt.column_text(2);
    list.push_back({{"id", id},
                    {"fileName", stmt.column_text(1)},
                    {"url", url(id)},
                    {"contentType", type},
                    {"sizeBytes", stmt.column_int(3)},
                    {"isImage", type.starts_with("image/")}});
  }
  return list;
}

json read_record(db::Database& db, const db::Statement& stmt, const AttachmentUrl& url,
                 std::string_view viewer_id) {
  const std::string id = stmt.column_text(0);
  const bool deleted = !stmt.column_is_null(7);
  const bool bot = !stmt.column_is_null(3);
  // A bot message (column 3 set) uses the bot name and sends no avatar or user name; other
  // messages use the joined user's display name.
  json author_name = bot ? text_or_null(stmt, 3) : text_or_null(stmt, 9);
  if (author_name.is_null()) author_name = kUnknownAuthor;

  json reply = nullptr;
  // replyTo is filled only when the replied message still joins; a deleted reply keeps its author,
  // but its content becomes empty.
  if (!stmt.column_is_null(12)) {
    const bool reply_deleted = !stmt.column_is_null(16);
    json reply_name = !stmt.column_is_null(14) ? text_or_null(stmt, 14) : text_or_null(stmt, 17);
    if (reply_name.is_null()) reply_name = kUnknownAuthor;
    reply = {{"messageId", stmt.column_text(12)},
             {"authorId", stmt.column_text(13)},
             {"authorDisplayName", std::move(reply_name)},
             {"authorAvatarUrl", text_or_null(stmt, 18)},
             {"content", reply_deleted ? std::string() : stmt.column_text(15)},
             {"isDeleted", reply_deleted}};
  }

  json preview = nullptr;
  if (!deleted && !stmt.column_is_null(8)) {
    // Parsing runs without exceptions: stored text that is not valid JSON gives a discarded value,
    // which becomes null and does not fail the whole record.
    preview = json::parse(stmt.column_text(8), nullptr, false);
    if (preview.is_discarded()) preview = nullptr;
  }

  json forwarded = nullptr;
  if (!stmt.column_is_null(20)) {
    forwarded = {{"channelName", stmt.column_text(20)},
                 {"authorDisplayName", stmt.column_text(21)}};
  }

  // Column 22 picks the key: conversation messages report conversationId, channel messages report
  // channelId, with the same stored value.
  const bool in_conversation = stmt.column_text(22) == to_text(PlaceKind::conversation);
  // A deleted message keeps its id, author, creation and edit times, but sends empty content and
  // no pin, attachments, poll, preview or reactions.
  return {{"id", id},
          {in_conversation ? "conversationId" : "channelId", stmt.column_text(1)},
          {"authorId", stmt.column_text(2)},
          {"authorDisplayName", std::move(author_name)},
          {"authorAvatarUrl", bot ? json(nullptr) : text_or_null(stmt, 10)},
          {"authorUsername", bot ? json(nullptr) : text_or_null(stmt, 11)},
          {"authorIsBot", bot},
          {"content", deleted ? std::string() : stmt.column_text(4)},
          {"createdAt", stmt.column_text(5)},
          {"editedAt", text_or_null(stmt, 6)},
          {"pinnedAt", deleted ? json(nullptr) : text_or_null(stmt, 19)},
          {"isDeleted", deleted},
          {"replyTo", std::move(reply)},
          {"forwardedFrom", std::move(forwarded)},
          {"attachments", deleted ? json::array() : attachments_of(db, id, url)},
          {"linkPreview", std::move(preview)},
          {"poll", deleted ? json(nullptr) : poll_record(db, id, viewer_id)},
          {"reactions", deleted ? json::array() : reaction_list(db, id, viewer_id)}};
}

// Each row may run further queries for its attachments, poll and reactions while the outer
// statement is still stepping.
std::vector<json> read_records(db::Database& db, db::Statement& stmt, const AttachmentUrl& url,
                               std::string_view viewer_id) {
  std::vector<json> records;
  while (stmt.step()) records.push_back(read_record(db, stmt, url, viewer_id));
  return records;
}

}  // namespace

std::string_view to_text(PlaceKind kind) {
  return kind == PlaceKind::conversation ? "conversation" : "channel";
}

std::optional<MessageRow> find_message(db::Database& db, std::string_view channel_id,
                                       std::string_view message_id, PlaceKind kind) {
  auto stmt =
      db.prepare(std::string(kRowColumns) + "WHERE id = ? AND channel_id = ? AND place_kind = ?");
  stmt.bind(1, message_id).bind(2, channel_id).bind(3, to_text(kind));
  if (!stmt.step()) return std::nullopt;
  return read_row(stmt);
}

std::string insert_message(db::Database& db, const NewMessage& message) {
  // The id is generated here and returned so that the caller can read back or publish the new
  // message.
  const std::string id = rest::new_uuid();
  auto insert = db.prepare(
      "INSERT INTO channel_messages (id, channel_id, author_id, bot_name, content, reply_to_id, "
      "link_preview, created_at, place_kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, id).bind(2, message.channel_id).bind(3, message.author_id);
  if (message.bot_name) {
    insert.bind(4, *message.bot_name);
  } else {
    insert.bind_null(4);
  }
  insert.bind(5, message.content);
  if (message.reply_to_id) {
    insert.bind(6, *message.reply_to_id);
  } else {
    insert.bind_null(6);
  }
  if (message.link_preview) {
    // The preview is stored as serialised JSON text, which read_record parses back.
    insert.bind(7, message.link_preview->dump());
  } else {
    insert.bind_null(7);
  }
  insert.bind(8, message.created_at).bind(9, to_text(message.place_kind)).run();

  auto file = db.prepare(
      "INSERT INTO message_attachments (id, message_id, position, object_key, file_name, "
      "content_type, size_bytes) VALUES (?, ?, ?, ?, ?, ?, ?)");
  // One prepared statement is reused: reset clears the previous run before rebinding, and position
  // i keeps the attachments in the given order.
  for (std::size_t i = 0; i < message.attachments.size(); ++i) {
    const auto& attachment = message.attachments[i];
    file.reset();
    file.bind(1, rest::new_uuid())
        .bind(2, id)
        .bind(3, static_cast<std::int64_t>(i))
        .bind(4, attachment.object_key)
        .bind(5, attachment.file_name)
        .bind(6, attachment.content_type)
        .bind(7, static_cast<std::int64_t>(attachment.size_bytes))
        .run();
  }
  return id;
}

std::optional<std::string> last_post_time(db::Database& db, std::string_view channel_id,
                                          std::string_view author_id) {
  auto stmt = db.prepare(
      "SELECT created_at FROM channel_messages WHERE channel_id = ? AND author_id = ? "
      "ORDER BY seq DESC LIMIT 1");
  stmt.bind(1, channel_id).bind(2, author_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

std::vector<json> records_before(db::Database& db, std::string_view channel_id,
                                 std::optional<std::int64_t> before_seq, std::int64_t limit,
                                 const AttachmentUrl& url, std::string_view viewer_id,
                                 PlaceKind kind) {
  auto stmt = db.prepare(std::string(kRecordColumns) +
                         "WHERE m.channel_id = ? AND m.place_kind = ? AND m.seq < ? "
                         "ORDER BY m.seq DESC LIMIT ?");
  stmt.bind(1, channel_id)
      .bind(2, to_text(kind))
      .bind(3, before_seq.value_or(INT64_MAX))
      .bind(4, limit);
  auto records = read_records(db, stmt, url, viewer_id);
  // The query walks newest first so that LIMIT keeps the latest messages, and reversing returns
  // them oldest first: with seqs 1 to 100, before 50 and limit 3, the rows come back as 49, 48, 47
  // and are returned as 47, 48, 49.
  std::reverse(records.begin(), records.end());
  return records;
}

std::vector<json> records_after(db::Database& db, std::string_view channel_id,
                                std::int64_t after_seq, std::int64_t limit,
                                const AttachmentUrl& url, std::string_view viewer_id) {
  // Only channel messages are returned here, in ascending seq after after_seq, so no reversal is
  // needed.
  auto stmt = db.prepare(std::string(kRecordColumns) +
                         "WHERE m.channel_id = ? AND m.place_kind = 'channel' AND m.seq > ? "
                         "ORDER BY m.seq LIMIT ?");
  stmt.bind(1, channel_id).bind(2, after_seq).bind(3, limit);
  return read_records(db, stmt, url, viewer_id);
}

json message_record(db::Database& db, std::string_view message_id, const AttachmentUrl& url,
                    std::string_view viewer_id) {
  auto stmt = db.prepare(std::string(kRecordColumns) + "WHERE m.id = ?");
  stmt.bind(1, message_id);
  // Callers must pass an existing id; an absent message throws std::logic_error.
  if (!stmt.step()) throw std::logic_error("message_record: no such message");
  return read_record(db, stmt, url, viewer_id);
}

std::string bot_author_id(std::string_view bot_key) {
  // A name-based id: the hash of the key laid out as a version 5 UUID.
  std::string hex = rest::sha256_hex("murvane-bot:" + std::string(bot_key)).substr(0, 32);
  hex[12] = '5';
  // Digit 12 becomes the version 5 marker. Digit 16 keeps its low two bits and gets the variant
  // bits: a hex e (14) gives 14 & 3 = 2, so a.
  hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
  // Groups the 32 digits as 8-4-4-4-12 with hyphens.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace murvane::service::messages
