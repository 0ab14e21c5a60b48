/*
 * HTTP-level tests for actions on channel messages: reactions, pins, edit revisions, forwards,
 * reports, polls and votes, and custom emoji lists. MessageActionsTest builds on MessageFixture's
 * users, server, channel and request helpers. It adds helpers that send reaction and vote requests
 * and reduce reply JSON to maps, sets and vectors, so the assertions do not depend on unrelated
 * fields. Realtime delivery is checked by attaching EventRecorder tabs to the hub bus and reading
 * their payloads by event name. Database effects are checked with direct SQL. Rejected inputs are
 * listed in local Case tables and checked in a loop for status and error code.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "message_fixture.hpp"
#include "rest/ids.hpp"
#include "servers/ids.hpp"

namespace murvane::service {
namespace {

using json = nlohmann::json;
using testing::EventRecorder;
using testing::JsonReply;
using testing::percent_encoded;
using testing::TestUser;

// Raw UTF-8 byte strings, so request bodies, percent_encoded and the returned "key" values all
// carry the exact multibyte sequence.
const std::string kThumbs = "\xF0\x9F\x91\x8D";  // U+1F44D
const std::string kParty = "\xF0\x9F\x8E\x89";   // U+1F389

// Concatenates `text` `times` times; zero or a negative count gives an empty string. For example,
// repeated("ab", 3) is "ababab".
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class MessageActionsTest : public testing::MessageFixture {
 protected:
  // PUT adds the caller's own reaction and DELETE removes it; both send the emoji in the body, and
  // both replies carry the message's updated reaction list.
  JsonReply react(const TestUser& who, const std::string& message_id, const std::string& emoji,
                  std::string_view method = "PUT") {
    return as(who, method, message_path(message_id) + "/reactions/me",
              json{{"unicodeEmoji", emoji}});
  }

  // {emoji: count} of a reaction list, and the emoji the reader reacted with.
  static std::map<std::string, std::int64_t> counts(const json& reactions) {
    // Keyed by each entry's "key", so order is dropped and comparisons test counts only; the tests
    // check order separately by index.
    std::map<std::string, std::int64_t> result;
    for (const auto& entry : reactions) result[entry["key"]] = entry["count"];
    return result;
  }
  // Set of keys whose entry has reactedByCurrentUser true, meaning the emoji the requesting reader
  // used.
  static std::set<std::string> mine(const json& reactions) {
    std::set<std::string> result;
    for (const auto& entry : reactions) {
      if (entry["reactedByCurrentUser"].get<bool>()) result.insert(entry["key"]);
    }
    return result;
  }

  // Fetches the channel's message page as `who`, so per-reader flags in the record reflect that
  // user. If the message is not on the page, it records a non-fatal failure and returns JSON null.
  json history_record(const TestUser& who, const std::string& message_id) {
    const auto page = as(who, "GET", "/channels/" + channel_ + "/messages");
    for (const auto& record : page.body["messages"]) {
      if (record["id"] == message_id) return record;
    }
    ADD_FAILURE() << "message not in history";
    return nullptr;
  }

  // Checks the status against `expected` but returns the body either way, so callers can inspect
  // replies that were refused.
  json vote(const TestUser& who, const std::string& message_id, const json& option_id,
            unsigned expected = 200) {
    const auto reply =
        as(who, "POST", message_path(message_id) + "/poll/votes", json{{"optionId", option_id}});
    EXPECT_EQ(reply.status, expected) << reply.raw.body;
    return reply.body;
  }

  // Vote counts in the poll's option order, so {0, 1} means no votes for the first option and one
  // for the second.
  static std::vector<std::int64_t> tallies(const json& poll) {
    std::vector<std::int64_t> result;
    for (const auto& option : poll["options"]) result.push_back(option["voteCount"]);
    return result;
  }

  // Wraps a poll in a message body with empty content.
  json poll_body(json poll) { return json{{"content", ""}, {"poll", std::move(poll)}}; }
};

// Checks per-emoji counts, first-use order, per-reader marks, the details listing and removal of
// empty entries.
TEST_F(MessageActionsTest, ReactionsAggregatePerEmojiAndMarkEachReader) {
  const auto id = post(owner_, "react to me");
  // The member's first reaction creates the single entry, marked as their own in the reply.
  const auto first = react(member_, id, kThumbs);
  ASSERT_EQ(first.status, 200u) << first.raw.body;
  ASSERT_EQ(first.body["reactions"].size(), 1u);
  const auto& entry = first.body["reactions"][0];
  EXPECT_EQ(entry["kind"], "unicode");
  EXPECT_EQ(entry["unicodeEmoji"], kThumbs);
  EXPECT_TRUE(entry["customEmoji"].is_null());
  EXPECT_TRUE(entry["reactedByCurrentUser"].get<bool>());

  // Reacting twice with one emoji counts once.
  EXPECT_EQ(counts(react(member_, id, kThumbs).body["reactions"]),
            (std::map<std::string, std::int64_t>{{kThumbs, 1}}));
  const auto owner_view = react(owner_, id, kParty);
  // The owner's second thumbs request repeats an existing reaction, so the thumbs count goes from
  // 1 to 2 and stays there instead of reaching 3.
  react(owner_, id, kThumbs);
  const auto after = react(owner_, id, kThumbs).body["reactions"];
  // Emoji keep the order in which they were first used.
  ASSERT_EQ(after.size(), 2u);
  // Thumbs was used first, by the member, and party afterwards by the owner, so thumbs comes
  // first.
  EXPECT_EQ(after[0]["key"], kThumbs);
  EXPECT_EQ(after[1]["key"], kParty);
  EXPECT_EQ(counts(after), (std::map<std::string, std::int64_t>{{kThumbs, 2}, {kParty, 1}}));
  EXPECT_EQ(mine(after), (std::set<std::string>{kThumbs, kParty}));

  // History marks each reader's own reactions.
  EXPECT_EQ(mine(history_record(member_, id)["reactions"]), (std::set<std::string>{kThumbs}));
  EXPECT_EQ(counts(history_record(member_, id)["reactions"]), counts(after));

  // The emoji goes in the query string, so it is percent-encoded as UTF-8 bytes.
  const auto details =
      as(member_, "GET",
         message_path(id) + "/reactions/details?unicodeEmoji=" + percent_encoded(kThumbs));
  ASSERT_EQ(details.status, 200u) << details.raw.body;
  ASSERT_EQ(details.body["reactions"].size(), 1u);
  const auto& users = details.body["reactions"][0]["users"];
  // Users are listed member first, then owner, matching the order in which they added thumbs; only
  // the caller has isCurrentUser set.
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]["userId"], member_.id);
  EXPECT_TRUE(users[0]["isCurrentUser"].get<bool>());
  EXPECT_EQ(users[0]["displayName"], "User member");
  EXPECT_EQ(users[0]["username"], "member");
  EXPECT_EQ(users[1]["userId"], owner_.id);
  EXPECT_FALSE(users[1]["isCurrentUser"].get<bool>());
  // Without the unicodeEmoji filter, details covers both emoji on the message.
  EXPECT_EQ(as(member_, "GET", message_path(id) + "/reactions/details").body["reactions"].size(),
            2u);

  // Removing the last reaction of an emoji drops its entry.
  const auto removed = react(owner_, id, kParty, "DELETE");
  ASSERT_EQ(removed.status, 200u) << removed.raw.body;
  EXPECT_EQ(counts(removed.body["reactions"]), (std::map<std::string, std::int64_t>{{kThumbs, 2}}));
  // Removing what is not there changes nothing.
  EXPECT_EQ(react(owner_, id, kParty, "DELETE").status, 200u);
}

// Each bad request is sent as the member and must leave the reactions untouched; then the rights
// checks for adding, self-removal, moderation and outsiders follow.
TEST_F(MessageActionsTest, ReactionRightsAndBadRequestsAnswerWithCodes) {
  const auto id = post(owner_, "guarded");
  react(owner_, id, kThumbs);
  // A message posted and then deleted, used below to get the not-found answer.
  const auto gone = post(owner_, "soon gone");
  as(owner_, "DELETE", message_path(gone));
  const std::string reactions = message_path(id) + "/reactions";

  // A null body means the request is sent with no body at all.
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    json body;
    unsigned status;
    const char* code;
  };
  // The content rules answer messages.request_invalid, and a non-string emoji gets the generic
  // common.validation_failed. Both a deleted message and an unknown id give
  // messages.message_not_found.
  const std::vector<Case> cases{
      {"both emoji fields", "PUT", reactions + "/me",
       json{{"unicodeEmoji", kThumbs}, {"customEmojiId", rest::new_uuid()}}, 400,
       "messages.request_invalid"},
      {"neither emoji field", "PUT", reactions + "/me", json::object(), 400,
       "messages.request_invalid"},
      {"unknown custom emoji", "PUT", reactions + "/me", json{{"customEmojiId", rest::new_uuid()}},
       400, "messages.request_invalid"},
      {"letters are no emoji", "PUT", reactions + "/me", json{{"unicodeEmoji", "lol"}}, 400,
       "messages.request_invalid"},
      {"emoji text too long", "PUT", reactions + "/me",
       json{{"unicodeEmoji", repeated(kThumbs, 17)}}, 400, "messages.request_invalid"},
      {"emoji of the wrong type", "PUT", reactions + "/me", json{{"unicodeEmoji", 5}}, 400,
       "common.validation_failed"},
      {"removing another user's without the right", "DELETE", reactions + "/users/" + owner_.id,
       json{{"unicodeEmoji", kThumbs}}, 403, "messages.operation_forbidden"},
      {"clearing without the right", "DELETE", reactions, nullptr, 403,
       "messages.operation_forbidden"},
      {"a deleted message", "PUT", message_path(gone) + "/reactions/me",
       json{{"unicodeEmoji", kThumbs}}, 404, "messages.message_not_found"},
      {"an unknown message", "PUT", message_path(rest::new_uuid()) + "/reactions/me",
       json{{"unicodeEmoji", kThumbs}}, 404, "messages.message_not_found"},
  };
  for (const auto& c : cases) {
    // Null case bodies become std::nullopt, so requests such as the clearing DELETE go out without
    // a body.
    const auto reply = as(member_, c.method, c.path,
                          c.body.is_null() ? std::nullopt : std::optional<json>(c.body));
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code) << c.name;
  }
  // Nothing above changed the reactions.
  EXPECT_EQ(counts(history_record(owner_, id)["reactions"]),
            (std::map<std::string, std::int64_t>{{kThumbs, 1}}));

  // Without AddReactions a member cannot add reactions but may still take
  // back their own.
  react(member_, id, kParty);
  // After AddReactions is denied on the channel, adding is refused with the permission named in
  // the metadata, yet removing the member's own party still succeeds.
  deny(channel_, json{"AddReactions"});
  const auto refused = react(member_, id, kThumbs);
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(error_code(refused), "messages.operation_forbidden");
  EXPECT_EQ(refused.body["metadata"]["permission"], "AddReactions");
  EXPECT_EQ(react(member_, id, kParty, "DELETE").status, 200u);

  // The owner (ManageReactions) removes one user's reaction and clears all.
  react(owner_, id, kParty);
  // The owner removes a reaction through the per-user path. Only the owner's thumbs, added at the
  // start, remains afterwards, so the count is 1.
  const auto removed =
      as(owner_, "DELETE", reactions + "/users/" + owner_.id, json{{"unicodeEmoji", kParty}});
  ASSERT_EQ(removed.status, 200u) << removed.raw.body;
  EXPECT_EQ(counts(removed.body["reactions"]), (std::map<std::string, std::int64_t>{{kThumbs, 1}}));
  // Clearing with no body removes every reaction and returns an empty list.
  const auto cleared = as(owner_, "DELETE", reactions);
  ASSERT_EQ(cleared.status, 200u) << cleared.raw.body;
  EXPECT_EQ(cleared.body["reactions"], json::array());

  // Members of other servers learn nothing of the channel.
  const auto stranger = user("stranger");
  // A user outside the server gets a channel-level not-found code rather than a message-level or
  // permission answer.
  EXPECT_EQ(error_code(react(stranger, id, kThumbs)), "servers.channel_not_found");
}

// Three readers each have a recording tab attached on the bus. One member is denied
// ReadMessageHistory, and four reaction changes are made on the owner's message.
TEST_F(MessageActionsTest, ReactionChangesReachReadersWithTheirOwnMarksAndNotifyTheAuthor) {
  auto& bus = state_->hub->bus();
  const auto owner_tab = std::make_shared<EventRecorder>();
  const auto member_tab = std::make_shared<EventRecorder>();
  // This tab belongs to a server member who can see the channel but not read its history, and it
  // should get no reaction events.
  const auto blind_tab = std::make_shared<EventRecorder>();
  const auto blind = user("blind");
  join(blind, server_);
  bus.attach("owner-tab", owner_.id, owner_tab);
  bus.attach("member-tab", member_.id, member_tab);
  bus.attach("blind-tab", blind.id, blind_tab);
  // `blind` may see the channel but not read its history.
  ASSERT_EQ(as(owner_, "PUT", "/servers/" + server_ + "/channels/" + channel_ + "/permissions",
               json{{"overrides", json::array({{{"targetType", "Member"},
                                                {"targetRoleId", nullptr},
                                                {"targetUserId", blind.id},
                                                {"allowPermissions", json::array()},
                                                {"denyPermissions", {"ReadMessageHistory"}}}})}})
                    .status /
                100,
            2u);

  // Add, remove, add again by the member, then the owner's own reaction: four changes, so four
  // events for each reader who can read the history.
  const auto id = post(owner_, "the author's message");
  react(member_, id, kThumbs);
  react(member_, id, kThumbs, "DELETE");
  react(member_, id, kThumbs);
  react(owner_, id, kParty);  // one's own message: no notice

  const auto to_owner = owner_tab->payloads("MessageReactionUpdated");
  const auto to_member = member_tab->payloads("MessageReactionUpdated");
  ASSERT_EQ(to_owner.size(), 4u);
  ASSERT_EQ(to_member.size(), 4u);
  EXPECT_EQ(to_member[0]["channelId"], channel_);
  EXPECT_EQ(to_member[0]["messageId"], id);
  EXPECT_EQ(mine(to_member[0]["reactions"]), (std::set<std::string>{kThumbs}));
  // In the first event the only reaction is the member's thumbs, so the owner's copy marks none as
  // theirs.
  EXPECT_EQ(mine(to_owner[0]["reactions"]), std::set<std::string>{});
  // The second event follows the member's removal, which left no reactions at all.
  EXPECT_EQ(to_member[1]["reactions"], json::array());
  // The fourth event holds thumbs (member) and party (owner); each copy marks only its reader's
  // emoji, while the counts match.
  EXPECT_EQ(mine(to_owner[3]["reactions"]), (std::set<std::string>{kParty}));
  EXPECT_EQ(mine(to_member[3]["reactions"]), (std::set<std::string>{kThumbs}));
  EXPECT_EQ(counts(to_owner[3]["reactions"]), counts(to_member[3]["reactions"]));
  EXPECT_TRUE(blind_tab->payloads("MessageReactionUpdated").empty());

  // The author hears of the member's reaction once, however often it was
  // toggled, and never of their own.
  const auto notices = as(owner_, "GET", "/notifications");
  // The member added thumbs twice, but the author got one notice; the owner's reaction on their
  // own message produced none.
  ASSERT_EQ(notices.body.size(), 1u) << notices.raw.body;
  EXPECT_EQ(notices.body[0]["type"], "message_reacted");
  EXPECT_EQ(notices.body[0]["messageId"], id);
  EXPECT_EQ(notices.body[0]["actor"]["userId"], member_.id);
  EXPECT_EQ(owner_tab->payloads("NotificationCreated").size(), 1u);
  EXPECT_TRUE(as(member_, "GET", "/notifications").body.empty());
  // Detaching the tabs keeps these recorders from staying on the shared bus after the test.
  for (const char* tab : {"owner-tab", "member-tab", "blind-tab"}) bus.detach(tab);
}

// Pinning needs ManageMessages and keeps the first pin time. The pins list is newest first, each
// change is broadcast as MessageUpdated, and deleting a message removes its pin.
TEST_F(MessageActionsTest, PinsNeedManageMessagesAndListNewestFirst) {
  const auto first = post(member_, "first pin");
  const auto second = post(member_, "second pin");
  auto watcher = std::make_shared<EventRecorder>();
  auto& bus = state_->hub->bus();
  bus.attach("watcher", member_.id, watcher);
  // Joining the channel group is what delivers the channel's MessageUpdated events to this tab.
  ASSERT_TRUE(bus.join("watcher", realtime::channel_group(channel_)));

  const auto refused = as(member_, "PUT", message_path(first) + "/pin");
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(error_code(refused), "messages.operation_forbidden");
  EXPECT_EQ(refused.body["metadata"]["permission"], "ManageMessages");

  const auto pinned = as(owner_, "PUT", message_path(first) + "/pin");
  ASSERT_EQ(pinned.status, 200u) << pinned.raw.body;
  ASSERT_TRUE(pinned.body["pinnedAt"].is_string());
  // Pinning again keeps the time.
  const auto again = as(owner_, "PUT", message_path(first) + "/pin");
  // A repeated pin returns the original pinnedAt rather than a new time.
  EXPECT_EQ(again.body["pinnedAt"], pinned.body["pinnedAt"]);
  ASSERT_EQ(as(owner_, "PUT", message_path(second) + "/pin").status, 200u);

  const auto list = as(member_, "GET", "/channels/" + channel_ + "/pins");
  ASSERT_EQ(list.status, 200u) << list.raw.body;
  ASSERT_EQ(list.body.size(), 2u);
  // Second was pinned after first, so it leads the list.
  EXPECT_EQ(list.body[0]["id"], second);
  EXPECT_EQ(list.body[1]["id"], first);

  const auto updates = watcher->payloads("MessageUpdated");
  // Three updates, one per successful pin request (first, its repeat, second); the refused request
  // adds none, and the first one carries the stored pin time.
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0]["id"], first);
  EXPECT_EQ(updates[0]["pinnedAt"], pinned.body["pinnedAt"]);

  const auto unpinned = as(owner_, "DELETE", message_path(second) + "/pin");
  ASSERT_EQ(unpinned.status, 200u);
  EXPECT_TRUE(unpinned.body["pinnedAt"].is_null());
  // Unpinning clears pinnedAt both in the reply and in the latest broadcast update.
  EXPECT_TRUE(watcher->payloads("MessageUpdated").back()["pinnedAt"].is_null());
  // A deleted message leaves the pins.
  as(owner_, "DELETE", message_path(first));
  EXPECT_EQ(as(member_, "GET", "/channels/" + channel_ + "/pins").body, json::array());
  // Once deleted, the message leaves the pins list and can no longer be pinned (404).
  EXPECT_EQ(as(owner_, "PUT", message_path(first) + "/pin").status, 404u);
  bus.detach("watcher");
}

// The texts "one", "two", "two", "three" yield two revisions, "one" and "two", because saving
// unchanged text records nothing; they are listed newest first.
TEST_F(MessageActionsTest, EditsKeepThePreviousTextsAsRevisions) {
  const auto id = post(member_, "version one");
  const auto revisions = message_path(id) + "/revisions";
  EXPECT_EQ(as(owner_, "GET", revisions).body, json::array());
  as(member_, "PATCH", message_path(id), json{{"content", "version two"}});
  // Saving the same text again records nothing.
  as(member_, "PATCH", message_path(id), json{{"content", "version two"}});
  as(member_, "PATCH", message_path(id), json{{"content", "version three"}});

  const auto list = as(owner_, "GET", revisions);
  ASSERT_EQ(list.status, 200u) << list.raw.body;
  ASSERT_EQ(list.body.size(), 2u);
  EXPECT_EQ(list.body[0]["content"], "version two");
  EXPECT_EQ(list.body[1]["content"], "version one");
  EXPECT_TRUE(list.body[0]["capturedAt"].is_string());
  // The capturedAt strings are compared as text, which orders ISO timestamps correctly while they
  // share one format.
  EXPECT_GE(list.body[0]["capturedAt"].get<std::string>(),
            list.body[1]["capturedAt"].get<std::string>());
  EXPECT_NE(list.body[0]["id"], list.body[1]["id"]);

  // Readers only; a deleted message has no history left.
  deny(channel_, json{"ReadMessageHistory"});
  // Once the member lacks ReadMessageHistory, revisions are refused with 403.
  EXPECT_EQ(as(member_, "GET", revisions).status, 403u);
  as(owner_, "DELETE", message_path(id));
  // After deletion the revisions endpoint answers 404 and the revision rows are gone from the
  // table.
  EXPECT_EQ(as(owner_, "GET", revisions).status, 404u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM message_revisions"), 0);
}

// Forwarding posts copies as the caller into each distinct target, recording the source channel
// name and the original author. Targets must exist, be visible, allow sending and be text
// channels, and there can be at most five.
TEST_F(MessageActionsTest, ForwardsCopiesToChannelsTheCallerMaySendTo) {
  // Renamed directly in the database so forwardedFrom has a known channel name to check.
  sql("UPDATE channels SET name = 'source' WHERE id = '" + channel_ + "'");
  const auto id = post(owner_, "worth sharing https://example.org/a");
  const auto a = add_channel("a");
  const auto b = add_channel("b");
  const auto quiet = add_channel("quiet");
  deny(quiet, json{"SendMessages"});
  const auto hidden = add_channel("hidden");
  deny(hidden, json{"ViewChannel"});
  const auto voice = add_channel("voice", "voice");
  const auto forward = message_path(id) + "/forward";

  // Channel a is listed twice, but only two copies are made, in first-seen order a then b.
  const auto done = as(member_, "POST", forward, json{{"targetChannelIds", {a, b, a}}});
  ASSERT_EQ(done.status, 201u) << done.raw.body;
  ASSERT_EQ(done.body["messages"].size(), 2u);
  for (const auto& [channel, record] :
       {std::pair{a, done.body["messages"][0]}, std::pair{b, done.body["messages"][1]}}) {
    EXPECT_EQ(record["channelId"], channel);
    EXPECT_EQ(record["authorId"], member_.id);
    EXPECT_EQ(record["content"], "worth sharing https://example.org/a");
    EXPECT_EQ(record["forwardedFrom"],
              (json{{"channelName", "source"}, {"authorDisplayName", "User owner"}}));
    const auto page = as(owner_, "GET", "/channels/" + channel + "/messages");
    ASSERT_EQ(page.body["messages"].size(), 1u);
    EXPECT_EQ(page.body["messages"][0]["forwardedFrom"]["channelName"], "source");
  }

  // Six fresh channels, one over the limit of five.
  json six = json::array();
  for (int i = 0; i < 6; ++i) six.push_back(add_channel("t" + std::to_string(i)));
  struct Case {
    const char* name;
    json body;
    unsigned status;
    const char* code;
  };
  // An unknown channel gets the same 403 as a hidden one, so the answer does not reveal whether it
  // exists. A malformed id gets common.invalid_id instead.
  const std::vector<Case> cases{
      {"no targets", json{{"targetChannelIds", json::array()}}, 400,
       "messages.forward_targets_required"},
      {"no list", json::object(), 400, "messages.forward_targets_required"},
      {"six targets", json{{"targetChannelIds", six}}, 400, "messages.forward_target_limit"},
      {"a channel without SendMessages", json{{"targetChannelIds", {a, quiet}}}, 403,
       "messages.forward_target_forbidden"},
      {"a hidden channel", json{{"targetChannelIds", {hidden}}}, 403,
       "messages.forward_target_forbidden"},
      {"an unknown channel", json{{"targetChannelIds", {rest::new_uuid()}}}, 403,
       "messages.forward_target_forbidden"},
      {"a voice channel", json{{"targetChannelIds", {voice}}}, 400,
       "messages.forward_target_type_invalid"},
      {"not an id", json{{"targetChannelIds", {"nope"}}}, 400, "common.invalid_id"},
  };
  for (const auto& c : cases) {
    const auto reply = as(member_, "POST", forward, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code) << c.name;
  }
  // A refused forward copies nothing, not even to the allowed channels.
  EXPECT_EQ(as(owner_, "GET", "/channels/" + a + "/messages").body["messages"].size(), 1u);
  // Five is the most, and allowed.
  json five = json::array();
  // The first five of the six channels are accepted, so five targets is allowed.
  for (int i = 0; i < 5; ++i) five.push_back(six[i]);
  EXPECT_EQ(as(member_, "POST", forward, json{{"targetChannelIds", five}}).status, 201u);
}

// Reports: no self-reports, a reason of at most 500 characters, one report per user, and a reason
// of only spaces stored as null. Reports remain after the message is deleted.
TEST_F(MessageActionsTest, ReportsAreOncePerUserWithABoundedReason) {
  const auto id = post(owner_, "questionable");
  const auto report = message_path(id) + "/report";
  struct Case {
    const char* name;
    const TestUser* who;
    json body;
    unsigned status;
    const char* code;
  };
  // The owner reporting their own message, 501 ASCII characters and a numeric reason are each
  // refused with their own code.
  const std::vector<Case> cases{
      {"own message", &owner_, json{{"reason", "me"}}, 400, "messages.self_report_forbidden"},
      {"reason over 500", &member_, json{{"reason", std::string(501, 'x')}}, 400,
       "messages.report_reason_too_long"},
      {"reason not text", &member_, json{{"reason", 5}}, 400, "common.validation_failed"},
  };
  for (const auto& c : cases) {
    const auto reply = as(*c.who, "POST", report, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code) << c.name;
  }
  const auto sent = as(member_, "POST", report, json{{"reason", "   "}});
  ASSERT_EQ(sent.status, 201u) << sent.raw.body;
  // A reason of only spaces is stored as null.
  EXPECT_TRUE(sent.body["reason"].is_null());
  const auto twice = as(member_, "POST", report, json{{"reason", "again"}});
  // A second report from the same user is a conflict, whatever its reason.
  EXPECT_EQ(twice.status, 409u);
  EXPECT_EQ(error_code(twice), "messages.report_already_exists");

  // 500 characters (not bytes) fit.
  const auto long_reason = repeated("\xC3\xA7", 500);  // U+00E7
  // A third user is needed because the member has already reported. The 500 two-byte characters
  // make 1000 bytes, so acceptance shows the limit counts characters.
  const auto third = user("third");
  join(third, server_);
  ASSERT_EQ(as(third, "POST", report, json{{"reason", long_reason}}).status, 201u);
  // Reports outlive the message and keep its text.
  as(owner_, "DELETE", message_path(id));
  // Only the member's report has a null reason, so this reads that report's copy of the message
  // text after the message is deleted.
  EXPECT_EQ(database().query_text("SELECT content FROM message_reports WHERE reason IS NULL"),
            "questionable");
}

// Each invalid poll is refused with messages.poll_invalid, naming the failing field and a reason.
// Then a poll at every limit is accepted with its texts trimmed.
TEST_F(MessageActionsTest, PollBodiesAreCheckedRuleByRule) {
  // Builds a JSON array of strings; cases that mix types or need a std::string use brace lists
  // instead.
  const auto options = [](std::initializer_list<const char*> list) {
    json result = json::array();
    for (const char* text : list) result.push_back(text);
    return result;
  };
  struct Case {
    const char* name;
    json poll;
    const char* field;
    const char* reason;
  };
  // Options must number 2 to 8 and be unique ignoring case and trailing spaces. The question must
  // be non-blank and at most 200 characters, and options at most 80. durationHours 5 and the
  // string "24" both fail as "value".
  const std::vector<Case> cases{
      {"one option", {{"question", "Q?"}, {"options", options({"a"})}}, "options", "count"},
      {"nine options",
       {{"question", "Q?"}, {"options", options({"1", "2", "3", "4", "5", "6", "7", "8", "9"})}},
       "options",
       "count"},
      {"same option in other case",
       {{"question", "Q?"}, {"options", options({"Pizza", "pizza"})}},
       "options",
       "duplicate"},
      {"same option but for spaces",
       {{"question", "Q?"}, {"options", options({"tea", "tea  "})}},
       "options",
       "duplicate"},
      {"blank option",
       {{"question", "Q?"}, {"options", options({"a", "  "})}},
       "options",
       "required"},
      {"long option",
       {{"question", "Q?"}, {"options", {"a", std::string(81, 'o')}}},
       "options",
       "too_long"},
      {"option not text", {{"question", "Q?"}, {"options", {"a", 2}}}, "options", "type"},
      {"no question", {{"options", options({"a", "b"})}}, "question", "required"},
      {"blank question",
       {{"question", "   "}, {"options", options({"a", "b"})}},
       "question",
       "required"},
      {"long question",
       {{"question", std::string(201, 'q')}, {"options", options({"a", "b"})}},
       "question",
       "too_long"},
      {"odd duration",
       {{"question", "Q?"}, {"options", options({"a", "b"})}, {"durationHours", 5}},
       "durationHours",
       "value"},
      {"duration as text",
       {{"question", "Q?"}, {"options", options({"a", "b"})}, {"durationHours", "24"}},
       "durationHours",
       "value"},
      {"multiple choice as text",
       {{"question", "Q?"}, {"options", options({"a", "b"})}, {"multipleChoice", "yes"}},
       "multipleChoice",
       "type"},
      {"poll not an object", json::array(), "poll", "type"},
  };
  for (const auto& c : cases) {
    const auto reply = send(member_, channel_, poll_body(c.poll));
    EXPECT_EQ(reply.status, 400u) << c.name << ": " << reply.raw.body;
    EXPECT_EQ(error_code(reply), "messages.poll_invalid") << c.name;
    EXPECT_EQ(reply.body["metadata"]["field"], c.field) << c.name;
    EXPECT_EQ(reply.body["metadata"]["reason"], c.reason) << c.name;
  }
  // None of the refused polls stored a message.
  EXPECT_EQ(count("SELECT COUNT(*) FROM channel_messages"), 0);

  // The limits themselves are allowed; texts are trimmed.
  const auto edge =
      send(member_, channel_,
           poll_body({{"question", "  " + std::string(200, 'q') + " "},
                      {"options", {std::string(80, 'a'), " b ", "c", "d", "e", "f", "g", "h"}},
                      {"durationHours", nullptr}}));
  // The 200-character question with surrounding spaces is trimmed to exactly 200. Eight options,
  // including an 80-character one, are accepted. A null duration gives no closing time, and
  // multipleChoice defaults to false.
  ASSERT_EQ(edge.status, 201u) << edge.raw.body;
  EXPECT_EQ(edge.body["poll"]["question"], std::string(200, 'q'));
  EXPECT_EQ(edge.body["poll"]["options"].size(), 8u);
  EXPECT_EQ(edge.body["poll"]["options"][1]["label"], "b");
  EXPECT_TRUE(edge.body["poll"]["closesAt"].is_null());
  EXPECT_FALSE(edge.body["poll"]["multipleChoice"].get<bool>());
}

// Voting on a single-choice poll switches or withdraws a vote, and broadcasts per-reader tallies.
// Bad option ids are refused, multiple choice keeps several votes per voter, and votes are refused
// once the deadline has passed.
TEST_F(MessageActionsTest, VotesReplaceWithdrawAndStopWhenThePollCloses) {
  const auto created =
      send(owner_, channel_, poll_body({{"question", "Lunch?"}, {"options", {"Soup", "Salad"}}}));
  ASSERT_EQ(created.status, 201u) << created.raw.body;
  const std::string id = created.body["id"];
  const auto& poll = created.body["poll"];
  // The default deadline is a day ahead.
  const auto closes = servers::parse_iso_time(poll["closesAt"].get<std::string>());
  ASSERT_TRUE(closes);
  // With no durationHours given, closesAt falls more than 23 and at most 24 hours after now, which
  // allows for the time spent on the request.
  const auto ahead = *closes - std::chrono::system_clock::now();
  EXPECT_GT(ahead, std::chrono::hours(23));
  EXPECT_LE(ahead, std::chrono::hours(24));
  EXPECT_FALSE(poll["isClosed"].get<bool>());
  const json soup = poll["options"][0]["id"];
  const json salad = poll["options"][1]["id"];

  auto watcher = std::make_shared<EventRecorder>();
  auto& bus = state_->hub->bus();
  bus.attach("watcher", owner_.id, watcher);
  ASSERT_TRUE(bus.join("watcher", realtime::channel_group(channel_)));

  auto record = vote(member_, id, soup);
  EXPECT_EQ(tallies(record["poll"]), (std::vector<std::int64_t>{1, 0}));
  EXPECT_TRUE(record["poll"]["options"][0]["votedByCurrentUser"].get<bool>());
  // Single choice: another option replaces the first.
  record = vote(member_, id, salad);
  EXPECT_EQ(tallies(record["poll"]), (std::vector<std::int64_t>{0, 1}));
  vote(owner_, id, salad);
  // A click on the chosen option withdraws it.
  record = vote(member_, id, salad);
  EXPECT_EQ(tallies(record["poll"]), (std::vector<std::int64_t>{0, 1}));
  EXPECT_FALSE(record["poll"]["options"][1]["votedByCurrentUser"].get<bool>());
  EXPECT_EQ(record["poll"]["totalVoters"], 1);

  // Each update carries the tallies, marked for its reader (the owner).
  const auto updates = watcher->payloads("MessageUpdated");
  // Four updates for the four votes, each seen as the owner. The second update follows the
  // member's switch, before the owner voted, so salad is not the owner's choice there. By the
  // fourth it is.
  ASSERT_EQ(updates.size(), 4u);
  EXPECT_EQ(tallies(updates[1]["poll"]), (std::vector<std::int64_t>{0, 1}));
  EXPECT_FALSE(updates[1]["poll"]["options"][1]["votedByCurrentUser"].get<bool>());
  EXPECT_TRUE(updates[3]["poll"]["options"][1]["votedByCurrentUser"].get<bool>());

  const auto other =
      send(owner_, channel_,
           poll_body({{"question", "Other?"}, {"options", {"x", "y"}}, {"multipleChoice", true}}));
  const std::string other_id = other.body["id"];
  const auto plain = post(owner_, "no poll here");
  struct Case {
    const char* name;
    std::string message;
    json option;
    unsigned status;
    const char* code;
  };
  // An option belonging to another poll, an unknown id and a non-id string all get
  // poll_option_invalid. A message with no poll gets 404 poll_not_found.
  const std::vector<Case> cases{
      {"an option of another poll", id, other.body["poll"]["options"][0]["id"], 400,
       "messages.poll_option_invalid"},
      {"an unknown option", id, rest::new_uuid(), 400, "messages.poll_option_invalid"},
      {"an option that is no id", id, "first", 400, "messages.poll_option_invalid"},
      {"a message without a poll", plain, soup, 404, "messages.poll_not_found"},
  };
  for (const auto& c : cases) {
    const auto reply =
        as(member_, "POST", message_path(c.message) + "/poll/votes", json{{"optionId", c.option}});
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code) << c.name;
  }

  // Multiple choice keeps both.
  vote(member_, other_id, other.body["poll"]["options"][0]["id"]);
  // In the multiple-choice poll both options keep the member's votes: tallies {1,1} from one
  // voter.
  record = vote(member_, other_id, other.body["poll"]["options"][1]["id"]);
  EXPECT_EQ(tallies(record["poll"]), (std::vector<std::int64_t>{1, 1}));
  EXPECT_EQ(record["poll"]["totalVoters"], 1);

  // The deadline is the service clock's: once past, votes are refused.
  const auto past = rest::iso_time(std::chrono::system_clock::now() - std::chrono::seconds(1));
  // Setting closes_at one second in the past directly in the database makes the poll expired by
  // the service clock.
  sql("UPDATE message_polls SET closes_at = '" + past + "' WHERE message_id = '" + id + "'");
  const auto closed =
      as(member_, "POST", message_path(id) + "/poll/votes", json{{"optionId", soup}});
  EXPECT_EQ(closed.status, 409u);
  EXPECT_EQ(error_code(closed), "messages.poll_closed");
  EXPECT_TRUE(history_record(member_, id)["poll"]["isClosed"].get<bool>());
  // The refused vote changed nothing: the owner's salad vote still stands, {0,1}, and history
  // reports the poll as closed.
  EXPECT_EQ(tallies(history_record(member_, id)["poll"]), (std::vector<std::int64_t>{0, 1}));

  // Polls carry no files.
  const auto with_file = send(member_, channel_,
                              json{{"poll", {{"question", "Q"}, {"options", {"a", "b"}}}},
                                   {"attachments", {{{"objectKey", "x"}, {"fileName", "x.txt"}}}}});
  // A message with a poll and an attachment is refused with its own code.
  EXPECT_EQ(error_code(with_file), "messages.poll_with_attachment_unsupported");
  bus.detach("watcher");
}

// A member sees empty server and personal emoji lists. An unauthenticated request gets 401, and a
// user outside the server gets 404 for its list.
TEST_F(MessageActionsTest, CustomEmojiListsAreEmptyForMembersOnly) {
  const auto list = as(member_, "GET", "/servers/" + server_ + "/emojis");
  ASSERT_EQ(list.status, 200u) << list.raw.body;
  EXPECT_EQ(list.body, json::array());
  EXPECT_EQ(as(member_, "GET", "/users/me/emojis").body, json::array());
  EXPECT_EQ(call("GET", "/api/users/me/emojis").status, 401u);
  const auto stranger = user("stranger");
  EXPECT_EQ(as(stranger, "GET", "/servers/" + server_ + "/emojis").status, 404u);
}

}  // namespace
}  // namespace murvane::service
