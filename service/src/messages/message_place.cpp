// The channel place and the message actions every place shares: reactions
// and reports.

#include "messages/message_place.hpp"

#include "http/url.hpp"
#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "messages/reactions.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {

namespace {

using json = nlohmann::json;
using servers::Flag;

// Body limit for the reaction add and remove routes and the report route; clearing and reading
// reaction details are registered without these options.
constexpr std::size_t kSmallBody = 16 * 1024;
// Longest report reason, in characters.
constexpr std::size_t kMaxReportReasonChars = 500;

// A MessagePlace backed by a server channel. It holds the caller's channel access and membership
// row, both read once in open_channel_place, so every later check in the same request uses that
// snapshot.
class ChannelPlace final : public MessagePlace {
 public:
  ChannelPlace(ChannelAccess access, std::optional<servers::MemberRow> member)
      : access_(std::move(access)), member_(std::move(member)) {}

  const std::string& caller_id() const override { return access_.viewer.user_id; }
  const std::string& place_id() const override { return access_.channel.id; }

  // The lookup is scoped to this channel, so an id from another channel yields nothing. Tombstones
  // come back with is_deleted set, and with_message rejects them.
  std::optional<PlacedMessage> find(db::Database& db, std::string_view message_id) const override {
    const auto row = find_message(db, access_.channel.id, message_id);
    if (!row) return std::nullopt;
    return PlacedMessage{row->id, row->author_id, row->bot_name.has_value(), row->is_deleted(),
                         row->content};
  }

  // Needs AddReactions. A caller with a membership row must also not be timed out, unless the
  // viewer is the owner; with no membership row the time-out check is skipped.
  void require_may_react() const override {
    require_channel_right(access_, Flag::AddReactions);
    if (member_ && !access_.viewer.is_owner()) require_not_timed_out(*member_);
  }
  // Guards removing other users' reactions and clearing all of them.
  void require_may_manage_reactions() const override {
    require_channel_right(access_, Flag::ManageReactions);
  }

  std::vector<std::string> readers(db::Database& db) const override {
    return channel_readers(db, access_.channel);
  }

  std::string reaction_event() const override { return "MessageReactionUpdated"; }
  // Each reader receives a copy of this head with its own `reactions` list added in
  // after_reaction_change.
  json event_head(std::string_view message_id) const override {
    return {{"channelId", access_.channel.id}, {"messageId", message_id}};
  }

  // Yields nothing for bot messages, self-reactions, authors that may_be_told refuses, and authors
  // who still hold an unread notice of this type from this caller on this message. For example, if
  // B reacts to A's message with two different emoji before A reads the first notice, the second
  // reaction finds that notice and creates none.
  std::optional<NotificationDraft> reaction_notice(db::Database& db,
                                                   const PlacedMessage& message) const override {
    if (message.by_bot || message.author_id == caller_id()) return std::nullopt;
    if (!may_be_told(db, access_.channel, message.author_id)) return std::nullopt;
    // One unread notice per reacting user and message is enough.
    auto held = db.prepare(
        "SELECT 1 FROM notifications WHERE user_id = ? AND type = ? AND actor_id = ? "
        "AND message_id = ? AND read_at IS NULL");
    held.bind(1, message.author_id)
        .bind(2, kMessageReacted)
        .bind(3, caller_id())
        .bind(4, message.id);
    if (held.step()) return std::nullopt;
    NotificationDraft draft;
    draft.user_id = message.author_id;
    draft.type = std::string(kMessageReacted);
    draft.actor_id = caller_id();
    draft.server_id = access_.channel.server_id;
    draft.channel_id = access_.channel.id;
    draft.message_id = message.id;
    // An excerpt of at most 160 of the message text; an attachment-only message gives an empty
    // excerpt, and the draft then carries no body.
    const auto body = excerpt(message.content, 160);
    if (!body.empty()) draft.body = body;
    return draft;
  }

 private:
  ChannelAccess access_;
  // The caller's membership, read when the place opens, for the time-out.
  std::optional<servers::MemberRow> member_;
};

http::Response ok(const json& body) { return http::json_response(bhttp::status::ok, body); }

[[noreturn]] void message_not_found() {
  fail(bhttp::status::not_found, "messages.message_not_found", "The message was not found.");
}

// The emoji fields of a request: from the JSON body, or from the query string
// when the body is empty (reads, and deletes sent without a body).
struct EmojiFields {
  std::optional<std::string> unicode;
  std::optional<std::string> custom_id;
};

// With an empty body the fields come from the query string; otherwise they come from the JSON
// body, up to 64 characters and untrimmed. Only the body path applies that length rule.
EmojiFields emoji_fields(const http::RequestContext& ctx) {
  // Maps an empty value to nothing, so `?unicodeEmoji=` counts as not sent.
  const auto given = [](std::optional<std::string> value) {
    return value && !value->empty() ? value : std::nullopt;
  };
  if (ctx.request.body().empty()) {
    return {given(http::query_param(ctx.query, "unicodeEmoji")),
            given(http::query_param(ctx.query, "customEmojiId"))};
  }
  const auto body = rest::JsonBody::parse(ctx.request);
  const rest::TextRule rule{.max_chars = 64, .trim = false};
  return {body.text("unicodeEmoji", rule), body.text("customEmojiId", rule)};
}

// The emoji is resolved against the database, so every route calls this inside its database work,
// after the place has been opened.
ReactionEmoji emoji_of(db::Database& db, const EmojiFields& fields) {
  return requested_emoji(db, fields.unicode, fields.custom_id);
}

// State that every route lambda shares through one shared_ptr: the services, the name of the path
// parameter that holds the place id, and the opener for that kind of place.
struct Shared {
  MessageServices& s;
  std::string place_param;
  PlaceOpener open;

  // Opens the place and the live message for the caller.
  template <typename Work>
  auto with_message(db::Database& db, const http::RequestContext& ctx, std::string_view user_id,
                    Work&& work) {
    // Opening the place runs the opener's read checks before the message is looked up, so an
    // unreadable place fails before its messages are probed.
    const auto place_id = path_id(ctx, place_param);
    const auto message_id = path_id(ctx, "messageId");
    const auto place = open(db, place_id, user_id);
    const auto message = place->find(db, message_id);
    // Tombstones count as missing, so deleted messages take neither reactions nor reports.
    if (!message || message->is_deleted) message_not_found();
    return work(*place, *message);
  }

  // Publishes the new reactions of a message to the place's readers, each
  // with their own reactions marked, and returns the caller's list.
  json after_reaction_change(const http::RequestContext& ctx, const std::string& user_id,
                             const std::vector<Delivery>& deliveries) {
    // Runs after the transaction has committed, on a fresh connection, and reopens the place, so
    // the event reflects the stored reactions and the opener's checks run again.
    const auto place_id = path_id(ctx, place_param);
    const auto message_id = path_id(ctx, "messageId");
    json own;
    const auto event = s.db.with_connection([&](db::Database& db) {
      const auto place = open(db, place_id, user_id);
      own = reaction_list(db, message_id, user_id);
      const auto head = place->event_head(message_id);
      // Each viewer's payload is the head plus reaction_list computed for that viewer, so every
      // reader sees their own reactions marked.
      return tailor(place->reaction_event(), place->readers(db), reactors(db, message_id),
                    [&](std::string_view viewer) {
                      auto payload = head;
                      payload["reactions"] = reaction_list(db, message_id, viewer);
                      return payload;
                    });
    });
    // The event and the notification deliveries go out only after the data is stored, never from
    // inside the transaction.
    s.publish(event);
    announce(s, deliveries);
    return {{"reactions", std::move(own)}};
  }

  // The emoji fields are parsed before the transaction, so a malformed body fails before any
  // database work. The action budget is spent only after the permission and emoji checks pass. A
  // notice is created only when add_reaction returns true.
  http::Response add_own(const http::RequestContext& ctx) {
    const auto user_id = s.guard.authenticate(ctx.request).user_id;
    const auto fields = emoji_fields(ctx);
    std::vector<Delivery> deliveries;
    s.db.transaction([&](db::Database& db) {
      with_message(db, ctx, user_id, [&](MessagePlace& place, const PlacedMessage& message) {
        place.require_may_react();
        const auto emoji = emoji_of(db, fields);
        take_action_budget(s, user_id);
        if (add_reaction(db, message.id, user_id, emoji)) {
          if (auto notice = place.reaction_notice(db, message)) {
            deliveries.push_back({notice->user_id, insert_notification(db, *notice)});
          }
        }
      });
    });
    return ok(after_reaction_change(ctx, user_id, deliveries));
  }

  // Removing one's own reaction needs only read access to the place, not AddReactions.
  http::Response remove_own(const http::RequestContext& ctx) {
    const auto user_id = s.guard.authenticate(ctx.request).user_id;
    const auto fields = emoji_fields(ctx);
    s.db.transaction([&](db::Database& db) {
      with_message(db, ctx, user_id, [&](MessagePlace&, const PlacedMessage& message) {
        const auto emoji = emoji_of(db, fields);
        take_action_budget(s, user_id);
        remove_reaction(db, message.id, user_id, emoji);
      });
    });
    return ok(after_reaction_change(ctx, user_id, {}));
  }

  // When the target in the path is the caller, the request behaves like removing one's own
  // reaction and skips ManageReactions.
  http::Response remove_users(const http::RequestContext& ctx) {
    const auto user_id = s.guard.authenticate(ctx.request).user_id;
    const auto target = path_id(ctx, "userId");
    const auto fields = emoji_fields(ctx);
    s.db.transaction([&](db::Database& db) {
      with_message(db, ctx, user_id, [&](MessagePlace& place, const PlacedMessage& message) {
        if (target != user_id) place.require_may_manage_reactions();
        const auto emoji = emoji_of(db, fields);
        take_action_budget(s, user_id);
        remove_reaction(db, message.id, target, emoji);
      });
    });
    return ok(after_reaction_change(ctx, user_id, {}));
  }

  // Takes no emoji; it needs ManageReactions and removes every reaction on the message.
  http::Response clear_all(const http::RequestContext& ctx) {
    const auto user_id = s.guard.authenticate(ctx.request).user_id;
    s.db.transaction([&](db::Database& db) {
      with_message(db, ctx, user_id, [&](MessagePlace& place, const PlacedMessage& message) {
        place.require_may_manage_reactions();
        take_action_budget(s, user_id);
        clear_reactions(db, message.id);
      });
    });
    return ok(after_reaction_change(ctx, user_id, {}));
  }

  // Read-only, so it uses a plain connection and spends no budget. The list is narrowed to one
  // emoji only when either emoji field was given.
  http::Response details(const http::RequestContext& ctx) {
    const auto user_id = s.guard.authenticate(ctx.request).user_id;
    const auto fields = emoji_fields(ctx);
    return ok(s.db.with_connection([&](db::Database& db) {
      return with_message(db, ctx, user_id, [&](MessagePlace&, const PlacedMessage& message) {
        std::optional<ReactionEmoji> only;
        if (fields.unicode || fields.custom_id) only = emoji_of(db, fields);
        return reaction_details(db, message.id, user_id, only);
      });
    }));
  }

  // The reason is validated before any database work. An absent or null reason is stored as NULL,
  // a non-string fails, and the text is trimmed before its length and characters are checked.
  http::Response report(const http::RequestContext& ctx) {
    const auto user_id = s.guard.authenticate(ctx.request).user_id;
    const auto body = rest::JsonBody::parse(ctx.request);
    std::optional<std::string> reason;
    if (const auto it = body.value().find("reason"); it != body.value().end() && !it->is_null()) {
      if (!it->is_string()) rest::fail_validation("reason", "type", "reason must be text.");
      // Trimming comes first, so a 500-character reason padded with spaces on both ends still
      // passes the 500-character limit.
      const std::string text(rest::trim(it->get_ref<const std::string&>()));
      if (rest::utf8_length(text) > kMaxReportReasonChars) {
        fail(bhttp::status::bad_request, "messages.report_reason_too_long",
             "The report reason must be 500 characters or fewer.",
             {{"maxChars", kMaxReportReasonChars}});
      }
      // The cheap check runs first. The loop then rejects only bytes below 0x20 other than
      // newline, carriage return and tab. The cast to unsigned char keeps UTF-8 bytes of 0x80 and
      // above from reading as negative and being rejected.
      if (rest::has_control_characters(text)) {
        // Line breaks are fine in a note; other control characters are not.
        for (const char c : text) {
          if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') {
            rest::fail_validation("reason", "characters", "reason holds control characters.");
          }
        }
      }
      // A reason that is empty after trimming is stored as NULL.
      if (!text.empty()) reason = text;
    }
    json record;
    s.db.transaction([&](db::Database& db) {
      with_message(db, ctx, user_id, [&](MessagePlace& place, const PlacedMessage& message) {
        if (message.author_id == user_id) {
          fail(bhttp::status::bad_request, "messages.self_report_forbidden",
               "You cannot report your own message.");
        }
        // One report per reporter and message. The check and the insert share the transaction, and
        // a second report answers 409.
        auto held =
            db.prepare("SELECT 1 FROM message_reports WHERE message_id = ? AND reporter_id = ?");
        held.bind(1, message.id).bind(2, user_id);
        if (held.step()) {
          fail(bhttp::status::conflict, "messages.report_already_exists",
               "You already reported this message.");
        }
        // Refused reports spend no budget, because the budget is taken only after the self-report
        // and duplicate checks.
        take_action_budget(s, user_id);
        const auto id = rest::new_uuid();
        const auto now = rest::now_iso();
        // The report copies the author and text, and delete_message blanks the message text but
        // leaves reports, so a report keeps what was reported.
        auto insert = db.prepare(
            "INSERT INTO message_reports (id, message_id, place_id, reporter_id, author_id, "
            "content, reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, id)
            .bind(2, message.id)
            .bind(3, place.place_id())
            .bind(4, user_id)
            .bind(5, message.author_id)
            .bind(6, message.content);
        if (reason) {
          insert.bind(7, *reason);
        } else {
          insert.bind_null(7);
        }
        insert.bind(8, now).run();
        record = {{"id", id},
                  {"messageId", message.id},
                  {"reason", reason ? json(*reason) : json(nullptr)},
                  {"createdAt", now}};
      });
    });
    return http::json_response(bhttp::status::created, record);
  }
};

}  // namespace

// Any caller who passes require_channel and holds ReadMessageHistory gets a place. The membership
// row may be absent, which skips the time-out check in require_may_react.
std::unique_ptr<MessagePlace> open_channel_place(db::Database& db, std::string_view channel_id,
                                                 std::string_view user_id) {
  auto access = require_channel(db, channel_id, user_id);
  require_channel_right(access, Flag::ReadMessageHistory);
  auto member = servers::find_member(db, access.channel.server_id, user_id);
  return std::make_unique<ChannelPlace>(std::move(access), std::move(member));
}

// Every route lambda holds a copy of the shared_ptr, so the Shared state lives as long as the
// router keeps its handlers.
void add_shared_message_actions(http::Router& router, MessageServices& services,
                                const std::string& base, std::string place_param, PlaceOpener open,
                                bool per_user_reactions) {
  auto shared = std::make_shared<Shared>(Shared{services, std::move(place_param), std::move(open)});
  const auto options = http::RouteOptions{.max_body_bytes = kSmallBody};
  const std::string reactions = base + "/{messageId}/reactions";
  router.add(
      bhttp::verb::put, reactions + "/me",
      [shared](const http::RequestContext& ctx) { return shared->add_own(ctx); }, options);
  router.add(
      bhttp::verb::delete_, reactions + "/me",
      [shared](const http::RequestContext& ctx) { return shared->remove_own(ctx); }, options);
  // Only places that allow it get the route that removes another user's reaction.
  if (per_user_reactions) {
    router.add(
        bhttp::verb::delete_, reactions + "/users/{userId}",
        [shared](const http::RequestContext& ctx) { return shared->remove_users(ctx); }, options);
  }
  router.add(bhttp::verb::delete_, reactions,
             [shared](const http::RequestContext& ctx) { return shared->clear_all(ctx); });
  router.add(bhttp::verb::get, reactions + "/details",
             [shared](const http::RequestContext& ctx) { return shared->details(ctx); });
  router.add(
      bhttp::verb::post, base + "/{messageId}/report",
      [shared](const http::RequestContext& ctx) { return shared->report(ctx); }, options);
}

}  // namespace murvane::service::messages
