// Direct and group conversations: opening them, their members and names,
// history and sending. Reactions and reports are the shared message actions.

#include <algorithm>
#include <iterator>

#include "conversations/conversation_place.hpp"
#include "conversations/conversation_rules.hpp"
#include "conversations/conversation_send.hpp"
#include "conversations/conversation_services.hpp"
#include "http/url.hpp"
#include "messages/content_rules.hpp"
#include "messages/message_access.hpp"
#include "messages/message_place.hpp"
#include "messages/message_store.hpp"
#include "messages/notifications.hpp"
#include "rest/ids.hpp"
#include "rest/json_body.hpp"
#include "servers/ids.hpp"

namespace murvane::service::conversations {

namespace {

using json = nlohmann::json;
using messages::Delivery;
using messages::fail;
using messages::path_id;
using messages::bhttp::status;

// Notification type sent to each person added to a conversation.
constexpr std::string_view kMemberAdded = "conversation_member_added";
// Default and maximum history page sizes, used by page_limit.
constexpr std::int64_t kPageSize = 50;
constexpr std::int64_t kMaxPageSize = 100;
// Body caps: 256 KiB for posting a message, 64 KiB for every other route registered here.
constexpr std::size_t kMessageBody = 256 * 1024;
constexpr std::size_t kSmallBody = 64 * 1024;

http::Response reply(status code, const json& body) { return http::json_response(code, body); }

// What a change tells whom, sent once it is committed.
struct Announcements {
  // Users sent ConversationUpdated; when empty, no such event goes out.
  std::vector<std::string> updated_for;  // ConversationUpdated
  std::string conversation_id;
  // Notification rows already inserted inside the transaction; messages::announce delivers them to
  // their users.
  std::vector<Delivery> deliveries;
};

void send(ConversationServices& s, const Announcements& out) {
  if (!out.updated_for.empty()) {
    s.messages.to_users(out.updated_for, "ConversationUpdated",
                        {{"conversationId", out.conversation_id}});
  }
  messages::announce(s.messages, out.deliveries);
}

// Reads on its own connection, after the transaction that made the change has finished.
json summary_of(ConversationServices& s, std::string_view conversation_id) {
  return s.messages.db.with_connection(
      [&](db::Database& db) { return summary(db, conversation_id, s.presence); });
}

// An optional group name: trimmed, at most 64 characters; empty means none.
std::optional<std::string> name_of(const rest::JsonBody& body) {
  // Empty text becomes no name, so a rename to an empty name passes nullopt on to set_name.
  auto name = body.text("name", rest::TextRule{.max_chars = kMaxNameChars});
  if (name && name->empty()) name.reset();
  return name;
}

// A list of user ids from the body: UUIDs, each named once; the caller, when
// named, is left out; at least one other person.
std::vector<std::string> people_of(const rest::JsonBody& body, const char* field,
                                   const std::string& user_id) {
  const json* list = body.array(field, kMaxGroupMembers * 4);
  std::vector<std::string> named;
  if (list) {
    for (const auto& entry : *list) {
      if (!entry.is_string()) rest::fail_validation(field, "type", "User ids must be text.");
      const auto& id = entry.get_ref<const std::string&>();
      servers::require_uuid(id, field);
      named.push_back(id);
    }
  }
  // Each entry has already been checked as a UUID string. Duplicates are refused before the caller
  // is removed, so naming oneself twice fails as a duplicate.
  require_each_named_once(named);
  std::vector<std::string> people;
  // Caller A naming [A, B] gives [B]; naming only [A] leaves the list empty and answers 400.
  std::copy_if(named.begin(), named.end(), std::back_inserter(people),
               [&](const std::string& id) { return id != user_id; });
  if (people.empty()) {
    fail(status::bad_request, "messages.request_invalid", "Name at least one other person.");
  }
  return people;
}

// Callers pass the full count with the caller included: create_group passes people + 1, add_people
// passes existing members plus new ones.
void check_group_size(std::size_t members) {
  if (members > kMaxGroupMembers) {
    fail(status::bad_request, "messages.request_invalid",
         "A group holds at most " + std::to_string(kMaxGroupMembers) + " members.",
         {{"maxMembers", kMaxGroupMembers}});
  }
}

// Inserts one notification per added person inside the caller's transaction and returns the
// deliveries to be announced after commit; the actor gets none.
std::vector<Delivery> tell_added(db::Database& db, const std::string& actor_id,
                                 const std::string& conversation_id,
                                 const std::optional<std::string>& name,
                                 const std::vector<std::string>& added) {
  std::vector<Delivery> deliveries;
  for (const auto& user_id : added) {
    messages::NotificationDraft draft;
    draft.user_id = user_id;
    draft.type = std::string(kMemberAdded);
    draft.actor_id = actor_id;
    draft.conversation_id = conversation_id;
    draft.title = name;
    deliveries.push_back({user_id, messages::insert_notification(db, draft)});
  }
  return deliveries;
}

http::Response list(ConversationServices& s, const http::RequestContext& ctx) {
  // One connection serves the id lookup and every summary.
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  return reply(status::ok, s.messages.db.with_connection([&](db::Database& db) {
    auto all = json::array();
    for (const auto& id : conversation_ids_of(db, user_id)) {
      all.push_back(summary(db, id, s.presence));
    }
    return all;
  }));
}

http::Response get_one(ConversationServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  const auto conversation_id = path_id(ctx, "conversationId");
  return reply(status::ok, s.messages.db.with_connection([&](db::Database& db) {
    require_member(db, conversation_id, user_id);
    return summary(db, conversation_id, s.presence);
  }));
}

http::Response open_direct(ConversationServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  const auto other_id = path_id(ctx, "userId");
  DirectConversation direct;
  s.messages.db.transaction(
      [&](db::Database& db) { direct = open_direct_in(s, db, user_id, other_id); });
  // Only when open_direct_in reports a new conversation are both people sent ConversationUpdated
  // and the reply 201; otherwise the reply is 200 with no event.
  if (direct.created) {
    s.messages.to_users(std::vector<std::string>{user_id, other_id}, "ConversationUpdated",
                        {{"conversationId", direct.id}});
  }
  return reply(direct.created ? status::created : status::ok, summary_of(s, direct.id));
}

http::Response create_group(ConversationServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  const auto body = rest::JsonBody::parse(ctx.request);
  // All body checks run before the transaction, and the size check counts the caller.
  const auto people = people_of(body, "memberUserIds", user_id);
  const auto name = name_of(body);
  check_group_size(people.size() + 1);
  Announcements out;
  s.messages.db.transaction([&](db::Database& db) {
    // Friendship with every named person is checked before the action budget is taken, inside the
    // same transaction as the inserts.
    require_friends(db, user_id, people);
    messages::take_action_budget(s.messages, user_id);
    std::vector<std::string> members{user_id};
    members.insert(members.end(), people.begin(), people.end());
    out.conversation_id = insert_conversation(db, kGroup, name, members);
    out.updated_for = members;
    // Every member, caller included, gets ConversationUpdated, but only the others get a
    // member-added notification.
    out.deliveries = tell_added(db, user_id, out.conversation_id, name, people);
  });
  send(s, out);
  return reply(status::created, summary_of(s, out.conversation_id));
}

http::Response add_people(ConversationServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  const auto conversation_id = path_id(ctx, "conversationId");
  Announcements out;
  out.conversation_id = conversation_id;
  s.messages.db.transaction([&](db::Database& db) {
    // Membership first: outsiders get the same answer whatever the body says.
    const auto conversation = require_member(db, conversation_id, user_id);
    // The body is parsed only after the membership check, so outsiders get the same 404 whatever
    // they send.
    const auto body = rest::JsonBody::parse(ctx.request);
    const auto people = people_of(body, "userIds", user_id);
    const auto name = name_of(body);
    // In a direct conversation any member may add people; in a group only the owner may.
    require_may_add_members(conversation, user_id);
    const auto members = member_ids(db, conversation_id);
    std::vector<std::string> added;
    // People who are already members are skipped, not refused; the request fails only if nobody
    // new remains. With members [A, B], caller A naming [B, C] adds only C.
    for (const auto& person : people) {
      if (std::find(members.begin(), members.end(), person) == members.end()) {
        added.push_back(person);
      }
    }
    if (added.empty()) {
      fail(status::bad_request, "messages.request_invalid", "Everyone named is already a member.");
    }
    // Size counts existing plus new members, and friendship is required only with the people
    // actually added.
    check_group_size(members.size() + added.size());
    require_friends(db, user_id, added);
    messages::take_action_budget(s.messages, user_id);
    // A direct conversation becomes a group in place: same id, same history.
    if (conversation.is_direct()) make_group(db, conversation_id, user_id);
    // A name sent in the same request replaces the old one. Without one, the existing name is kept
    // and used as the notification title.
    if (name) set_name(db, conversation_id, name);
    add_members(db, conversation_id, added);
    touch(db, conversation_id, rest::now_iso(), false);
    // Members are read again after the insert so the newly added people also receive
    // ConversationUpdated.
    out.updated_for = member_ids(db, conversation_id);
    out.deliveries =
        tell_added(db, user_id, conversation_id, name ? name : conversation.name, added);
  });
  send(s, out);
  return reply(status::ok, summary_of(s, conversation_id));
}

http::Response rename(ConversationServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  const auto conversation_id = path_id(ctx, "conversationId");
  const auto body = rest::JsonBody::parse(ctx.request);
  // A missing name is an error, while a present but empty one passes as no name.
  if (!body.has("name")) rest::fail_validation("name", "required", "name is required.");
  const auto name = name_of(body);
  Announcements out;
  out.conversation_id = conversation_id;
  s.messages.db.transaction([&](db::Database& db) {
    const auto conversation = require_member(db, conversation_id, user_id);
    // Direct conversations are refused with 400 before the owner check.
    require_may_rename(conversation, user_id);
    messages::take_action_budget(s.messages, user_id);
    set_name(db, conversation_id, name);
    touch(db, conversation_id, rest::now_iso(), false);
    out.updated_for = member_ids(db, conversation_id);
  });
  send(s, out);
  return reply(status::ok, summary_of(s, conversation_id));
}

// No limit or an empty one gives 50, and `20` gives 20. `20x` fails as type because stoll stops
// early, and `0` or `101` fail as range. stoll also accepts leading spaces and a sign, and its
// out-of-range exception is caught as a type error.
std::int64_t page_limit(std::string_view query) {
  const auto text = http::query_param(query, "limit");
  if (!text || text->empty()) return kPageSize;
  std::int64_t value = 0;
  try {
    std::size_t used = 0;
    value = std::stoll(*text, &used);
    if (used != text->size()) throw std::invalid_argument("trailing characters");
  } catch (const std::exception&) {
    rest::fail_validation("limit", "type", "limit must be a whole number.");
  }
  if (value < 1 || value > kMaxPageSize) {
    rest::fail_validation("limit", "range", "limit must lie between 1 and 100.",
                          {{"min", 1}, {"max", kMaxPageSize}});
  }
  return value;
}

// `before` must name a message of this conversation, and its seq bounds the page; an unknown id
// gives 404. One extra record is fetched to learn whether older ones exist.
http::Response history(ConversationServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  const auto conversation_id = path_id(ctx, "conversationId");
  const auto limit = page_limit(ctx.query);
  const auto before = http::query_param(ctx.query, "before");
  if (before && !before->empty()) servers::require_uuid(*before, "before");
  const auto kind = messages::PlaceKind::conversation;
  return reply(status::ok, s.messages.db.with_connection([&](db::Database& db) {
    require_member(db, conversation_id, user_id);
    std::optional<std::int64_t> before_seq;
    if (before && !before->empty()) {
      const auto cursor = messages::find_message(db, conversation_id, *before, kind);
      if (!cursor) {
        fail(status::not_found, "messages.message_not_found", "The message was not found.");
      }
      before_seq = cursor->seq;
    }
    auto records = messages::records_before(db, conversation_id, before_seq, limit + 1,
                                            messages::record_urls(s.messages), user_id, kind);
    // With limit 50 and 51 records, hasMore is true and the extra record, at the front, is
    // dropped. The new front's id becomes oldestId, the cursor for the next page; 50 or fewer
    // records means the last page.
    const bool has_more = static_cast<std::int64_t>(records.size()) > limit;
    if (has_more) records.erase(records.begin());
    const json oldest = records.empty() ? json(nullptr) : records.front()["id"];
    return json{{"messages", std::move(records)}, {"hasMore", has_more}, {"oldestId", oldest}};
  }));
}

http::Response post_message(ConversationServices& s, const http::RequestContext& ctx) {
  const auto user_id = s.messages.guard.authenticate(ctx.request).user_id;
  const auto conversation_id = path_id(ctx, "conversationId");
  const auto body = rest::JsonBody::parse(ctx.request);
  const auto field = [&](const char* name) -> const json* {
    const auto it = body.value().find(name);
    return it == body.value().end() ? nullptr : &*it;
  };
  const std::string content = messages::checked_content(field("content"));
  if (content.empty()) {
    fail(status::bad_request, "messages.content_required",
         "A message needs content or at least one attachment.");
  }
  // A supplied preview is checked against the content, and suppressLinkPreview drops even an
  // accepted one.
  auto preview = messages::accepted_link_preview(field("linkPreview"), content);
  if (body.boolean("suppressLinkPreview").value_or(false)) preview.reset();

  StoredMessage stored;
  // Storing runs inside the transaction; announcing and building the reply happen after it
  // commits.
  s.messages.db.transaction([&](db::Database& db) {
    stored = store_message(s, db, user_id, conversation_id, content, preview);
  });
  return reply(status::created, announce_message(s, stored));
}

}  // namespace

// A conversation id that is not a UUID answers false without touching the database.
bool is_conversation_member(db::Database& db, std::string_view user_id,
                            std::string_view conversation_id) {
  if (!servers::is_uuid(conversation_id)) return false;
  return db.with_connection(
      [&](db::Database& conn) { return is_member(conn, conversation_id, user_id); });
}

void add_conversation_routes(http::Router& router, ConversationServices& s) {
  using http::bhttp::verb;
  using Handler = http::Response (*)(ConversationServices&, const http::RequestContext&);
  // Each handler is a plain function pointer bound to s by reference, so s must outlive the
  // router. max_body defaults to the small cap.
  const auto route = [&](verb method, const std::string& path, Handler handler,
                         std::size_t max_body = kSmallBody) {
    router.add(
        method, path, [&s, handler](const http::RequestContext& ctx) { return handler(s, ctx); },
        http::RouteOptions{.max_body_bytes = max_body});
  };
  const std::string base = "/api/conversations";
  const std::string one = base + "/{conversationId}";
  route(verb::get, base, list);
  route(verb::post, base + "/direct/{userId}", open_direct);
  route(verb::post, base + "/group", create_group);
  route(verb::get, one, get_one);
  route(verb::patch, one, rename);
  route(verb::post, one + "/members", add_people);
  route(verb::get, one + "/messages", history);
  route(verb::post, one + "/messages", post_message, kMessageBody);
  // Reactions and reports under the messages path go through ConversationPlace, with
  // per_user_reactions false.
  messages::add_shared_message_actions(router, s.messages, one + "/messages", "conversationId",
                                       open_conversation_place, /*per_user_reactions=*/false);
}

}  // namespace murvane::service::conversations
