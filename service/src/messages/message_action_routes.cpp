// What users do to channel messages besides writing them: reactions and
// reports (shared with other places, message_place.cpp), pins, the edit
// history, forwarding and poll votes; and the custom emoji lists.

#include <algorithm>

#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "messages/message_place.hpp"
#include "messages/polls.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;
using servers::Flag;

// The body limit for the forward and vote routes.
constexpr std::size_t kSmallBody = 16 * 1024;
// Channels one forward may reach.
constexpr std::size_t kMaxForwardTargets = 5;

// Wraps a body in a 200 JSON response.
http::Response ok(const json& body) { return http::json_response(bhttp::status::ok, body); }

[[noreturn]] void message_not_found() {
  fail(bhttp::status::not_found, "messages.message_not_found", "The message was not found.");
}

// Every message read here needs ReadMessageHistory on top of seeing the channel.
ChannelAccess require_reader(db::Database& db, std::string_view channel_id,
                             std::string_view user_id) {
  auto access = require_channel(db, channel_id, user_id);
  require_channel_right(access, Flag::ReadMessageHistory);
  return access;
}

// Unknown and soft-deleted messages give the same 404, so the two cannot be told apart.
MessageRow require_live_message(db::Database& db, std::string_view channel_id,
                                std::string_view message_id) {
  auto row = find_message(db, channel_id, message_id);
  if (!row || row->is_deleted()) message_not_found();
  return *row;
}

http::Response set_pin(MessageServices& s, const http::RequestContext& ctx, bool pinned) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  // Read right, ManageMessages and a live message are checked before take_action_budget, so a
  // refused pin or unpin spends no budget.
  s.db.transaction([&](db::Database& db) {
    const auto access = require_reader(db, channel_id, user_id);
    require_channel_right(access, Flag::ManageMessages);
    require_live_message(db, channel_id, message_id);
    take_action_budget(s, user_id);
    if (pinned) {
      // Pinning again keeps the first pin time.
      db.prepare(
            "INSERT OR IGNORE INTO message_pins (message_id, place_id, pinned_by, pinned_at) "
            "VALUES (?, ?, ?, ?)")
          .bind(1, message_id)
          .bind(2, channel_id)
          .bind(3, user_id)
          .bind(4, rest::now_iso())
          .run();
    } else {
      // Deleting by message id alone removes its pin whatever the place; with no pin present, the
      // statement changes nothing and the call still succeeds.
      db.prepare("DELETE FROM message_pins WHERE message_id = ?").bind(1, message_id).run();
    }
  });
  // The record carries the caller's own marks and is read after the commit;
  // announce_message_update then tells the other watchers.
  const auto record = s.db.with_connection(
      [&](db::Database& db) { return message_record(db, message_id, record_urls(s), user_id); });
  announce_message_update(s, channel_id, message_id);
  return ok(record);
}

http::Response pins(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  return ok(s.db.with_connection([&](db::Database& db) {
    require_reader(db, channel_id, user_id);
    // The join drops pins of deleted messages and pins whose message belongs to another channel.
    // The newest pin comes first, with ties broken by message seq.
    auto stmt = db.prepare(
        "SELECT p.message_id FROM message_pins p JOIN channel_messages m ON m.id = p.message_id "
        "WHERE p.place_id = ? AND m.channel_id = ? AND m.deleted_at IS NULL "
        "ORDER BY p.pinned_at DESC, m.seq DESC");
    stmt.bind(1, channel_id).bind(2, channel_id);
    // All ids are read first; a record is then built for each id with its own queries.
    std::vector<std::string> ids;
    while (stmt.step()) ids.push_back(stmt.column_text(0));
    auto list = json::array();
    for (const auto& id : ids) list.push_back(message_record(db, id, record_urls(s), user_id));
    return list;
  }));
}

http::Response revisions(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  return ok(s.db.with_connection([&](db::Database& db) {
    require_reader(db, channel_id, user_id);
    require_live_message(db, channel_id, message_id);
    // The latest earlier version first.
    auto stmt = db.prepare(
        "SELECT id, content, captured_at FROM message_revisions WHERE message_id = ? "
        "ORDER BY seq DESC");
    stmt.bind(1, message_id);
    auto list = json::array();
    while (stmt.step()) {
      // Each earlier version carries only its id, content and capture time.
      list.push_back({{"id", stmt.column_text(0)},
                      {"content", stmt.column_text(1)},
                      {"capturedAt", stmt.column_text(2)}});
    }
    return list;
  }));
}

std::vector<std::string> forward_targets(const rest::JsonBody& body) {
  // Duplicates are dropped in first-seen order, and the five-channel limit applies after that; for
  // example, six entries naming one channel twice pass as five targets.
  const json* list = body.array("targetChannelIds", 100);
  if (!list || list->empty()) {
    fail(bhttp::status::bad_request, "messages.forward_targets_required",
         "Pick at least one channel to forward to.");
  }
  std::vector<std::string> targets;
  for (const auto& entry : *list) {
    if (!entry.is_string()) {
      rest::fail_validation("targetChannelIds", "entry", "Channel ids are texts.");
    }
    auto id = entry.get<std::string>();
    servers::require_uuid(id, "targetChannelIds");
    if (std::find(targets.begin(), targets.end(), id) == targets.end()) {
      targets.push_back(std::move(id));
    }
  }
  if (targets.size() > kMaxForwardTargets) {
    fail(bhttp::status::bad_request, "messages.forward_target_limit",
         "A message can be forwarded to at most 5 channels.", {{"maxTargets", kMaxForwardTargets}});
  }
  return targets;
}

http::Response forward(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  const auto body = rest::JsonBody::parse(ctx.request);
  const auto targets = forward_targets(body);
  std::vector<std::pair<std::string, std::string>> copies;  // channel, message
  s.db.transaction([&](db::Database& db) {
    const auto source = require_channel(db, channel_id, user_id);
    // The source needs only to be visible and readable; no send right is asked there.
    if (!source.can(Flag::ReadMessageHistory)) {
      fail(bhttp::status::forbidden, "messages.forward_source_forbidden",
           "You cannot read the message you forward.");
    }
    const auto row = require_live_message(db, channel_id, message_id);
    if (row.content.empty()) {
      // Files and polls stay with their message; only text travels.
      fail(bhttp::status::bad_request, "messages.content_required",
           "Only messages with text can be forwarded.");
    }
    // A bot message uses its stored bot name. For a user message, "Deleted user" stays when no
    // users row is found.
    std::string author_name = "Deleted user";
    if (row.bot_name) {
      author_name = *row.bot_name;
    } else {
      auto name = db.prepare("SELECT display_name FROM users WHERE id = ?");
      name.bind(1, row.author_id);
      if (name.step()) author_name = name.column_text(0);
    }
    std::optional<json> preview;
    auto held = db.prepare("SELECT link_preview FROM channel_messages WHERE id = ?");
    held.bind(1, message_id);
    // With exceptions off, json::parse returns a discarded value for bad JSON. That value is not
    // an object, so a broken stored preview is left out instead of failing the forward.
    if (held.step() && !held.column_is_null(0)) {
      auto parsed = json::parse(held.column_text(0), nullptr, false);
      if (parsed.is_object()) preview = std::move(parsed);
    }
    // Targets are checked and written one by one in the one transaction; any failure throws out of
    // the loop.
    for (const auto& target_id : targets) {
      const auto forbidden = [&] {
        fail(bhttp::status::forbidden, "messages.forward_target_forbidden",
             "You cannot send messages to one of the channels.", {{"channelId", target_id}});
      };
      std::optional<ChannelAccess> target;
      // Errors of require_channel are remapped. A voice channel becomes 400
      // forward_target_type_invalid, and every other refusal, an unknown channel included, becomes
      // 403 forward_target_forbidden naming that channel.
      try {
        target = require_channel(db, target_id, user_id);
      } catch (const http::ApiError& error) {
        if (error.code() == "messages.request_invalid") {
          fail(bhttp::status::bad_request, "messages.forward_target_type_invalid",
               "Messages can be forwarded to text channels only.", {{"channelId", target_id}});
        }
        forbidden();
      }
      // A missing SendMessages right, a mute or a time-out all surface as that same 403.
      try {
        require_may_post(db, *target);
      } catch (const http::ApiError&) {
        forbidden();
      }
      // Slow mode keeps its own 429 per target, and the send budget is charged once per target, so
      // forwarding to three channels takes three.
      check_slowmode(db, *target);
      take_send_budget(s, user_id);
      NewMessage copy;
      copy.channel_id = target_id;
      copy.author_id = user_id;
      // Only the text and link preview are set on the copy, which is authored by the forwarding
      // user.
      copy.content = row.content;
      copy.link_preview = preview;
      copy.created_at = rest::now_iso();
      const auto copy_id = insert_message(db, copy);
      // The source channel and author names are stored as text taken at forwarding time, next to
      // the source message id.
      db.prepare(
            "INSERT INTO message_forwards (message_id, source_message_id, source_place_name, "
            "source_author_name) VALUES (?, ?, ?, ?)")
          .bind(1, copy_id)
          .bind(2, message_id)
          .bind(3, source.channel.name)
          .bind(4, author_name)
          .run();
      copies.emplace_back(target_id, copy_id);
    }
  });
  // Records are built after the commit, pushed to each target's readers as NewMessage, and
  // returned with 201 in target order.
  auto records = json::array();
  for (const auto& [target_id, copy_id] : copies) {
    const auto record = s.db.with_connection(
        [&](db::Database& db) { return message_record(db, copy_id, record_urls(s)); });
    s.to_channel_readers(target_id, "NewMessage", record);
    records.push_back(record);
  }
  return http::json_response(bhttp::status::created, {{"messages", std::move(records)}});
}

http::Response vote(MessageServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.guard.authenticate(ctx.request).user_id;
  const auto channel_id = path_id(ctx, "channelId");
  const auto message_id = path_id(ctx, "messageId");
  const auto body = rest::JsonBody::parse(ctx.request);
  // The option id is capped at 64 characters and must be a UUID before any database work.
  const auto option_id = body.required_text("optionId", rest::TextRule{.max_chars = 64});
  if (!servers::is_uuid(option_id)) {
    fail(bhttp::status::bad_request, "messages.poll_option_invalid",
         "The option is not one of this poll's.");
  }
  s.db.transaction([&](db::Database& db) {
    require_reader(db, channel_id, user_id);
    require_live_message(db, channel_id, message_id);
    // The budget is taken after the read right and the live message are confirmed, and before the
    // vote is cast.
    take_action_budget(s, user_id);
    cast_vote(db, message_id, user_id, option_id, std::chrono::system_clock::now());
  });
  const auto record = s.db.with_connection(
      [&](db::Database& db) { return message_record(db, message_id, record_urls(s), user_id); });
  announce_message_update(s, channel_id, message_id);
  return ok(record);
}

// Custom emoji: servers hold none yet, so both lists are empty; members of
// the server (and only they) may read its list.
}  // namespace

void add_message_action_routes(http::Router& router, MessageServices& s) {
  const std::string base = "/api/channels/{channelId}/messages";
  // Reactions and reports come from add_shared_message_actions, bound here to channel routes
  // through open_channel_place.
  add_shared_message_actions(router, s, base, "channelId", open_channel_place, true);
  const auto small = http::RouteOptions{.max_body_bytes = kSmallBody};
  // PUT pins and DELETE unpins the same path, both through set_pin with the default body limit.
  router.add(bhttp::verb::put, base + "/{messageId}/pin",
             [&s](const http::RequestContext& ctx) { return set_pin(s, ctx, true); });
  router.add(bhttp::verb::delete_, base + "/{messageId}/pin",
             [&s](const http::RequestContext& ctx) { return set_pin(s, ctx, false); });
  router.add(bhttp::verb::get, "/api/channels/{channelId}/pins",
             [&s](const http::RequestContext& ctx) { return pins(s, ctx); });
  router.add(bhttp::verb::get, base + "/{messageId}/revisions",
             [&s](const http::RequestContext& ctx) { return revisions(s, ctx); });
  // Only forward and vote receive the 16 KiB body limit.
  router.add(
      bhttp::verb::post, base + "/{messageId}/forward",
      [&s](const http::RequestContext& ctx) { return forward(s, ctx); }, small);
  router.add(
      bhttp::verb::post, base + "/{messageId}/poll/votes",
      [&s](const http::RequestContext& ctx) { return vote(s, ctx); }, small);
}

}  // namespace murvane::service::messages
