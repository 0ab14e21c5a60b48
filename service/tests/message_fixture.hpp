/*
 * Builds a ready service for message tests. SetUp raises the message send, action and search
 * limits, then creates an owner, a member, a server of the owner that the member joins, and that
 * server's first text channel. Helpers act through the HTTP API as a chosen user via as(), which
 * adds the /api prefix and that user's bearer token. make_server, join, add_channel and deny all
 * act as owner_, so owner_ must be set before any of them runs. EventRecorder keeps what the
 * realtime bus delivers to one connection and picks out event payloads by target name.
 */
#pragma once

// The whole service with an owner, a member and a server between them, for
// the tests of message actions and search.

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account_fixture.hpp"
#include "accounts/sessions.hpp"
#include "accounts/users.hpp"
#include "realtime/event_bus.hpp"

namespace murvane::service::testing {

// Every byte as %XX, for query parameters.
inline std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned char keeps bytes of 0x80 and up non-negative, so the shift and
  // mask give the right nibbles. For example, "a b" becomes "%61%20%62" and a 0xC3 byte becomes
  // "%C3". Letters are encoded too, which a query decoder reads the same way.
  for (const unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The user id and a bearer token for a session, both made by MessageFixture::user.
struct TestUser {
  std::string id;
  std::string token;
};

// Records what the bus queues for one connection.
class EventRecorder final : public realtime::EventSink {
 public:
  // Stores a copy of the text, so it stays readable after the bus releases its pointer. The mutex
  // guards records_ against payloads() reading at the same time.
  void deliver(std::shared_ptr<const std::string> record) override {
    std::lock_guard lock(mutex_);
    records_.push_back(*record);
  }
  // Disconnect requests are ignored, since only deliveries are recorded.
  void disconnect(std::string, bool) override {}

  // The payloads of the events called `name`.
  std::vector<nlohmann::json> payloads(std::string_view name) {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> found;
    // Each record is copied by value, so stripping the trailing \x1e separator here leaves
    // records_ unchanged for later calls.
    for (auto text : records_) {
      if (!text.empty() && text.back() == '\x1e') text.pop_back();
      // With exceptions off, text that is not JSON parses to a discarded value. That value fails
      // is_object and the record is skipped.
      const auto message = nlohmann::json::parse(text, nullptr, false);
      if (message.is_object() && message.value("target", "") == name) {
        // Only the event's first argument is kept.
        found.push_back(message["arguments"][0]);
      }
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> records_;
};

// Tests derive from this and use owner_, member_, server_ and channel_ as SetUp leaves them.
class MessageFixture : public AccountFixture {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    AccountFixture::SetUp();
    // Very high limits, so the many sends, message actions and searches in one test are not
    // refused as too frequent.
    state_->messages->settings.send_limit = {10000, 100000};
    state_->messages->settings.action_limit = {10000, 100000};
    state_->messages->settings.search_limit = {10000, 100000};
    // Order matters here: make_server's joins invite as owner_, and first_text_channel needs the
    // new server id.
    owner_ = user("owner");
    member_ = user("member");
    server_ = make_server(owner_, {&member_});
    channel_ = first_text_channel(server_, owner_);
  }

  TestUser user(const std::string& name) {
    TestUser result;
    // The user and its one-hour session are written in one transaction, and the token is issued
    // for that session. The display name is "User " plus the name, which tests compare against.
    database().transaction([&](db::Database& tx) {
      result.id = accounts::insert_user(
          tx, accounts::NewUser{name, "User " + name, name + "@test.example", "x"});
      const auto session = accounts::create_session(tx, result.id, {}, std::chrono::hours(1));
      result.token = services().codec.issue(result.id, session.session_id);
    });
    return result;
  }

  JsonReply as(const TestUser& who, std::string_view method, const std::string& path,
               const std::optional<json>& body = std::nullopt) {
    return call(method, "/api" + path, body, bearer(who.token));
  }

  // A server of owner_ that `members` join.
  std::string make_server(const TestUser& owner, std::initializer_list<const TestUser*> members) {
    const auto created = as(owner, "POST", "/servers", json{{"name", "Guild"}});
    EXPECT_EQ(created.status, 201u) << created.raw.body;
    const std::string id = created.body["id"];
    // Each member joins through its own fresh invite made by owner_, whichever owner was passed.
    for (const TestUser* member : members) join(*member, id);
    return id;
  }

  void join(const TestUser& who, const std::string& server_id) {
    const auto invite = as(owner_, "POST", "/servers/" + server_id + "/invites", json::object());
    const auto joined =
        as(who, "POST", "/invites/" + invite.body["code"].get<std::string>() + "/join");
    EXPECT_EQ(joined.status, 200u) << joined.raw.body;
  }

  std::string first_text_channel(const std::string& server_id, const TestUser& who) {
    const auto channels = as(who, "GET", "/servers/" + server_id + "/channels");
    for (const auto& channel : channels.body) {
      // Returns the first channel listed with type text. A new server is expected to have one;
      // without it the test fails and the id is empty.
      if (channel["type"] == "text") return channel["id"];
    }
    ADD_FAILURE() << "no text channel";
    return {};
  }

  std::string add_channel(const std::string& name, const std::string& type = "text") {
    const auto created = as(owner_, "POST", "/servers/" + server_ + "/channels",
                            json{{"name", name}, {"type", type}});
    EXPECT_EQ(created.status, 201u) << created.raw.body;
    return created.body["id"];
  }

  // Denies `flags` to everyone in the channel.
  void deny(const std::string& channel_id, const json& flags) {
    const auto set =
        as(owner_, "PUT", "/servers/" + server_ + "/channels/" + channel_id + "/permissions",
           json{{"overrides", json::array({{{"targetType", "Everyone"},
                                            {"targetRoleId", nullptr},
                                            {"targetUserId", nullptr},
                                            {"allowPermissions", json::array()},
                                            {"denyPermissions", flags}}})}});
    // Any 2xx status counts as success.
    ASSERT_EQ(set.status / 100, 2u) << set.raw.body;
  }

  JsonReply send(const TestUser& who, const std::string& channel_id, const json& body) {
    return as(who, "POST", "/channels/" + channel_id + "/messages", body);
  }

  std::string post(const TestUser& who, const std::string& content,
                   const std::string& channel_id = {}) {
    const auto sent =
        send(who, channel_id.empty() ? channel_ : channel_id, json{{"content", content}});
    EXPECT_EQ(sent.status, 201u) << sent.raw.body;
    return sent.body.value("id", "");
  }

  std::string message_path(const std::string& message_id, const std::string& channel_id = {}) {
    return "/channels/" + (channel_id.empty() ? channel_ : channel_id) + "/messages/" + message_id;
  }

  void sql(const std::string& statement) { database().exec(statement); }

  // Gives an empty code when the body is not a JSON object, so comparing it with an expected code
  // fails instead of throwing.
  static std::string error_code(const JsonReply& reply) {
    return reply.body.is_object() ? reply.body.value("code", "") : "";
  }

  TestUser owner_;
  TestUser member_;
  std::string server_;
  std::string channel_;
};

}  // namespace murvane::service::testing
