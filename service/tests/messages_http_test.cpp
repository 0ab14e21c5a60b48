/*
 * Exercises the message HTTP API end to end: sending, paging, editing and deleting messages,
 * attachments, replies, mentions and notifications, channel notification settings, slow mode and
 * rate limits, bot commands and read state. MessagesHttpTest builds on AccountFixture like
 * MessageFixture does, with an owner, a member, a server and its first text channel. It adds
 * upload() to push files through the presigned form. Realtime checks attach a RecordingSink to the
 * event bus under a connection id, join groups as needed and detach at the end. Timeouts, mutes
 * and slow mode are set straight in the tables with SQL.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "account_fixture.hpp"
#include "accounts/sessions.hpp"
#include "accounts/users.hpp"
#include "messages/notifications.hpp"
#include "rest/ids.hpp"
#include "seed_demo.hpp"
#include "servers/store.hpp"

namespace murvane::service {
namespace {

using json = nlohmann::json;
using testing::JsonReply;

// The user id and bearer token of an account made by user().
struct User {
  std::string id;
  std::string token;
};

// Records what the bus queues for one connection.
class RecordingSink final : public realtime::EventSink {
 public:
  // Copies the text under the mutex so payloads() can read while deliveries arrive.
  void deliver(std::shared_ptr<const std::string> record) override {
    std::lock_guard lock(mutex_);
    records_.push_back(*record);
  }
  void disconnect(std::string, bool) override {}

  // The payloads of the events called `name`.
  std::vector<json> payloads(std::string_view name) {
    std::lock_guard lock(mutex_);
    std::vector<json> found;
    for (const auto& record : records_) {
      // Works on a copy, so stripping the trailing \x1e separator leaves the stored record intact.
      // Text that does not parse as a JSON object is skipped.
      auto text = record;
      if (!text.empty() && text.back() == '\x1e') text.pop_back();
      const auto message = json::parse(text, nullptr, false);
      if (message.is_object() && message.value("target", "") == name) {
        // Keeps the event's first argument.
        found.push_back(message["arguments"][0]);
      }
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> records_;
};

class MessagesHttpTest : public testing::AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    // Tests that are about the message rate limit set their own.
    state_->messages->settings.send_limit = {10000, 100000};
    owner_ = user("owner");
    member_ = user("member");
    server_ = make_server(owner_, {&member_});
    channel_ = first_text_channel(server_, owner_);
  }

  User user(const std::string& name) {
    User result;
    // The user and its one-hour session are written in one transaction, and the token names that
    // session. The display name is "User " plus the name, which the assertions below expect.
    database().transaction([&](db::Database& tx) {
      result.id = accounts::insert_user(
          tx, accounts::NewUser{name, "User " + name, name + "@test.example", "x"});
      const auto session = accounts::create_session(tx, result.id, {}, std::chrono::hours(1));
      result.token = services().codec.issue(result.id, session.session_id);
    });
    return result;
  }

  JsonReply as(const User& who, std::string_view method, const std::string& path,
               const std::optional<json>& body = std::nullopt) {
    return call(method, "/api" + path, body, bearer(who.token));
  }

  std::string make_server(const User& owner, std::initializer_list<const User*> members) {
    const auto created = as(owner, "POST", "/servers", json{{"name", "Guild"}});
    EXPECT_EQ(created.status, 201u) << created.raw.body;
    const std::string id = created.body["id"];
    // One invite is created and used by every member in the list.
    const auto invite = as(owner, "POST", "/servers/" + id + "/invites",
                           json{{"expiresInHours", 24}, {"isUnlimited", false}});
    for (const User* member : members) {
      const auto joined =
          as(*member, "POST", "/invites/" + invite.body["code"].get<std::string>() + "/join");
      EXPECT_EQ(joined.status, 200u) << joined.raw.body;
    }
    return id;
  }

  std::string first_text_channel(const std::string& server_id, const User& who) {
    const auto channels = as(who, "GET", "/servers/" + server_id + "/channels");
    for (const auto& channel : channels.body) {
      if (channel["type"] == "text") return channel["id"];
    }
    ADD_FAILURE() << "no text channel";
    return {};
  }

  std::string add_text_channel(const std::string& name) {
    const auto created = as(owner_, "POST", "/servers/" + server_ + "/channels",
                            json{{"name", name}, {"type", "text"}});
    EXPECT_EQ(created.status, 201u) << created.raw.body;
    return created.body["id"];
  }

  JsonReply send(const User& who, const std::string& channel_id, const json& body) {
    return as(who, "POST", "/channels/" + channel_id + "/messages", body);
  }

  std::string post(const User& who, const std::string& content,
                   const std::string& channel_id = {}) {
    const auto sent =
        send(who, channel_id.empty() ? channel_ : channel_id, json{{"content", content}});
    EXPECT_EQ(sent.status, 201u) << sent.raw.body;
    return sent.body.value("id", "");
  }

  // Uploads a file for a message through the real presigned form.
  std::string upload(const User& who, const std::string& content, bool finish = true) {
    // The session request declares the file's name, its type and the byte size of content. With
    // finish false the key is returned before any file is posted, leaving an upload that never
    // completed.
    const auto session = as(
        who, "POST", "/channels/" + channel_ + "/messages/attachments/upload-session",
        json{{"fileName", "notes.txt"}, {"contentType", "text/plain"}, {"size", content.size()}});
    EXPECT_EQ(session.status, 200u) << session.raw.body;
    if (!finish) return session.body["objectKey"];
    testing::Form form;
    // Every field returned with the session goes into the form ahead of the file part. The form is
    // then posted to /files/upload with no bearer token.
    for (const auto& [name, value] : session.body["fields"].items()) {
      form.field(name, value.get<std::string>());
    }
    form.file("file", "notes.txt", content, "text/plain");
    const auto stored = call_raw("POST", "/files/upload", form.finish(), form.header());
    EXPECT_EQ(stored.status, 204u) << stored.raw.body;
    return session.body["objectKey"];
  }

  // The attachment entry a send body expects: the uploaded key and a file name.
  static json attachment(const std::string& key) {
    return {{"objectKey", key}, {"fileName", "notes.txt"}};
  }

  void sql(const std::string& statement) { database().exec(statement); }

  static std::string error_code(const JsonReply& reply) {
    return reply.body.is_object() ? reply.body.value("code", "") : "";
  }

  User owner_;
  User member_;
  std::string server_;
  std::string channel_;
};

TEST_F(MessagesHttpTest, SendsAMessageAndReadsItBack) {
  // Surrounding spaces are trimmed from the stored content. The preview survives because its url
  // is in the text.
  const auto sent = send(member_, channel_,
                         json{{"content", "  see https://example.org/x  "},
                              {"linkPreview", {{"url", "https://example.org/x"}, {"title", "X"}}}});
  ASSERT_EQ(sent.status, 201u) << sent.raw.body;
  EXPECT_EQ(sent.body["content"], "see https://example.org/x");
  EXPECT_EQ(sent.body["authorId"], member_.id);
  EXPECT_EQ(sent.body["authorDisplayName"], "User member");
  EXPECT_EQ(sent.body["channelId"], channel_);
  EXPECT_EQ(sent.body["linkPreview"]["title"], "X");
  EXPECT_FALSE(sent.body["isDeleted"].get<bool>());

  // A preview for an address the text does not hold is dropped, and so is
  // one the sender dismissed.
  const auto other =
      send(member_, channel_,
           json{{"content", "plain"}, {"linkPreview", {{"url", "https://evil.example/"}}}});
  EXPECT_TRUE(other.body["linkPreview"].is_null());
  const auto dismissed = send(member_, channel_,
                              json{{"content", "https://example.org/x"},
                                   {"linkPreview", {{"url", "https://example.org/x"}}},
                                   {"suppressLinkPreview", true}});
  EXPECT_TRUE(dismissed.body["linkPreview"].is_null());

  // The page lists oldest first, so the first send is both messages[0] and oldestId. All three
  // messages fit, so hasMore is false.
  const auto page = as(owner_, "GET", "/channels/" + channel_ + "/messages");
  ASSERT_EQ(page.status, 200u) << page.raw.body;
  ASSERT_EQ(page.body["messages"].size(), 3u);
  EXPECT_EQ(page.body["messages"][0]["id"], sent.body["id"]);
  EXPECT_FALSE(page.body["hasMore"].get<bool>());
  EXPECT_EQ(page.body["oldestId"], sent.body["id"]);
}

TEST_F(MessagesHttpTest, PagesOldestFirstWithACursor) {
  std::vector<std::string> ids;
  // Sixty messages, more than one default page of 50 can hold.
  for (int i = 0; i < 60; ++i) ids.push_back(post(member_, "message " + std::to_string(i)));

  // Without a limit, the newest 50 come back oldest first: ids[10] through ids[59], leaving ids[0]
  // to ids[9] behind the cursor.
  const auto newest = as(member_, "GET", "/channels/" + channel_ + "/messages");
  ASSERT_EQ(newest.body["messages"].size(), 50u);
  EXPECT_EQ(newest.body["messages"][0]["id"], ids[10]);
  EXPECT_EQ(newest.body["messages"][49]["id"], ids[59]);
  EXPECT_TRUE(newest.body["hasMore"].get<bool>());
  EXPECT_EQ(newest.body["oldestId"], ids[10]);

  // Asking for messages before ids[10] returns the remaining ten, ids[0] to ids[9], and hasMore
  // turns false.
  const auto older = as(member_, "GET",
                        "/channels/" + channel_ + "/messages?before=" +
                            newest.body["oldestId"].get<std::string>() + "&limit=50");
  ASSERT_EQ(older.body["messages"].size(), 10u);
  EXPECT_EQ(older.body["messages"][0]["id"], ids[0]);
  EXPECT_EQ(older.body["messages"][9]["id"], ids[9]);
  EXPECT_FALSE(older.body["hasMore"].get<bool>());

  // limit=5 takes the five newest, still oldest first, so the last one is ids[59].
  const auto small = as(member_, "GET", "/channels/" + channel_ + "/messages?limit=5");
  ASSERT_EQ(small.body["messages"].size(), 5u);
  EXPECT_EQ(small.body["messages"][4]["id"], ids[59]);

  // Limits of 0 and 101, a non-number and a cursor that is not an id all give 400.
  for (const char* query : {"?limit=0", "?limit=101", "?limit=ten", "?before=nope"}) {
    const auto bad = as(member_, "GET", "/channels/" + channel_ + "/messages" + query);
    EXPECT_EQ(bad.status, 400u) << query;
  }
  // A cursor from another channel is no cursor here.
  const auto elsewhere = post(member_, "elsewhere", add_text_channel("elsewhere"));
  EXPECT_EQ(as(member_, "GET", "/channels/" + channel_ + "/messages?before=" + elsewhere).status,
            404u);

  // A context window holds up to 25 messages on each side of the target. For ids[30] that is
  // ids[5] to ids[55], 51 in all, and hasOlder is true because ids[0] to ids[4] remain.
  const auto context =
      as(member_, "GET", "/channels/" + channel_ + "/messages/" + ids[30] + "/context");
  ASSERT_EQ(context.status, 200u) << context.raw.body;
  const auto& window = context.body["messages"];
  ASSERT_EQ(window.size(), 51u);
  EXPECT_EQ(window[0]["id"], ids[5]);
  EXPECT_EQ(window[25]["id"], ids[30]);
  EXPECT_EQ(window[50]["id"], ids[55]);
  EXPECT_TRUE(context.body["hasOlder"].get<bool>());
  EXPECT_EQ(context.body["messageId"], ids[30]);

  const auto near_start =
      as(member_, "GET", "/channels/" + channel_ + "/messages/" + ids[3] + "/context");
  EXPECT_EQ(near_start.body["messages"].size(), 29u);  // 3 before, the target, 25 after
  // Nothing is older than ids[0], so the short window has no older messages.
  EXPECT_FALSE(near_start.body["hasOlder"].get<bool>());
}

TEST_F(MessagesHttpTest, RefusesBadSendsWithTheirCodes) {
  // Inputs for the cases: an own, a foreign and an unfinished upload, plus a message in another
  // channel.
  const auto stranger = user("stranger");
  const auto own_key = upload(member_, "mine");
  const auto foreign_key = upload(owner_, "theirs");
  const auto unfinished_key = upload(member_, "never sent", false);
  const auto other_channel = add_text_channel("other");
  const auto foreign_message = post(owner_, "over there", other_channel);
  // Six finished uploads of member_, used for the too-many-files case.
  json six = json::array();
  for (int i = 0; i < 6; ++i) six.push_back(attachment(upload(member_, "f" + std::to_string(i))));

  struct Case {
    const char* name;
    const User* who;
    json body;
    unsigned status;
    const char* code;
  };
  // Each case is refused with its own status and code. 4001 characters exceed the content limit. A
  // key never issued, a form never posted and another user's upload all give upload_invalid. A
  // reply target in another channel is not found, and a non-member sees the channel as missing.
  const std::vector<Case> cases{
      {"content over the limit",
       &member_,
       {{"content", std::string(4001, 'a')}},
       400,
       "messages.content_invalid"},
      {"no content and no files", &member_, {{"content", "   "}}, 400, "messages.content_required"},
      {"never uploaded",
       &member_,
       {{"content", ""},
        {"attachments", json::array({attachment("attachment_0123456789abcdef0123456789abcdef")})}},
       400,
       "messages.attachment_upload_invalid"},
      {"form issued, file never posted",
       &member_,
       {{"content", ""}, {"attachments", json::array({attachment(unfinished_key)})}},
       400,
       "messages.attachment_upload_invalid"},
      {"uploaded by someone else",
       &member_,
       {{"content", "x"}, {"attachments", json::array({attachment(foreign_key)})}},
       400,
       "messages.attachment_upload_invalid"},
      {"six files",
       &member_,
       {{"content", "x"}, {"attachments", six}},
       400,
       "messages.attachment_limit_exceeded"},
      {"the same file twice",
       &member_,
       {{"content", "x"}, {"attachments", json::array({attachment(own_key), attachment(own_key)})}},
       400,
       "messages.attachment_duplicate"},
      {"reply to another channel's message",
       &member_,
       {{"content", "x"}, {"replyToMessageId", foreign_message}},
       400,
       "messages.reply_target_not_found"},
      {"not a member", &stranger, {{"content", "hello"}}, 404, "servers.channel_not_found"},
  };
  for (const auto& c : cases) {
    const auto reply = send(*c.who, channel_, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw.body;
    EXPECT_EQ(error_code(reply), c.code) << c.name;
  }
  // Nothing refused was stored, and the own file is still free to use.
  EXPECT_EQ(count("SELECT COUNT(*) FROM channel_messages WHERE channel_id = '" + channel_ + "'"),
            0);
  const auto with_file =
      send(member_, channel_,
           json{{"content", ""}, {"attachments", json::array({attachment(own_key)})}});
  ASSERT_EQ(with_file.status, 201u) << with_file.raw.body;
  ASSERT_EQ(with_file.body["attachments"].size(), 1u);
  // sizeBytes is the four bytes of "mine", as recorded at upload.
  EXPECT_EQ(with_file.body["attachments"][0]["sizeBytes"], 4);
  // An upload goes with one message only.
  const auto again =
      send(member_, channel_,
           json{{"content", ""}, {"attachments", json::array({attachment(own_key)})}});
  EXPECT_EQ(error_code(again), "messages.attachment_upload_invalid");
}

TEST_F(MessagesHttpTest, RefusesSendersWithoutTheRightOrUnderModeration) {
  // Denies SendMessages to Everyone on channel_. The refusal then names the missing permission in
  // its metadata.
  const auto denied =
      as(owner_, "PUT", "/servers/" + server_ + "/channels/" + channel_ + "/permissions",
         json{{"overrides", json::array({{{"targetType", "Everyone"},
                                          {"targetRoleId", nullptr},
                                          {"targetUserId", nullptr},
                                          {"allowPermissions", json::array()},
                                          {"denyPermissions", json::array({"SendMessages"})}}})}});
  ASSERT_EQ(denied.status / 100, 2u) << denied.raw.body;
  const auto refused = send(member_, channel_, json{{"content", "hi"}});
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(error_code(refused), "messages.operation_forbidden");
  EXPECT_EQ(refused.body["metadata"]["permission"], "SendMessages");
  // Reading still works, and the owner keeps every right.
  EXPECT_EQ(as(member_, "GET", "/channels/" + channel_ + "/messages").status, 200u);
  post(owner_, "owner speaks");

  // The later checks use a fresh channel without that override, so only the member's moderation
  // state decides the outcome.
  const auto open = add_text_channel("open");
  const auto later = rest::iso_time(std::chrono::system_clock::now() + std::chrono::hours(1));
  // A timeout ending an hour from now blocks sending with reason timed_out.
  sql("UPDATE server_members SET timed_out_until = '" + later + "' WHERE user_id = '" + member_.id +
      "'");
  const auto timed_out = send(member_, open, json{{"content", "hi"}});
  EXPECT_EQ(timed_out.status, 403u);
  EXPECT_EQ(error_code(timed_out), "messages.send_blocked");
  EXPECT_EQ(timed_out.body["metadata"]["reason"], "timed_out");

  const auto earlier = rest::iso_time(std::chrono::system_clock::now() - std::chrono::hours(1));
  // A timeout that ended an hour ago no longer blocks, so the text mute alone gives reason
  // text_muted.
  sql("UPDATE server_members SET timed_out_until = '" + earlier +
      "', is_text_muted = 1 WHERE "
      "user_id = '" +
      member_.id + "'");
  const auto muted = send(member_, open, json{{"content", "hi"}});
  EXPECT_EQ(error_code(muted), "messages.send_blocked");
  EXPECT_EQ(muted.body["metadata"]["reason"], "text_muted");

  // Clearing the mute lets the member send again.
  sql("UPDATE server_members SET is_text_muted = 0 WHERE user_id = '" + member_.id + "'");
  EXPECT_EQ(send(member_, open, json{{"content", "free again"}}).status, 201u);
}

TEST_F(MessagesHttpTest, SlowModeAndTheMessageRateLimitGiveRetryTimes) {
  // Thirty seconds of slow mode. A second send right away must wait 29 or 30 seconds, allowing for
  // time passing between the two calls.
  sql("UPDATE channels SET slowmode_seconds = 30 WHERE id = '" + channel_ + "'");
  post(member_, "first");
  const auto slowed = send(member_, channel_, json{{"content", "second"}});
  EXPECT_EQ(slowed.status, 429u);
  EXPECT_EQ(error_code(slowed), "messages.slowmode_rate_limited");
  const auto wait = slowed.body["metadata"]["retryAfterSeconds"].get<int>();
  EXPECT_GE(wait, 29);
  EXPECT_LE(wait, 30);
  // The owner (who holds ManageMessages) is not slowed.
  post(owner_, "one");
  post(owner_, "two");

  // With send_limit {2, 1} the third send in a row is refused. The new channel keeps channel_'s
  // slow mode out of the way.
  state_->messages->settings.send_limit = {2, 1};
  const auto open = add_text_channel("fast");
  post(member_, "a", open);
  post(member_, "b", open);
  const auto limited = send(member_, open, json{{"content", "c"}});
  EXPECT_EQ(limited.status, 429u);
  EXPECT_EQ(error_code(limited), "messages.rate_limited");
  EXPECT_GE(limited.body["metadata"]["retryAfterSeconds"].get<int>(), 1);
}

TEST_F(MessagesHttpTest, RepliesMustStayInTheirChannelAndShowTheirTarget) {
  const auto original = post(owner_, "question?");
  const auto answer =
      send(member_, channel_, json{{"content", "answer"}, {"replyToMessageId", original}});
  ASSERT_EQ(answer.status, 201u);
  // The reply carries a copy of its target's id, content and author.
  EXPECT_EQ(answer.body["replyTo"]["messageId"], original);
  EXPECT_EQ(answer.body["replyTo"]["content"], "question?");
  EXPECT_EQ(answer.body["replyTo"]["authorId"], owner_.id);
  // The owner hears about the answer.
  const auto list = as(owner_, "GET", "/notifications");
  // Exactly one notification: the reply, and nothing else for the owner.
  ASSERT_EQ(list.body.size(), 1u);
  EXPECT_EQ(list.body[0]["type"], "reply_received");
}

TEST_F(MessagesHttpTest, EditsOwnMessagesAndDeletesAsTombstones) {
  const auto id = post(member_, "first draft");
  const auto path = "/channels/" + channel_ + "/messages/" + id;
  // Only the author may edit. Even the owner, who may delete others' messages, is refused.
  EXPECT_EQ(error_code(as(owner_, "PATCH", path, json{{"content", "hijack"}})),
            "messages.operation_forbidden");
  const auto edited = as(member_, "PATCH", path, json{{"content", "second draft"}});
  ASSERT_EQ(edited.status, 200u) << edited.raw.body;
  EXPECT_EQ(edited.body["content"], "second draft");
  // An edit stamps editedAt. Editing down to empty content is refused, since this message has no
  // files.
  EXPECT_FALSE(edited.body["editedAt"].is_null());
  EXPECT_EQ(error_code(as(member_, "PATCH", path, json{{"content", ""}})),
            "messages.content_required");

  // Another member may not delete it; the owner (ManageMessages) may.
  const auto third = user("third");
  // The third member gets no extra rights, so its delete attempt below is refused.
  const auto invite = as(owner_, "POST", "/servers/" + server_ + "/invites",
                         json{{"expiresInHours", 24}, {"isUnlimited", false}});
  as(third, "POST", "/invites/" + invite.body["code"].get<std::string>() + "/join");
  EXPECT_EQ(as(third, "DELETE", path).status, 403u);
  EXPECT_EQ(as(owner_, "DELETE", path).status, 204u);
  // Deleting the tombstone a second time gives 404.
  EXPECT_EQ(as(owner_, "DELETE", path).status, 404u);

  // The tombstone stays in history with empty content and isDeleted set, and can no longer be
  // edited.
  const auto page = as(member_, "GET", "/channels/" + channel_ + "/messages");
  ASSERT_EQ(page.body["messages"].size(), 1u);
  EXPECT_TRUE(page.body["messages"][0]["isDeleted"].get<bool>());
  EXPECT_EQ(page.body["messages"][0]["content"], "");
  EXPECT_EQ(as(member_, "PATCH", path, json{{"content", "zombie"}}).status, 404u);
}

TEST_F(MessagesHttpTest, MentionsNotifyOnlyMembersWithMentionsEnabled) {
  const auto quiet = user("quiet");
  const auto outsider = user("outsider");
  const auto invite = as(owner_, "POST", "/servers/" + server_ + "/invites",
                         json{{"expiresInHours", 24}, {"isUnlimited", false}});
  as(quiet, "POST", "/invites/" + invite.body["code"].get<std::string>() + "/join");
  ASSERT_EQ(as(quiet, "PUT", "/servers/" + server_ + "/membership/mentions",
               json{{"mentionsEnabled", false}})
                .status,
            200u);

  auto sink = std::make_shared<RecordingSink>();
  // The sink is attached for member_ without joining any group, yet it receives the notification
  // events addressed to that user.
  state_->hub->bus().attach("member-connection", member_.id, sink);

  // quiet turned mentions off, outsider never joined and owner_ is the sender mentioning
  // themselves. Of the four users mentioned, only member_ may be notified.
  const auto id = post(owner_, "hey <@" + member_.id + "> <@" + quiet.id + "> <@" + outsider.id +
                                   "> <@" + owner_.id + ">");

  const auto list = as(member_, "GET", "/notifications");
  ASSERT_EQ(list.body.size(), 1u) << list.raw.body;
  EXPECT_EQ(list.body[0]["type"], "user_tagged");
  EXPECT_EQ(list.body[0]["messageId"], id);
  EXPECT_EQ(list.body[0]["channelId"], channel_);
  EXPECT_EQ(list.body[0]["actor"]["userId"], owner_.id);
  EXPECT_FALSE(list.body[0]["isRead"].get<bool>());
  for (const User* nobody : std::initializer_list<const User*>{&quiet, &outsider, &owner_}) {
    EXPECT_TRUE(as(*nobody, "GET", "/notifications").body.empty()) << nobody->id;
  }
  // The unread count and the per-channel tag count both show the one mention.
  EXPECT_EQ(as(member_, "GET", "/notifications/unread-count").body["unreadCount"], 1);
  const auto tags = as(member_, "GET", "/notifications/channel-tag-counts");
  ASSERT_EQ(tags.body.size(), 1u);
  EXPECT_EQ(tags.body[0]["channelId"], channel_);
  EXPECT_EQ(tags.body[0]["count"], 1);

  // The mentioned member's connections hear about it.
  ASSERT_EQ(sink->payloads("NotificationCreated").size(), 1u);
  EXPECT_EQ(sink->payloads("NotificationCreated")[0]["id"], list.body[0]["id"]);
  ASSERT_FALSE(sink->payloads("NotificationCountsUpdated").empty());
  EXPECT_EQ(sink->payloads("NotificationCountsUpdated").back()["unreadCount"], 1);

  // A mentionable role reaches its holders; the quiet one still hears nothing.
  const auto role = as(owner_, "POST", "/servers/" + server_ + "/roles", json::object());
  const std::string role_id = role.body["id"];
  ASSERT_EQ(as(owner_, "PATCH", "/servers/" + server_ + "/roles/" + role_id,
               json{{"name", "crew"}, {"mentionable", true}})
                .status,
            200u);
  for (const User* holder : std::initializer_list<const User*>{&member_, &quiet}) {
    ASSERT_EQ(as(owner_, "PUT", "/servers/" + server_ + "/members/" + holder->id + "/roles",
                 json{{"roleIds", json::array({role_id})}})
                      .status /
                  100,
              2u);
  }
  post(owner_, "all hands <@&" + role_id + ">");
  const auto after_role = as(member_, "GET", "/notifications");
  // Notifications list newest first, so the role mention is at index 0.
  ASSERT_EQ(after_role.body.size(), 2u);
  EXPECT_EQ(after_role.body[0]["type"], "role_tagged");
  EXPECT_TRUE(as(quiet, "GET", "/notifications").body.empty());

  // Marking the channel read clears its tag count; the other bodies work too.
  EXPECT_EQ(as(member_, "POST", "/notifications/read", json{{"channelId", channel_}}).status, 204u);
  EXPECT_EQ(as(member_, "GET", "/notifications/unread-count").body["unreadCount"], 0);
  EXPECT_TRUE(as(member_, "GET", "/notifications/channel-tag-counts").body.empty());
  EXPECT_EQ(sink->payloads("NotificationCountsUpdated").back()["unreadCount"], 0);
  // Marking by ids, marking all and naming a conversation id that matches nothing are each
  // accepted. A body with none of these keys gives 400.
  for (const json& body : {json{{"notificationIds", json::array({list.body[0]["id"]})}},
                           json{{"markAll", true}}, json{{"conversationId", rest::new_uuid()}}}) {
    EXPECT_EQ(as(member_, "POST", "/notifications/read", body).status, 204u) << body;
  }
  EXPECT_EQ(as(member_, "POST", "/notifications/read", json::object()).status, 400u);
  state_->hub->bus().detach("member-connection");
}

TEST_F(MessagesHttpTest, QuietChannelsNotifyNothingUntilTheMuteEnds) {
  const auto base = "/channels/" + channel_;
  // Counts member_'s notifications, which is how each step below is checked.
  const auto mentions = [&] { return as(member_, "GET", "/notifications").body.size(); };

  // Level Nothing suppresses mentions in this channel, and mutedUntil stays null.
  auto reply = as(member_, "PUT", base + "/notification-preference", json{{"level", "Nothing"}});
  ASSERT_EQ(reply.status, 200u) << reply.raw.body;
  EXPECT_EQ(reply.body,
            (json{{"channelId", channel_}, {"level", "Nothing"}, {"mutedUntil", nullptr}}));
  post(owner_, "psst <@" + member_.id + ">");
  EXPECT_EQ(mentions(), 0u);

  ASSERT_EQ(
      as(member_, "PUT", base + "/notification-preference", json{{"level", "Default"}}).status,
      200u);
  // Back at Default, a mute running far into the future still suppresses mentions.
  reply = as(member_, "PUT", base + "/mute", json{{"mutedUntil", "2199-01-01T00:00:00.000Z"}});
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body["level"], "Default");
  EXPECT_EQ(reply.body["mutedUntil"], "2199-01-01T00:00:00.000Z");
  post(owner_, "psst again <@" + member_.id + ">");
  EXPECT_EQ(mentions(), 0u);

  // A mute that has run out, or none at all, lets mentions through again.
  ASSERT_EQ(as(member_, "PUT", base + "/mute", json{{"mutedUntil", "2001-01-01T00:00:00Z"}}).status,
            200u);
  post(owner_, "now <@" + member_.id + ">");
  EXPECT_EQ(mentions(), 1u);
  reply = as(member_, "PUT", base + "/mute", json{{"mutedUntil", nullptr}});
  EXPECT_EQ(reply.body["mutedUntil"], nullptr);
  post(owner_, "and now <@" + member_.id + ">");
  EXPECT_EQ(mentions(), 2u);

  // Bad values and channels the caller cannot see change nothing.
  const auto outsider = user("outsider");
  // Refused: an unknown or missing level, a mute value that is not a time or not a string, and the
  // date in 9999. An outsider and an unknown channel are also refused, both reported as a missing
  // channel.
  const struct {
    const User* who;
    std::string path;
    json body;
    unsigned status;
    std::string code;
  } refused[] = {
      {&member_, base + "/notification-preference", json{{"level", "Loud"}}, 400,
       "common.validation_failed"},
      {&member_, base + "/notification-preference", json::object(), 400,
       "common.validation_failed"},
      {&member_, base + "/mute", json{{"mutedUntil", "tomorrow"}}, 400, "common.validation_failed"},
      {&member_, base + "/mute", json{{"mutedUntil", 5}}, 400, "common.validation_failed"},
      {&member_, base + "/mute", json{{"mutedUntil", "9999-12-31T23:59:59Z"}}, 400,
       "common.validation_failed"},
      {&outsider, base + "/mute", json{{"mutedUntil", nullptr}}, 404, "servers.channel_not_found"},
      {&member_, "/channels/" + rest::new_uuid() + "/notification-preference",
       json{{"level", "Nothing"}}, 404, "servers.channel_not_found"},
  };
  for (const auto& c : refused) {
    reply = as(*c.who, "PUT", c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(reply.body["code"], c.code) << c.path << " " << c.body;
  }
  // None of the refused calls changed anything, so mutedUntil is still null from the last clear.
  reply = as(member_, "PUT", base + "/notification-preference", json{{"level", "MentionsOnly"}});
  EXPECT_EQ(reply.body,
            (json{{"channelId", channel_}, {"level", "MentionsOnly"}, {"mutedUntil", nullptr}}));
}

TEST_F(MessagesHttpTest, MessageEventsReachTheChannelGroup) {
  auto sink = std::make_shared<RecordingSink>();
  auto& bus = state_->hub->bus();
  // The watcher connection belongs to member_ and joins channel_'s group, so it gets that
  // channel's create, update and delete events.
  bus.attach("watcher", member_.id, sink);
  ASSERT_TRUE(bus.join("watcher", realtime::channel_group(channel_)));

  const auto id = post(owner_, "live");
  const auto path = "/channels/" + channel_ + "/messages/" + id;
  as(owner_, "PATCH", path, json{{"content", "live, edited"}});
  as(owner_, "DELETE", path);
  // New messages of other channels arrive too, for their unread markers,
  // but only from channels the member may read.
  const auto elsewhere = post(owner_, "elsewhere", add_text_channel("elsewhere"));
  const auto hidden = add_text_channel("hidden");
  // hidden denies ViewChannel to Everyone, so its new message must not reach member_.
  ASSERT_EQ(as(owner_, "PUT", "/servers/" + server_ + "/channels/" + hidden + "/permissions",
               json{{"overrides",
                     {{{"targetType", "Everyone"},
                       {"targetRoleId", nullptr},
                       {"targetUserId", nullptr},
                       {"allowPermissions", json::array()},
                       {"denyPermissions", {"ViewChannel"}}}}}})
                .status,
            204u);
  post(owner_, "not for you", hidden);

  // Two NewMessage events arrive: the live post and the one in the elsewhere channel, with nothing
  // from hidden.
  const auto created = sink->payloads("NewMessage");
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]["id"], id);
  EXPECT_EQ(created[0]["content"], "live");
  EXPECT_EQ(created[1]["id"], elsewhere);
  ASSERT_EQ(sink->payloads("MessageUpdated").size(), 1u);
  EXPECT_EQ(sink->payloads("MessageUpdated")[0]["content"], "live, edited");
  ASSERT_EQ(sink->payloads("MessageDeleted").size(), 1u);
  // A delete event carries only the message and channel ids.
  EXPECT_EQ(sink->payloads("MessageDeleted")[0],
            (json{{"messageId", id}, {"channelId", channel_}}));
  bus.detach("watcher");
}

TEST_F(MessagesHttpTest, RemovedMembersStopHearingTheServer) {
  auto& bus = state_->hub->bus();
  const auto watcher = std::make_shared<RecordingSink>();
  // Two connections: one for member_, who stays, and one for leaver, who is removed in three ways.
  const auto leaver_sink = std::make_shared<RecordingSink>();
  const auto leaver = user("leaver");
  const auto invite = as(owner_, "POST", "/servers/" + server_ + "/invites", json::object());
  as(leaver, "POST", "/invites/" + invite.body["code"].get<std::string>() + "/join");
  bus.attach("member-tab", member_.id, watcher);
  bus.attach("leaver-tab", leaver.id, leaver_sink);
  for (const char* id : {"member-tab", "leaver-tab"}) {
    ASSERT_TRUE(bus.join(id, realtime::server_group(server_)));
    ASSERT_TRUE(bus.join(id, realtime::channel_group(channel_)));
  }

  // Kicked, then (after coming back) banned, then leaving by themselves.
  const std::string removals[] = {"kick", "ban", "leave"};
  for (const auto& removal : removals) {
    // Before the ban and leave rounds, the leaver rejoins through a fresh invite and its
    // connection rejoins both groups. Before the leave round, the ban from the previous round is
    // lifted first.
    if (removal != "kick") {
      if (removal == "leave") {
        ASSERT_EQ(
            as(owner_, "DELETE", "/servers/" + server_ + "/members/" + leaver.id + "/ban").status,
            204u);
      }
      const auto again = as(owner_, "POST", "/servers/" + server_ + "/invites", json::object());
      ASSERT_EQ(
          as(leaver, "POST", "/invites/" + again.body["code"].get<std::string>() + "/join").status /
              100,
          2u)
          << removal;
      ASSERT_TRUE(bus.join("leaver-tab", realtime::server_group(server_)));
      ASSERT_TRUE(bus.join("leaver-tab", realtime::channel_group(channel_)));
    }
    // A kick is the owner deleting the membership, a ban is a PUT to the member's ban, and leaving
    // is the leaver deleting their own membership.
    const auto reply =
        removal == "kick" ? as(owner_, "DELETE", "/servers/" + server_ + "/members/" + leaver.id)
        : removal == "ban"
            ? as(owner_, "PUT", "/servers/" + server_ + "/members/" + leaver.id + "/ban",
                 json::object())
            : as(leaver, "DELETE", "/servers/" + server_ + "/membership");
    ASSERT_EQ(reply.status, 204u) << removal << " " << reply.raw.body;
    // Each removal takes the leaver's connection out of the server and channel groups at once,
    // while member-tab stays in both.
    EXPECT_FALSE(bus.in_group("leaver-tab", realtime::server_group(server_))) << removal;
    EXPECT_FALSE(bus.in_group("leaver-tab", realtime::channel_group(channel_))) << removal;
    EXPECT_TRUE(bus.in_group("member-tab", realtime::server_group(server_))) << removal;
    EXPECT_TRUE(bus.in_group("member-tab", realtime::channel_group(channel_))) << removal;
  }
  // The member who stayed keeps hearing the channel; the one who left does not.
  const auto before = leaver_sink->payloads("NewMessage").size();
  post(owner_, "after they left");
  // No new NewMessage reaches the removed connection.
  EXPECT_EQ(leaver_sink->payloads("NewMessage").size(), before);
  EXPECT_FALSE(watcher->payloads("NewMessage").empty());
  bus.detach("member-tab");
  bus.detach("leaver-tab");
}

TEST_F(MessagesHttpTest, ConnectionsLeaveChannelsTheirUsersMayNoLongerSee) {
  auto& bus = state_->hub->bus();
  const auto member_sink = std::make_shared<RecordingSink>();
  const auto owner_sink = std::make_shared<RecordingSink>();
  bus.attach("member-tab", member_.id, member_sink);
  bus.attach("owner-tab", owner_.id, owner_sink);
  const auto other = add_text_channel("other");
  for (const char* id : {"member-tab", "owner-tab"}) {
    ASSERT_TRUE(bus.join(id, realtime::channel_group(channel_)));
    ASSERT_TRUE(bus.join(id, realtime::channel_group(other)));
  }
  const json deny_everyone{{"overrides",
                            {{{"targetType", "Everyone"},
                              {"targetRoleId", nullptr},
                              {"targetUserId", nullptr},
                              {"allowPermissions", json::array()},
                              {"denyPermissions", {"ViewChannel"}}}}}};
  // Denying ViewChannel to Everyone on channel_ takes member_'s connection out of that channel's
  // group. The owner, who keeps every right, stays, and the other channel's group is untouched.
  ASSERT_EQ(as(owner_, "PUT", "/servers/" + server_ + "/channels/" + channel_ + "/permissions",
               deny_everyone)
                .status,
            204u);
  EXPECT_FALSE(bus.in_group("member-tab", realtime::channel_group(channel_)));
  EXPECT_TRUE(bus.in_group("owner-tab", realtime::channel_group(channel_)));
  EXPECT_TRUE(bus.in_group("member-tab", realtime::channel_group(other)));
  bus.detach("member-tab");
  bus.detach("owner-tab");
}

TEST_F(MessagesHttpTest, AttachmentAddressesAreSignedAndExpire) {
  // Uploads and sends a file, then asks as owner_ for a signed address to it.
  const auto key = upload(member_, "secret notes");
  const auto sent = send(member_, channel_,
                         json{{"content", ""}, {"attachments", json::array({attachment(key)})}});
  ASSERT_EQ(sent.status, 201u) << sent.raw.body;
  const std::string attachment_id = sent.body["attachments"][0]["id"];
  const auto access =
      as(owner_, "GET",
         "/channels/" + channel_ + "/messages/" + sent.body["id"].get<std::string>() +
             "/attachments/" + attachment_id + "/access-url");
  ASSERT_EQ(access.status, 200u) << access.raw.body;
  const std::string url = access.body["url"];
  // Only the path from /files/attachments/ on is kept, and it is fetched with no token at all.
  const auto target = url.substr(url.find("/files/attachments/"));
  const auto fetched = call_raw("GET", target, "");
  EXPECT_EQ(fetched.status, 200u);
  EXPECT_EQ(fetched.raw.body, "secret notes");
  // The object's plain store address does not serve it.
  EXPECT_EQ(call_raw("GET", "/files/" + key, "").status, 404u);

  // A tampered or expired address is refused.
  auto tampered = target;
  // The last character becomes B if it was A and A otherwise, so the path always changes.
  tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
  EXPECT_EQ(call_raw("GET", tampered, "").status, 403u);
  // An address whose expiry passed a second ago is refused like a tampered one.
  const auto expired = state_->messages->links.path_for(
      attachment_id, std::chrono::system_clock::now() - std::chrono::seconds(1));
  EXPECT_EQ(call_raw("GET", expired, "").status, 403u);

  // Outsiders get no address; deleting the message removes the file.
  const auto stranger = user("stranger");
  EXPECT_EQ(as(stranger, "GET",
               "/channels/" + channel_ + "/messages/" + sent.body["id"].get<std::string>() +
                   "/attachments/" + attachment_id + "/access-url")
                .status,
            404u);
  // Deleting the message makes the signed address give 404 and removes the upload row.
  as(member_, "DELETE",
     "/channels/" + channel_ + "/messages/" + sent.body["id"].get<std::string>());
  EXPECT_EQ(call_raw("GET", target, "").status, 404u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM uploads WHERE object_key = '" + key + "'"), 0);
}

TEST_F(MessagesHttpTest, BotCommandsAnswerInTheChannel) {
  // Finds the echo command among the server's commands by its name.
  const auto commands = as(member_, "GET", "/servers/" + server_ + "/commands");
  std::string echo_id;
  for (const auto& command : commands.body) {
    if (command["name"] == "echo") echo_id = command["id"];
  }
  ASSERT_FALSE(echo_id.empty()) << commands.raw.body;
  const auto path = "/channels/" + channel_ + "/interactions/commands";
  // The command name matches regardless of case. The call itself answers 204, and the bot's answer
  // appears in the channel.
  EXPECT_EQ(
      as(member_, "POST", path, json{{"commandId", echo_id}, {"rawInput", "/ECHO hello there"}})
          .status,
      204u);
  // A different word, a missing argument and an unknown command id each fail with their own code.
  EXPECT_EQ(error_code(as(member_, "POST", path,
                          json{{"commandId", echo_id}, {"rawInput", "/echoes hi"}})),
            "messages.command_name_mismatch");
  EXPECT_EQ(
      error_code(as(member_, "POST", path, json{{"commandId", echo_id}, {"rawInput", "/echo"}})),
      "messages.command_validation_failed");
  EXPECT_EQ(error_code(as(member_, "POST", path,
                          json{{"commandId", rest::new_uuid()}, {"rawInput", "/echo x"}})),
            "messages.command_target_not_found");

  // Only the successful command posted a message: the text after the command name, under the bot's
  // identity rather than member_'s.
  const auto page = as(member_, "GET", "/channels/" + channel_ + "/messages");
  ASSERT_EQ(page.body["messages"].size(), 1u);
  const auto& answer = page.body["messages"][0];
  EXPECT_EQ(answer["content"], "hello there");
  EXPECT_EQ(answer["authorDisplayName"], "Murvane Bot");
  EXPECT_TRUE(answer["authorIsBot"].get<bool>());
  EXPECT_NE(answer["authorId"], member_.id);
}

TEST_F(MessagesHttpTest, UnreadCountsFollowTheReadPosition) {
  const auto first = post(owner_, "one");
  post(owner_, "two");
  post(member_, "my own");
  // Reads the channel record once, then computes member_'s read state straight from the store each
  // time.
  const auto channel = database().with_connection(
      [&](db::Database& db) { return *servers::find_channel_anywhere(db, channel_); });
  const auto unread = [&] {
    return database().with_connection(
        [&](db::Database& db) { return messages::channel_read_state(db, channel, member_.id); });
  };
  // member_'s own message is not counted: only "one" and "two" are unread, starting at first.
  EXPECT_EQ(unread()["unreadCount"], 2);
  EXPECT_EQ(unread()["firstUnreadMessageId"], first);
  ASSERT_EQ(as(member_, "PUT", "/channels/" + channel_ + "/read-state",
               json{{"lastReadMessageId", first}})
                .status,
            200u);
  // Reading up to first leaves only "two" unread. The new "three" brings the count back to two,
  // and reading to the last message clears both the count and the first unread id.
  EXPECT_EQ(unread()["unreadCount"], 1);
  const auto last = post(owner_, "three");
  EXPECT_EQ(unread()["unreadCount"], 2);
  as(member_, "PUT", "/channels/" + channel_ + "/read-state", json{{"lastReadMessageId", last}});
  EXPECT_EQ(unread()["unreadCount"], 0);
  EXPECT_TRUE(unread()["firstUnreadMessageId"].is_null());
}

TEST_F(MessagesHttpTest, DemoSeedAddsHistoryOnce) {
  // Seeds at least 24 messages, including a reply and a user tag notification. The second call
  // adds nothing, so the message count stays the same.
  seed_demo(database(), "demo-password-for-tests");
  const auto seeded = count("SELECT COUNT(*) FROM channel_messages");
  EXPECT_GE(seeded, 24);
  EXPECT_GE(count("SELECT COUNT(*) FROM channel_messages WHERE reply_to_id IS NOT NULL"), 1);
  EXPECT_GE(count("SELECT COUNT(*) FROM notifications WHERE type = 'user_tagged'"), 1);
  seed_demo(database(), "demo-password-for-tests");
  EXPECT_EQ(count("SELECT COUNT(*) FROM channel_messages"), seeded);
}

}  // namespace
}  // namespace murvane::service
