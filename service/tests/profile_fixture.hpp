/*
 * ProfileFixture extends MessageFixture with helpers that create servers, friendships and blocks
 * through the as request helper, checking each reply's status as it goes. Its SetUp runs the base
 * SetUp first and then sets both values of the social settings' action_limit high.
 */
#pragma once

// Users, servers and friendships for the profile, note, notification centre
// and direct invite tests, made through the HTTP API of the whole service.

#include <gtest/gtest.h>

#include "message_fixture.hpp"

namespace murvane::service::testing {

class ProfileFixture : public MessageFixture {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    state_->social->settings.action_limit = {10000, 100000};
  }

  // A server of `owner` that `members` join through its invite.
  std::string server_of(const TestUser& owner, const std::string& name,
                        std::initializer_list<const TestUser*> members) {
    // server_of returns a value, so it uses EXPECT rather than ASSERT, which gtest allows only in
    // functions returning void.
    const auto created = as(owner, "POST", "/servers", json{{"name", name}});
    EXPECT_EQ(created.status, 201u) << created.raw.body;
    const std::string id = created.body["id"];
    for (const TestUser* member : members) {
      // Each member joins with its own newly created invite code.
      const auto invite = as(owner, "POST", "/servers/" + id + "/invites", json::object());
      const auto joined =
          as(*member, "POST", "/invites/" + invite.body["code"].get<std::string>() + "/join");
      EXPECT_EQ(joined.status, 200u) << joined.raw.body;
    }
    return id;
  }

  void befriend(const TestUser& a, const TestUser& b) {
    const auto sent = as(a, "POST", "/friends/requests", json{{"targetUserId", b.id}});
    // A failed ASSERT here returns from befriend only; the calling test carries on but is marked
    // failed.
    ASSERT_EQ(sent.status, 201u) << sent.raw.body;
    const auto accepted = as(
        b, "POST", "/friends/requests/" + sent.body["friendshipId"].get<std::string>() + "/accept");
    ASSERT_EQ(accepted.status, 200u) << accepted.raw.body;
  }

  void block(const TestUser& who, const TestUser& target) {
    const auto blocked = as(who, "POST", "/friends/blocks", json{{"targetUserId", target.id}});
    ASSERT_EQ(blocked.status, 204u) << blocked.raw.body;
  }

  static std::vector<std::string> ids_of(const json& list, const char* field) {
    std::vector<std::string> ids;
    // Each entry's field must be a string; nlohmann::json throws on the conversion otherwise.
    for (const auto& entry : list) ids.push_back(entry[field]);
    return ids;
  }
};

}  // namespace murvane::service::testing
