// Channel history, sending, editing and deleting messages, and the files
// attached to them.

#include <set>

#include "http/url.hpp"
#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "messages/message_store.hpp"
#include "messages/notifications.hpp"
#include "messages/polls.hpp"
#include "messages/reactions.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;
using servers::Flag;

// A history page holds 50 messages by default and at most 100. A context page shows 25 messages on
// each side by default.
constexpr std::int64_t kPageSize = 50;
constexpr std::int64_t kMaxPageSize = 100;
constexpr std::int64_t kContextSize = 25;
// Body limits: 256 KiB for sending and editing, 64 KiB for upload-session requests.
constexpr std::size_t kMessageBody = 256 * 1024;
constexpr std::size_t kSmallBody = 64 * 1024;

http::Response ok(const json& body) { return http::json_response(bhttp::status::ok, body); }

// A field of the body as sent, or null when absent.
const json* field_of(const rest::JsonBody& body, const char* name) {
  const auto it = body.value().find(name);
  return it == body.value().end() ? nullptr : &*it;
}

// A whole-number query parameter within [min, max]; `fallback` when absent.
std::int64_t query_count(std::string_view query, std::string_view name, std::int64_t fallback,
                         std::int64_t min, std::int64_t max) {
  const auto text = http::query_param(query, name);
  if (!text || text->empty()) return fallback;
  std::int64_t value = 0;
  try {
    std::size_t used = 0;
    value = std::stoll(*text, &used);
    if (used != text->size()) throw std::invalid_argument("trailing characters");
  } catch (const std::exception&) {
    rest::fail_validation(name, "type", std::string(name) + " must be a whole number.");
  }
  if (value < min || value > max) {
    rest::fail_validation(name, "range",
                          std::string(name) + " must lie between " + std::to_string(min) + " and " +
                              std::to_string(max) + ".",
                          {{"min", min}, {"max", max}});
  }
  return value;
}

[[noreturn]] void message_not_found() {
  fail(bhttp::status::not_found, "messages.message_not_found", "The message was not found.");
}

// Reading paths need ReadMessageHistory; posting paths use require_may_post instead.
ChannelAccess require_reader(db::Database& db, std::string_view channel_id,
                             std::string_view user_id) {
  auto access = require_channel(db, channel_id, user_id);
  require_channel_right(access, Flag::ReadMessageHistory);
  return access;
}

// One file a message names: the upload's key and the name to show.
struct AttachmentRef {
  std::string object_key;
  std::optional<std::string> file_name;
};

// Entries keep their order. Each entry must be an object with a string objectKey. A fileName that
// is absent or null falls back to the stored name later, while a non-string or one that
// clean_file_name rejects fails. A key repeated in the same list fails.
std::vector<AttachmentRef> attachment_refs(const rest::JsonBody& body) {
  const json* list = body.array("attachments", 1000);
  std::vector<AttachmentRef> refs;
  if (!list) return refs;
  if (list->size() > kMaxAttachments) {
    fail(bhttp::status::bad_request, "messages.attachment_limit_exceeded",
         "A message can carry at most " + std::to_string(kMaxAttachments) + " files.",
         {{"maxAttachments", kMaxAttachments}});
  }
  std::set<std::string> keys;
  for (const auto& entry : *list) {
    // A non-object entry gets end() here, so the check below rejects it without calling find on
    // it.
    const auto key = entry.is_object() ? entry.find("objectKey") : entry.end();
    if (!entry.is_object() || key == entry.end() || !key->is_string()) {
      rest::fail_validation("attachments", "entry",
                            "Every attachment needs an objectKey and a fileName.");
    }
    AttachmentRef ref{key->get<std::string>(), std::nullopt};
    if (const auto name = entry.find("fileName"); name != entry.end() && !name->is_null()) {
      std::optional<std::string> clean;
      if (name->is_string()) clean = clean_file_name(name->get_ref<const std::string&>());
      if (!clean) {
        fail(bhttp::status::bad_request, "messages.attachment_file_name_invalid",
             "An attachment's file name is not valid.", {{"objectKey", ref.object_key}});
      }
      ref.file_name = std::move(clean);
    }
    if (!keys.insert(ref.object_key).second) {
      fail(bhttp::status::bad_request, "messages.attachment_duplicate",
           "The same file is attached twice.", {{"objectKey", ref.object_key}});
    }
    refs.push_back(std::move(ref));
  }
  return refs;
}

// The uploads behind the references: files this user uploaded for a message
// and that no message carries yet.
std::vector<NewAttachment> resolve_attachments(MessageServices& s, db::Database& db,
                                               const std::vector<AttachmentRef>& refs,
                                               const std::string& user_id) {
  std::vector<NewAttachment> files;
  auto used = db.prepare("SELECT 1 FROM message_attachments WHERE object_key = ?");
  for (const auto& ref : refs) {
    const auto object = s.files.find_stored(ref.object_key, "attachment", user_id);
    // The same statement is reused for every key, so it is reset before it is bound again.
    used.reset();
    used.bind(1, ref.object_key);
    if (!object || used.step()) {
      fail(bhttp::status::bad_request, "messages.attachment_upload_invalid",
           "An attachment was not uploaded by you or is already used.",
           {{"objectKey", ref.object_key}});
    }
    if (*object->size > kMaxAttachmentBytes) {
      fail(bhttp::status::payload_too_large, "files.too_large", "The file is larger than allowed.",
           {{"maxBytes", kMaxAttachmentBytes}});
    }
    // A name the client gave wins; otherwise the name recorded at upload is used.
    files.push_back({ref.object_key, ref.file_name.value_or(object->file_name),
                     object->content_type, *object->size});
  }
  return files;
}

// Body checks run before the transaction. A poll cannot carry files, and a message needs text, a
// file or a poll. Inside the transaction come access, the posting right, slowmode, the reply
// target (which must be in this channel), the budget and the inserts. After commit the stored
// record is broadcast and answered with 201.
http::Response send_message(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto body = rest::JsonBody::parse(ctx.request);
  const std::string content = checked_content(field_of(body, "content"));
  const auto reply_to = body.text("replyToMessageId");
  if (reply_to) servers::require_uuid(*reply_to, "replyToMessageId");
  const auto refs = attachment_refs(body);
  const auto poll = poll_from_body(body.value());
  if (poll && !refs.empty()) {
    fail(bhttp::status::bad_request, "messages.poll_with_attachment_unsupported",
         "A poll cannot carry files.");
  }
  if (content.empty() && refs.empty() && !poll) {
    fail(bhttp::status::bad_request, "messages.content_required",
         "A message needs content or at least one attachment.");
  }
  const bool suppress = body.boolean("suppressLinkPreview").value_or(false);
  auto preview = accepted_link_preview(field_of(body, "linkPreview"), content);
  // Suppression drops any preview, even one the client sent.
  if (suppress) preview.reset();

  std::string message_id;
  std::vector<Delivery> deliveries;
  s.db.transaction([&](db::Database& db) {
    const auto access = require_channel(db, channel_id, user_id);
    require_may_post(db, access);
    check_slowmode(db, access);
    std::optional<MessageRow> reply_target;
    if (reply_to) {
      reply_target = find_message(db, channel_id, *reply_to);
      if (!reply_target) {
        fail(bhttp::status::bad_request, "messages.reply_target_not_found",
             "The message you answer is not in this channel.");
      }
    }
    NewMessage message;
    message.channel_id = channel_id;
    message.author_id = user_id;
    message.content = content;
    message.reply_to_id = reply_to;
    message.link_preview = preview;
    message.attachments = resolve_attachments(s, db, refs, user_id);
    message.created_at = rest::now_iso();
    // The budget is spent only by messages that would be stored.
    take_send_budget(s, user_id);
    message_id = insert_message(db, message);
    if (poll) insert_poll(db, message_id, *poll, std::chrono::system_clock::now());
    deliveries =
        notify_for_message(db, access.viewer, access.channel, message_id, content, reply_target);
  });
  // The record is built after commit on a fresh connection, so readers and the caller see the
  // stored form.
  const auto record = s.db.with_connection(
      [&](db::Database& db) { return message_record(db, message_id, record_urls(s)); });
  s.to_channel_readers(channel_id, "NewMessage", record);
  announce(s, deliveries);
  return http::json_response(bhttp::status::created, record);
}

// Only the human author may edit. Text may be emptied only when the message still has files.
http::Response edit_message(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  const auto body = rest::JsonBody::parse(ctx.request);
  const std::string content = checked_content(field_of(body, "content"));
  const bool suppress = body.boolean("suppressLinkPreview").value_or(false);
  const json* sent_preview = field_of(body, "linkPreview");
  auto new_preview = accepted_link_preview(sent_preview, content);

  s.db.transaction([&](db::Database& db) {
    const auto access = require_channel(db, channel_id, user_id);
    const auto row = find_message(db, channel_id, message_id);
    if (!row || row->is_deleted()) message_not_found();
    if (row->author_id != user_id || row->bot_name) {
      fail(bhttp::status::forbidden, "messages.operation_forbidden",
           "Only the author can edit a message.");
    }
    auto files = db.prepare("SELECT COUNT(*) FROM message_attachments WHERE message_id = ?");
    files.bind(1, message_id);
    files.step();
    if (content.empty() && files.column_int(0) == 0) {
      fail(bhttp::status::bad_request, "messages.content_required",
           "A message needs content or at least one attachment.");
    }
    // The held preview stays while its address is still in the text.
    std::optional<json> preview = std::move(new_preview);
    // The stored preview is reused only when the body has no linkPreview field at all; sending the
    // field, even as null, skips this. For example, fixing a typo while the previewed address
    // stays in the text keeps the preview, and deleting the address drops it when
    // accepted_link_preview refuses it.
    if (!preview && !suppress && !sent_preview) {
      auto held = db.prepare("SELECT link_preview FROM channel_messages WHERE id = ?");
      held.bind(1, message_id);
      if (held.step() && !held.column_is_null(0)) {
        // Parsing runs without exceptions, so malformed stored JSON yields a non-object and is
        // ignored.
        const auto old = json::parse(held.column_text(0), nullptr, false);
        if (old.is_object()) preview = accepted_link_preview(&old, content);
      }
    }
    if (suppress) preview.reset();
    // The text before the edit goes to the message's history.
    if (row->content != content) {
      db.prepare(
            "INSERT INTO message_revisions (id, message_id, content, captured_at) "
            "VALUES (?, ?, ?, ?)")
          .bind(1, rest::new_uuid())
          .bind(2, message_id)
          .bind(3, row->content)
          .bind(4, rest::now_iso())
          .run();
    }
    // edited_at is set even when only the preview changed; that case records no revision.
    auto update = db.prepare(
        "UPDATE channel_messages SET content = ?, link_preview = ?, edited_at = ? WHERE id = ?");
    update.bind(1, content);
    if (preview) {
      update.bind(2, preview->dump());
    } else {
      update.bind_null(2);
    }
    update.bind(3, rest::now_iso()).bind(4, message_id).run();
  });
  const auto record = s.db.with_connection(
      [&](db::Database& db) { return message_record(db, message_id, record_urls(s), user_id); });
  announce_message_update(s, channel_id, message_id);
  return ok(record);
}

// The author, or a member with ManageMessages, may delete. Attachment keys and users with unread
// notices are collected before their rows go, because they are needed after commit.
http::Response delete_message(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  std::vector<std::string> object_keys;
  std::vector<std::string> notified;
  s.db.transaction([&](db::Database& db) {
    const auto access = require_channel(db, channel_id, user_id);
    const auto row = find_message(db, channel_id, message_id);
    if (!row || row->is_deleted()) message_not_found();
    if (row->author_id != user_id && !access.can(Flag::ManageMessages)) {
      fail(bhttp::status::forbidden, "messages.operation_forbidden",
           "You can delete only your own messages without the ManageMessages permission.",
           {{"permission", "ManageMessages"}});
    }
    auto keys = db.prepare("SELECT object_key FROM message_attachments WHERE message_id = ?");
    keys.bind(1, message_id);
    while (keys.step()) object_keys.push_back(keys.column_text(0));
    auto users = db.prepare(
        "SELECT DISTINCT user_id FROM notifications WHERE message_id = ? AND read_at IS NULL");
    users.bind(1, message_id);
    while (users.step()) notified.push_back(users.column_text(0));
    db.prepare("DELETE FROM message_attachments WHERE message_id = ?").bind(1, message_id).run();
    db.prepare("DELETE FROM notifications WHERE message_id = ?").bind(1, message_id).run();
    // What was done to the message goes with its text; reports stay.
    for (const char* table :
         {"message_reactions", "message_pins", "message_revisions", "message_polls"}) {
      db.prepare(std::string("DELETE FROM ") + table + " WHERE message_id = ?")
          .bind(1, message_id)
          .run();
    }
    // A tombstone keeps the place in the history; text and preview go.
    db.prepare(
          "UPDATE channel_messages SET content = '', link_preview = NULL, deleted_at = ? "
          "WHERE id = ?")
        .bind(1, rest::now_iso())
        .bind(2, message_id)
        .run();
  });
  // Stored files are removed only after the transaction commits, so a rolled-back delete leaves
  // the files in place.
  for (const auto& key : object_keys) s.files.remove(key);
  s.to_channel(channel_id, "MessageDeleted",
               {{"messageId", message_id}, {"channelId", channel_id}});
  // Users who had unread notices on the message get their counts refreshed.
  announce_counts(s, notified);
  return no_content(ctx);
}

// Fetches limit + 1 records to learn whether older ones remain. For example, with limit 50 and 51
// records returned, hasMore is true, the extra oldest record is dropped, and oldestId becomes the
// cursor for the next `before`.
http::Response history_page(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto limit = query_count(ctx.query, "limit", kPageSize, 1, kMaxPageSize);
  const auto before = http::query_param(ctx.query, "before");
  if (before && !before->empty()) servers::require_uuid(*before, "before");
  return ok(s.db.with_connection([&](db::Database& db) {
    require_reader(db, channel_id, user_id);
    std::optional<std::int64_t> before_seq;
    if (before && !before->empty()) {
      const auto cursor = find_message(db, channel_id, *before);
      // The cursor must be a message of this channel; a tombstone is accepted as a cursor.
      if (!cursor) message_not_found();
      before_seq = cursor->seq;
    }
    auto records = records_before(db, channel_id, before_seq, limit + 1, record_urls(s), user_id);
    const bool has_more = static_cast<std::int64_t>(records.size()) > limit;
    if (has_more) records.erase(records.begin());
    const json oldest = records.empty() ? json(nullptr) : records.front()["id"];
    return json{{"messages", std::move(records)}, {"hasMore", has_more}, {"oldestId", oldest}};
  }));
}

// Fetches one extra record on each side to set hasOlder and hasNewer, then drops the oldest older
// record and the newest newer one. For example, with before=0, one older record is fetched; if it
// exists, hasOlder is true and the list starts at the target. The target itself may be a
// tombstone.
http::Response context_page(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  const auto before = query_count(ctx.query, "before", kContextSize, 0, kMaxPageSize);
  const auto after = query_count(ctx.query, "after", kContextSize, 0, kMaxPageSize);
  return ok(s.db.with_connection([&](db::Database& db) {
    require_reader(db, channel_id, user_id);
    const auto target = find_message(db, channel_id, message_id);
    if (!target) message_not_found();
    auto older = records_before(db, channel_id, target->seq, before + 1, record_urls(s), user_id);
    const bool has_older = static_cast<std::int64_t>(older.size()) > before;
    if (has_older) older.erase(older.begin());
    auto newer = records_after(db, channel_id, target->seq, after + 1, record_urls(s), user_id);
    const bool has_newer = static_cast<std::int64_t>(newer.size()) > after;
    if (has_newer) newer.pop_back();
    auto list = json::array();
    for (auto& record : older) list.push_back(std::move(record));
    list.push_back(message_record(db, message_id, record_urls(s), user_id));
    for (auto& record : newer) list.push_back(std::move(record));
    return json{{"messages", std::move(list)},
                {"hasOlder", has_older},
                {"hasNewer", has_newer},
                {"messageId", message_id}};
  }));
}

// Validates the name, type and size, checks the posting right on a short connection, requires the
// storage root to be a directory, then spends the per-user upload limit. The session's purpose and
// owner are what resolve_attachments later matches.
http::Response upload_session(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto body = rest::JsonBody::parse(ctx.request);
  const auto name = body.required_text("fileName", rest::TextRule{.max_chars = 4096});
  const auto file_name = clean_file_name(name);
  if (!file_name) {
    fail(bhttp::status::bad_request, "messages.attachment_file_name_invalid",
         "The file name is not valid.");
  }
  const auto content_type = body.required_text("contentType", rest::TextRule{.max_chars = 127});
  const auto size = body.integer("size", 0, INT64_MAX);
  if (!size) rest::fail_validation("size", "required", "size is required.");
  if (*size < 1 || static_cast<std::uint64_t>(*size) > kMaxAttachmentBytes) {
    fail(bhttp::status::payload_too_large, "files.too_large", "A file must hold 1 byte to 25 MB.",
         {{"maxBytes", kMaxAttachmentBytes}});
  }
  s.db.with_connection([&](db::Database& db) {
    const auto access = require_channel(db, channel_id, user_id);
    require_may_post(db, access);
  });
  std::error_code ec;
  if (!std::filesystem::is_directory(s.files.root(), ec)) {
    fail(bhttp::status::service_unavailable, "messages.attachment_storage_unavailable",
         "File storage is not available right now.");
  }
  // A non-empty wait means the limit is spent; the number of seconds to wait is returned to the
  // client.
  if (const auto wait = s.limiter.take("upload:" + user_id, s.settings.upload_limit)) {
    fail(bhttp::status::too_many_requests, "messages.attachment_rate_limited",
         "You are uploading files too fast. Try again in " + std::to_string(*wait) + " seconds.",
         {{"retryAfterSeconds", *wait}});
  }
  const auto session =
      s.files.create_upload_session(files::UploadRequest{.purpose = "attachment",
                                                         .owner_user_id = user_id,
                                                         .file_name = *file_name,
                                                         .content_type = content_type,
                                                         .size = static_cast<std::uint64_t>(*size),
                                                         .max_bytes = kMaxAttachmentBytes});
  return ok(session.to_json());
}

// Answers a signed address only when the caller can read the channel, the message is live and the
// attachment belongs to that message.
http::Response access_url(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  const auto attachment_id = path_id(ctx, "attachmentId");
  s.db.with_connection([&](db::Database& db) {
    require_reader(db, channel_id, user_id);
    const auto row = find_message(db, channel_id, message_id);
    if (!row || row->is_deleted()) message_not_found();
    auto file = db.prepare("SELECT 1 FROM message_attachments WHERE id = ? AND message_id = ?");
    file.bind(1, attachment_id).bind(2, message_id);
    if (!file.step()) {
      fail(bhttp::status::not_found, "messages.message_not_found", "The attachment was not found.");
    }
  });
  const auto expires = std::chrono::system_clock::now() + s.settings.access_url_ttl;
  return ok({{"url", s.attachment_url(attachment_id, s.settings.access_url_ttl)},
             {"expiresAt", rest::iso_time(expires)}});
}

// GET /files/attachments/{attachmentId}?expires=&signature=
http::Response serve_attachment(MessageServices& s, const http::RequestContext& ctx) {
  const std::string& attachment_id = ctx.params.find("attachmentId")->second;
  const auto expires = http::query_param(ctx.query, "expires");
  const auto signature = http::query_param(ctx.query, "signature");
  if (!servers::is_uuid(attachment_id) || !expires || !signature ||
      !s.links.verify(attachment_id, *expires, *signature, AttachmentLinks::Clock::now())) {
    fail(bhttp::status::forbidden, "files.signature_invalid",
         "This file address is not valid or has expired.");
  }
  const auto key = s.db.with_connection([&](db::Database& db) -> std::optional<std::string> {
    auto stmt = db.prepare("SELECT object_key FROM message_attachments WHERE id = ?");
    stmt.bind(1, attachment_id);
    if (!stmt.step()) return std::nullopt;
    return stmt.column_text(0);
  });
  if (!key) throw http::not_found_error();
  auto response = s.files.serve_object(ctx, *key);
  // The address stops working when it expires; caches must not outlive it.
  std::visit([](auto& r) { r.set(bhttp::field::cache_control, "private, no-store"); }, response);
  return response;
}

}  // namespace

// The returned function captures `s` by reference, so the services must outlive it; record
// addresses use record_url_ttl, not access_url_ttl.
AttachmentUrl record_urls(MessageServices& s) {
  return [&s](std::string_view id) { return s.attachment_url(id, s.settings.record_url_ttl); };
}

void announce_message_update(MessageServices& s, std::string_view channel_id,
                             std::string_view message_id) {
  const auto watchers = s.channel_watchers(channel_id);
  // Nothing is read or published when no one watches the channel.
  if (watchers.empty()) return;
  const auto event = s.db.with_connection([&](db::Database& db) {
    // Reactors and poll voters get a record built for them as the viewer; the other watchers share
    // one.
    auto personal = reactors(db, message_id);
    personal.merge(poll_voters(db, message_id));
    return tailor("MessageUpdated", watchers, personal, [&](std::string_view viewer) {
      return message_record(db, message_id, record_urls(s), viewer);
    });
  });
  s.publish(event);
}

// Each handler captures `s` by reference, so the services must outlive the router. The
// file-serving route sits outside /api and is reached through signed addresses.
void add_channel_message_routes(http::Router& router, MessageServices& s) {
  const std::string base = "/api/channels/{channelId}/messages";
  router.add(bhttp::verb::get, base,
             [&s](const http::RequestContext& ctx) { return history_page(s, ctx); });
  router.add(
      bhttp::verb::post, base,
      [&s](const http::RequestContext& ctx) { return send_message(s, ctx); },
      http::RouteOptions{.max_body_bytes = kMessageBody});
  router.add(bhttp::verb::get, base + "/{messageId}/context",
             [&s](const http::RequestContext& ctx) { return context_page(s, ctx); });
  router.add(
      bhttp::verb::patch, base + "/{messageId}",
      [&s](const http::RequestContext& ctx) { return edit_message(s, ctx); },
      http::RouteOptions{.max_body_bytes = kMessageBody});
  router.add(bhttp::verb::delete_, base + "/{messageId}",
             [&s](const http::RequestContext& ctx) { return delete_message(s, ctx); });
  router.add(
      bhttp::verb::post, base + "/attachments/upload-session",
      [&s](const http::RequestContext& ctx) { return upload_session(s, ctx); },
      http::RouteOptions{.max_body_bytes = kSmallBody});
  router.add(bhttp::verb::get, base + "/{messageId}/attachments/{attachmentId}/access-url",
             [&s](const http::RequestContext& ctx) { return access_url(s, ctx); });
  router.add(bhttp::verb::get, "/files/attachments/{attachmentId}",
             [&s](const http::RequestContext& ctx) { return serve_attachment(s, ctx); });
}

}  // namespace murvane::service::messages
