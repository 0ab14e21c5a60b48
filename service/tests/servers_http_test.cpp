/*
 * Runs the whole service over HTTP on a free port, with a fresh database in a temporary directory
 * for each test, to check server structure, permissions, rank rules, moderation, invites, vanity
 * codes, channel layout and reaction roles. The fixture creates accounts straight in the database
 * with real session tokens and sends JSON requests through call(). It also swaps the server's
 * StructureEvents sink for RecordingEvents, so each test can drain and inspect broadcasts with
 * take(). make_server and give_role build state through the public endpoints, and channel_readers
 * cross-checks the bulk permission query against the per-member one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "accounts/sessions.hpp"
#include "accounts/users.hpp"
#include "rest/ids.hpp"
#include "servers/access.hpp"
#include "servers/hub_bridge.hpp"
#include "service_app.hpp"
#include "test_support.hpp"

namespace murvane::service {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::request;
using testing::TempDir;

// One captured broadcast: scope tells which StructureEvents method produced it, and target holds
// the server id or user id it was sent to.
struct SentEvent {
  std::string scope;  // "server" or "user"
  std::string target;
  std::string name;
  json args;
};

// Captures each event the service emits instead of delivering it. The mutex guards events_ because
// events are recorded while requests are handled, while take() runs on the test thread.
class RecordingEvents final : public servers::StructureEvents {
 public:
  void to_server(std::string_view server_id, std::string_view event, const json& args) override {
    record("server", server_id, event, args);
  }
  void to_user(std::string_view user_id, std::string_view event, const json& args) override {
    record("user", user_id, event, args);
  }
  // Returns everything recorded so far and leaves the list empty, so each call sees only the
  // events since the previous one. Tests call it to drop setup events before the step they check.
  std::vector<SentEvent> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  void record(std::string scope, std::string_view target, std::string_view event,
              const json& args) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(scope), std::string(target), std::string(event), args});
  }
  std::mutex mutex_;
  std::vector<SentEvent> events_;
};

// Status plus parsed body. The body stays null for an empty response.
struct Reply {
  unsigned status = 0;
  json body;
  // Yields the error code, or an empty string when the body is not an object or has no string
  // code, so success replies compare unequal to any expected code without throwing.
  std::string code() const {
    return body.is_object() && body.contains("code") && body["code"].is_string()
               ? body["code"].get<std::string>()
               : std::string();
  }
};

struct Account {
  std::string id;
  std::string token;
};

// Linear search of a JSON array for one string. It is used for permission flag lists and role id
// lists.
bool holds(const json& list, std::string_view flag) {
  for (const auto& entry : list) {
    if (entry == flag) return true;
  }
  return false;
}

// The whole service on a free port; users are created directly in the
// database and signed in with real access tokens.
class ServersHttpTest : public ::testing::Test {
 protected:
  // The recording sink is installed before the router is built and before any request runs, so no
  // event sent during the test escapes it.
  void SetUp() override {
    state_ = open_service_state(temp_.path() / "data", temp_.path() / "web");
    events_ = std::make_shared<RecordingEvents>();
    state_->servers->events = events_;
    server_.emplace(build_router(*state_));
  }

  // Creates the user and a one-hour session in one transaction and issues a bearer token for that
  // session, skipping the sign-up endpoint. The display name "User <username>" set here is what
  // later assertions on actor and creator names compare against.
  Account account(const std::string& username) {
    Account result;
    state_->database.transaction([&](db::Database& tx) {
      result.id = accounts::insert_user(
          tx, accounts::NewUser{username, "User " + username, username + "@test.example", "x"});
      const auto session = accounts::create_session(tx, result.id, {}, std::chrono::hours(1));
      result.token = state_->accounts->codec.issue(result.id, session.session_id);
    });
    return result;
  }

  // A null body sends no payload and no content type. A null who sends no Authorization header,
  // which is how the 401 checks are made.
  Reply call(std::string_view method, const std::string& path, const Account* who,
             const json& body = nullptr) {
    std::string headers;
    if (who) headers = "Authorization: Bearer " + who->token + "\r\n";
    std::string text;
    if (!body.is_null()) {
      text = body.dump();
      headers += "Content-Type: application/json\r\n";
    }
    const auto response = request(server_->port(), method, "/api" + path, text, headers);
    // A transport failure is recorded as a test failure and returned as status 0 with a null body,
    // so the caller's own status checks fail with a readable message instead of crashing.
    EXPECT_TRUE(response) << method << " " << path;
    if (!response) return {};
    Reply reply{response->status, nullptr};
    // Parsing without exceptions turns a non-JSON body into a discarded value instead of aborting
    // the test.
    if (!response->body.empty()) reply.body = json::parse(response->body, nullptr, false);
    return reply;
  }

  Reply get(const std::string& path, const Account& who) { return call("GET", path, &who); }

  // A server of `owner` with `members` joined through an invite.
  std::string make_server(const Account& owner, std::initializer_list<const Account*> members) {
    // Every member joins through the same 24-hour invite with isUnlimited false, so an invite with
    // no maxUses must allow several joins.
    const auto created = call("POST", "/servers", &owner, {{"name", "Guild"}});
    EXPECT_EQ(created.status, 201u) << created.body;
    const std::string id = created.body["id"];
    const auto invite = call("POST", "/servers/" + id + "/invites", &owner,
                             {{"expiresInHours", 24}, {"isUnlimited", false}});
    EXPECT_EQ(invite.status, 201u) << invite.body;
    for (const Account* member : members) {
      const auto joined =
          call("POST", "/invites/" + invite.body["code"].get<std::string>() + "/join", member);
      EXPECT_EQ(joined.status, 200u) << joined.body;
    }
    // Drops the creation and join events, so tests that count events start from an empty record.
    events_->take();
    return id;
  }

  // Creates a role with the flags at the top of the order and gives it to
  // `member`.
  std::string give_role(const Account& owner, const std::string& server_id, const Account& member,
                        const json& permissions, const std::string& name = "role") {
    // The role is created with an empty body and then filled by PATCH. The PATCH sends every
    // field, including a lowercase colour that the roles listing later returns upper-cased.
    const auto role = call("POST", "/servers/" + server_id + "/roles", &owner, json::object());
    EXPECT_EQ(role.status, 201u) << role.body;
    const std::string role_id = role.body["id"];
    const auto updated = call("PATCH", "/servers/" + server_id + "/roles/" + role_id, &owner,
                              {{"name", name},
                               {"colorHex", "#3498db"},
                               {"permissions", permissions},
                               {"displaySeparately", true},
                               {"mentionable", false}});
    EXPECT_EQ(updated.status, 200u) << updated.body;
    // Newest role on top: move it to the front of the order.
    auto roles = get("/servers/" + server_id + "/roles", owner).body;
    // The new role goes first and the rest keep their relative order, so the most recently given
    // role always sits highest; for example, giving "low" and then "mods" yields mods, low,
    // @everyone.
    json order = json::array({role_id});
    for (const auto& r : roles) {
      if (r["id"] != role_id) order.push_back(r["id"]);
    }
    EXPECT_EQ(
        call("PUT", "/servers/" + server_id + "/roles/order", &owner, {{"roleIds", order}}).status,
        204u);
    // The member's existing roles are kept because PUT replaces the whole role set; without
    // merging them, giving a second role would strip the first.
    auto held = json::array({role_id});
    for (const auto& m : get("/servers/" + server_id + "/members", owner).body) {
      if (m["userId"] == member.id) {
        for (const auto& r : m["roleIds"]) held.push_back(r);
      }
    }
    const auto assigned = call("PUT", "/servers/" + server_id + "/members/" + member.id + "/roles",
                               &owner, {{"roleIds", held}});
    EXPECT_EQ(assigned.status, 204u) << assigned.body;
    return role_id;
  }

  // Who may read a channel, worked out once for all members; checked against
  // each member's own rights so the two ways never drift apart.
  std::set<std::string> channel_readers(const std::string& server_id,
                                        const std::string& channel_id) {
    // A reader needs both flags: the mask test below requires every bit of kRead, not just one.
    constexpr auto kRead =
        servers::bit(servers::Flag::ViewChannel) | servers::bit(servers::Flag::ReadMessageHistory);
    std::set<std::string> bulk;
    std::set<std::string> one_by_one;
    // Both computations run on one connection, so they see the same database state.
    state_->database.with_connection([&](db::Database& conn) {
      const auto channel = servers::find_channel_anywhere(conn, channel_id);
      if (!channel) return;
      // The bulk answer for the channel, computed once for the whole server.
      for (auto& id : servers::members_with_channel_rights(conn, *channel, kRead)) {
        bulk.insert(std::move(id));
      }
      // The reference answer: each member's own channel rights, one viewer at a time.
      auto members = conn.prepare("SELECT user_id FROM server_members WHERE server_id = ?");
      members.bind(1, server_id);
      while (members.step()) {
        const auto viewer = servers::find_viewer(conn, server_id, members.column_text(0));
        // A member for whom find_viewer returns nothing is skipped, not counted as a reader.
        if (viewer && (servers::channel_rights(conn, *viewer, *channel) & kRead) == kRead) {
          one_by_one.insert(viewer->user_id);
        }
      }
    });
    // Any disagreement between the two computations fails the test here, whatever the caller then
    // expects of the result.
    EXPECT_EQ(bulk, one_by_one);
    return bulk;
  }

  // Returns the first channel of that name in who's channel list, or null. A null result is how
  // the tests detect that a channel is hidden from a member.
  json channel_named(const std::string& server_id, const Account& who, const std::string& name) {
    for (const auto& channel : get("/servers/" + server_id + "/channels", who).body) {
      if (channel["name"] == name) return channel;
    }
    return nullptr;
  }

  // Members are destroyed in reverse order, so the running server stops first, then the state it
  // routes into, and the temporary directory goes last.
  TempDir temp_;
  std::unique_ptr<ServiceState> state_;
  std::shared_ptr<RecordingEvents> events_;
  std::optional<testing::RunningServer> server_;
};

TEST_F(ServersHttpTest, CreatedServerHasDefaultStructureAndOwnerHoldsEveryRight) {
  const auto owner = account("owner");
  // The name is sent with surrounding spaces, and the reply shows it trimmed.
  const auto created = call("POST", "/servers", &owner, {{"name", "  Guild  "}});
  ASSERT_EQ(created.status, 201u) << created.body;
  EXPECT_EQ(created.body["name"], "Guild");
  EXPECT_EQ(created.body["ownerId"], owner.id);
  EXPECT_EQ(created.body["memberCount"], 1);
  EXPECT_TRUE(created.body["vanityCode"].is_null());
  // The owner's permission list has 25 entries, and each channel's effective permissions below
  // must have the same count.
  EXPECT_EQ(created.body["currentUserPermissions"].size(), 25u);
  const std::string id = created.body["id"];

  const auto channels = get("/servers/" + id + "/channels", owner);
  ASSERT_EQ(channels.status, 200u);
  // A new server has two channels, each inside a category, and two categories. Later tests find
  // the channels by name as "general" (text) and "Lounge" (voice).
  ASSERT_EQ(channels.body.size(), 2u);
  for (const auto& channel : channels.body) {
    EXPECT_EQ(channel["serverId"], id);
    EXPECT_TRUE(channel["categoryId"].is_string());
    EXPECT_EQ(channel["effectivePermissions"].size(), 25u);
    EXPECT_EQ(channel["slowmodeSeconds"], 0);
  }
  EXPECT_EQ(get("/servers/" + id + "/channels/categories", owner).body.size(), 2u);

  const auto roles = get("/servers/" + id + "/roles", owner).body;
  ASSERT_EQ(roles.size(), 1u);
  // Only the system default role exists, at position 0, the bottom of the order.
  EXPECT_TRUE(roles[0]["isSystemDefault"].get<bool>());
  EXPECT_EQ(roles[0]["position"], 0);

  const auto commands = get("/servers/" + id + "/commands", owner).body;
  EXPECT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0]["botDisplayName"], "Murvane Bot");

  const auto voice = get("/servers/" + id + "/voice-state", owner).body;
  ASSERT_EQ(voice.size(), 1u);
  EXPECT_EQ(voice[0]["participants"], json::array());

  const auto reads = get("/servers/" + id + "/read-states", owner).body;
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0]["unreadCount"], 0);
  // No message has been posted yet, so the read state accepts a well-formed id that matches no
  // stored message.
  const std::string message_id = "7d9f0c3e-1b2a-4c5d-8e6f-0a1b2c3d4e5f";
  const auto marked =
      call("PUT", "/channels/" + reads[0]["channelId"].get<std::string>() + "/read-state", &owner,
           {{"lastReadMessageId", message_id}});
  ASSERT_EQ(marked.status, 200u) << marked.body;
  EXPECT_EQ(marked.body["lastReadMessageId"], message_id);
  EXPECT_EQ(get("/servers/" + id + "/read-states", owner).body[0]["lastReadMessageId"], message_id);
  // A value that is not a UUID is refused with common.invalid_id.
  EXPECT_EQ(call("PUT", "/channels/" + reads[0]["channelId"].get<std::string>() + "/read-state",
                 &owner, {{"lastReadMessageId", "nope"}})
                .code(),
            "common.invalid_id");

  EXPECT_EQ(get("/servers", owner).body.size(), 1u);
  // A whitespace-only name is refused with its own code after trimming; a 101-character name is
  // refused with status 400.
  EXPECT_EQ(call("POST", "/servers", &owner, {{"name", "   "}}).code(),
            "moderation.server_name_required");
  EXPECT_EQ(call("POST", "/servers", &owner, {{"name", std::string(101, 'x')}}).status, 400u);
}

TEST_F(ServersHttpTest, NonMembersLearnNothingAndBadIdsAreRefused) {
  const auto owner = account("owner");
  const auto outsider = account("outsider");
  const auto id = make_server(owner, {});
  const auto channel = channel_named(id, owner, "general");
  const std::string channel_id = channel["id"];
  // Every read endpoint answers an outsider with the same 404 and code as a missing server, so
  // membership cannot be probed. Without a token, each answers 401 instead.
  const std::string paths[] = {
      "/servers/" + id,
      "/servers/" + id + "/channels",
      "/servers/" + id + "/channels/categories",
      "/servers/" + id + "/members",
      "/servers/" + id + "/members/directory",
      "/servers/" + id + "/roles",
      "/servers/" + id + "/commands",
      "/servers/" + id + "/read-states",
      "/servers/" + id + "/voice-state",
      "/servers/" + id + "/invites",
      "/servers/" + id + "/channels/" + channel_id + "/permissions",
  };
  for (const auto& path : paths) {
    const auto reply = get(path, outsider);
    EXPECT_EQ(reply.status, 404u) << path;
    EXPECT_EQ(reply.code(), "moderation.server_not_found") << path;
    EXPECT_EQ(call("GET", path, nullptr).status, 401u) << path;
  }
  // The server list holds only memberships, and the outsider's read-state write gets 404 like a
  // channel that does not exist.
  EXPECT_EQ(get("/servers", outsider).body, json::array());
  EXPECT_EQ(call("PUT", "/channels/" + channel_id + "/read-state", &outsider,
                 {{"lastReadMessageId", nullptr}})
                .status,
            404u);

  // Malformed ids are refused with 400 even for the owner: a non-UUID server id, a numeric channel
  // id, and a server id with its first character dropped and an "x" appended.
  for (const std::string& path : std::vector<std::string>{
           "/servers/not-a-uuid", "/servers/" + id + "/channels/123/permissions",
           "/servers/" + id.substr(1) + "x/roles"}) {
    const auto reply = get(path, owner);
    EXPECT_EQ(reply.status, 400u) << path;
    EXPECT_EQ(reply.code(), "common.invalid_id") << path;
  }
}

TEST_F(ServersHttpTest, MembersWithoutTheRightAreRefusedWithACode) {
  const auto owner = account("owner");
  const auto member = account("member");
  const auto other = account("other");
  const auto id = make_server(owner, {&member, &other});
  const std::string base = "/servers/" + id;
  const std::string channel_id = channel_named(id, owner, "general")["id"];
  const std::string category_id = get(base + "/channels/categories", owner).body[0]["id"];
  const std::string role_id = get(base + "/roles", owner).body[0]["id"];
  struct Case {
    const char* method;
    std::string path;
    json body;
    const char* code;
  };
  // Each management endpoint gets a body that would be valid for an entitled caller, so only the
  // missing right can cause the refusal. Deleting the server is the only action refused as
  // owner_only rather than forbidden.
  const Case cases[] = {
      {"PATCH", base, {{"name", "x"}}, "servers.forbidden"},
      {"PUT", base + "/vanity", {{"code", "abcd"}}, "servers.forbidden"},
      {"DELETE", base, nullptr, "servers.owner_only"},
      {"POST", base + "/channels", {{"name", "x"}, {"type", "text"}}, "servers.forbidden"},
      {"PATCH", base + "/channels/" + channel_id, {{"name", "x"}}, "servers.forbidden"},
      {"DELETE", base + "/channels/" + channel_id, nullptr, "servers.forbidden"},
      {"POST", base + "/channels/categories", {{"name", "x"}}, "servers.forbidden"},
      {"PATCH", base + "/channels/categories/" + category_id, {{"name", "x"}}, "servers.forbidden"},
      {"DELETE", base + "/channels/categories/" + category_id, nullptr, "servers.forbidden"},
      {"PUT",
       base + "/channels/layout",
       {{"categories", json::array()}, {"channels", json::array()}},
       "servers.forbidden"},
      {"GET", base + "/channels/" + channel_id + "/permissions", nullptr, "servers.forbidden"},
      {"PUT",
       base + "/channels/" + channel_id + "/permissions",
       {{"overrides", json::array()}},
       "servers.forbidden"},
      {"PUT",
       base + "/categories/" + category_id + "/permissions",
       {{"overrides", json::array()}},
       "servers.forbidden"},
      {"POST", base + "/roles", json::object(), "servers.forbidden"},
      {"PATCH", base + "/roles/" + role_id, {{"permissions", json::array()}}, "servers.forbidden"},
      {"PUT", base + "/roles/order", {{"roleIds", {role_id}}}, "servers.forbidden"},
      {"PUT",
       base + "/members/" + other.id + "/roles",
       {{"roleIds", json::array()}},
       "servers.forbidden"},
      {"PUT", base + "/members/" + other.id + "/mute", {{"isMuted", true}}, "servers.forbidden"},
      {"PUT",
       base + "/members/" + other.id + "/timeout",
       {{"durationMinutes", 10}},
       "servers.forbidden"},
      {"PUT",
       base + "/members/" + other.id + "/ban",
       {{"reason", nullptr}, {"isActive", true}},
       "servers.forbidden"},
      {"DELETE", base + "/members/" + other.id, nullptr, "servers.forbidden"},
      {"PUT",
       base + "/members/" + other.id + "/voice-channel",
       {{"channelId", channel_id}},
       "servers.forbidden"},
      {"GET", base + "/bans", nullptr, "servers.forbidden"},
      {"GET", base + "/moderation/logs", nullptr, "servers.forbidden"},
      {"GET", base + "/invites", nullptr, "servers.forbidden"},
      {"POST",
       base + "/invites",
       {{"expiresInHours", nullptr}, {"isUnlimited", true}},
       "servers.forbidden"},
  };
  for (const auto& c : cases) {
    const auto reply = call(c.method, c.path, &member, c.body);
    EXPECT_EQ(reply.status, 403u) << c.method << " " << c.path << " " << reply.body;
    EXPECT_EQ(reply.code(), c.code) << c.method << " " << c.path;
  }
  // Nothing changed, nothing was announced.
  EXPECT_EQ(get(base, owner).body["name"], "Guild");
  EXPECT_EQ(get(base + "/channels", owner).body.size(), 2u);
  EXPECT_EQ(get(base + "/members", owner).body.size(), 3u);
  // Refused requests emit no event; the record is empty because make_server drained it.
  EXPECT_TRUE(events_->take().empty());

  // What every member may do: a 24-hour invite (the default role grants it).
  EXPECT_EQ(
      call("POST", base + "/invites", &member, {{"expiresInHours", 24}, {"isUnlimited", false}})
          .status,
      201u);
}

TEST_F(ServersHttpTest, OwnerCannotLeaveButMembersCan) {
  const auto owner = account("owner");
  const auto member = account("member");
  const auto id = make_server(owner, {&member});
  // The owner cannot leave: the request is refused with 400 and a moderation code, not with a
  // permission error.
  const auto refused = call("DELETE", "/servers/" + id + "/membership", &owner);
  EXPECT_EQ(refused.status, 400u);
  EXPECT_EQ(refused.code(), "moderation.owner_cannot_leave");
  EXPECT_EQ(call("DELETE", "/servers/" + id + "/membership", &member).status, 204u);
  EXPECT_EQ(get("/servers/" + id, member).status, 404u);
  // Leaving sends ServerRemoved to the leaver's user scope first, then ServerMembersChanged
  // carrying only the server id.
  const auto events = events_->take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "ServerRemoved");
  EXPECT_EQ(events[0].target, member.id);
  EXPECT_EQ(events[1].name, "ServerMembersChanged");
  EXPECT_EQ(events[1].args, json({{"serverId", id}}));

  // Deleting the server produces exactly one event, a user-scoped ServerRemoved, since only the
  // owner is still a member.
  EXPECT_EQ(call("DELETE", "/servers/" + id, &owner).status, 204u);
  EXPECT_EQ(get("/servers/" + id, owner).status, 404u);
  const auto removed = events_->take();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].name, "ServerRemoved");
  EXPECT_EQ(removed[0].scope, "user");
}

TEST_F(ServersHttpTest, DenyingViewChannelHidesTheChannelAndItsGroup) {
  const auto owner = account("owner");
  const auto member = account("member");
  const auto trusted = account("trusted");
  const auto id = make_server(owner, {&member, &trusted});
  const std::string base = "/servers/" + id;
  const std::string channel_id = channel_named(id, owner, "general")["id"];
  // ServerGroupAccess reads the database directly, so its answers are checked alongside what the
  // HTTP view shows.
  servers::ServerGroupAccess access(state_->database);
  EXPECT_TRUE(access.can_view_channel(member.id, channel_id));
  EXPECT_TRUE(access.is_server_member(member.id, id));
  EXPECT_FALSE(access.is_server_member(account("stranger").id, id));

  // The trusted role carries no flags of its own; its only use is as the target of the channel
  // allow below.
  const std::string role_id = give_role(owner, id, trusted, json::array(), "trusted");
  events_->take();
  // The override set replaces any earlier one for the channel. It denies ViewChannel to everyone
  // and allows it for the trusted role, and the change is announced as one server-scoped
  // ChannelLayoutChanged.
  const auto put = call("PUT", base + "/channels/" + channel_id + "/permissions", &owner,
                        {{"overrides",
                          {{{"targetType", "Everyone"},
                            {"targetRoleId", nullptr},
                            {"targetUserId", nullptr},
                            {"allowPermissions", json::array()},
                            {"denyPermissions", {"ViewChannel"}}},
                           {{"targetType", "Role"},
                            {"targetRoleId", role_id},
                            {"targetUserId", nullptr},
                            {"allowPermissions", {"ViewChannel"}},
                            {"denyPermissions", json::array()}}}}});
  ASSERT_EQ(put.status, 204u) << put.body;
  const auto events = events_->take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ChannelLayoutChanged");
  EXPECT_EQ(events[0].scope, "server");

  EXPECT_TRUE(channel_named(id, member, "general").is_null());
  EXPECT_FALSE(access.can_view_channel(member.id, channel_id));
  // A hidden channel drops out of the member's read states, and setting its read state gets 404,
  // as for a channel that does not exist.
  EXPECT_EQ(get(base + "/read-states", member).body.size(), 0u);
  EXPECT_EQ(call("PUT", "/channels/" + channel_id + "/read-state", &member,
                 {{"lastReadMessageId", nullptr}})
                .status,
            404u);
  // The role's allow comes after the everyone deny; the owner needs no rule.
  EXPECT_FALSE(channel_named(id, trusted, "general").is_null());
  EXPECT_TRUE(access.can_view_channel(trusted.id, channel_id));
  EXPECT_FALSE(channel_named(id, owner, "general").is_null());
  // Only the owner and trusted can read; channel_readers also fails the test if the bulk and
  // per-member answers differ.
  EXPECT_EQ(channel_readers(id, channel_id), (std::set<std::string>{owner.id, trusted.id}));

  const auto rules = get(base + "/channels/" + channel_id + "/permissions", owner).body;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]["targetType"], "Everyone");
  EXPECT_EQ(rules[0]["denyPermissions"], json({"ViewChannel"}));
  EXPECT_EQ(rules[1]["targetRoleId"], role_id);

  // A member rule wins over the role's allow.
  ASSERT_EQ(call("PUT", base + "/channels/" + channel_id + "/permissions", &owner,
                 {{"overrides",
                   {{{"targetType", "Role"},
                     {"targetRoleId", role_id},
                     {"allowPermissions", {"ViewChannel"}}},
                    {{"targetType", "Member"},
                     {"targetUserId", trusted.id},
                     {"denyPermissions", {"ViewChannel"}}}}}})
                .status,
            204u);
  // The PUT above replaced the whole set, and its entries omit fields such as targetUserId that
  // the first PUT sent as null. The member deny now overrides trusted's role allow.
  EXPECT_TRUE(channel_named(id, trusted, "general").is_null());
  // The everyone rule is gone with the new set, so the plain member is back.
  EXPECT_EQ(channel_readers(id, channel_id), (std::set<std::string>{owner.id, member.id}));

  // A category rule reaches the channels inside it.
  const std::string category_id = channel_named(id, owner, "Lounge")["categoryId"];
  ASSERT_EQ(
      call("PUT", base + "/categories/" + category_id + "/permissions", &owner,
           {{"overrides", {{{"targetType", "Everyone"}, {"denyPermissions", {"ViewChannel"}}}}}})
          .status,
      204u);
  EXPECT_TRUE(channel_named(id, member, "Lounge").is_null());
  const std::string lounge_id = channel_named(id, owner, "Lounge")["id"];
  EXPECT_EQ(channel_readers(id, lounge_id), (std::set<std::string>{owner.id}));
  // Voice state lists only channels the member can view, so with Lounge hidden the list is empty.
  EXPECT_EQ(get(base + "/voice-state", member).body.size(), 0u);

  // Malformed rules change nothing.
  struct Bad {
    json overrides;
    const char* code;
  };
  // Each set is refused: an unknown target type, a role id that is not a UUID, a user who is not a
  // member, one flag both allowed and denied, an unknown flag, Administrator in an override, and
  // two Everyone entries. A value that is not a list fails earlier JSON validation with a
  // different code.
  const Bad bad[] = {
      {{{{"targetType", "Nobody"}}}, "servers.override_invalid"},
      {{{{"targetType", "Role"}, {"targetRoleId", "nope"}}}, "servers.override_invalid"},
      {{{{"targetType", "Member"}, {"targetUserId", account("stranger2").id}}},
       "servers.override_invalid"},
      {{{{"targetType", "Everyone"},
         {"allowPermissions", {"SendMessages"}},
         {"denyPermissions", {"SendMessages"}}}},
       "servers.override_invalid"},
      {{{{"targetType", "Everyone"}, {"allowPermissions", {"Fly"}}}}, "servers.override_invalid"},
      {{{{"targetType", "Everyone"}, {"allowPermissions", {"Administrator"}}}},
       "servers.override_invalid"},
      {{{{"targetType", "Everyone"}}, {{"targetType", "Everyone"}}}, "servers.override_invalid"},
      {"not a list", "common.validation_failed"},
  };
  for (const auto& b : bad) {
    const auto reply = call("PUT", base + "/categories/" + category_id + "/permissions", &owner,
                            {{"overrides", b.overrides}});
    EXPECT_EQ(reply.status, 400u) << b.overrides;
    EXPECT_EQ(reply.code(), b.code) << b.overrides;
  }
  // The single Everyone deny set earlier is still the only rule, so none of the refused PUTs
  // changed the stored set.
  EXPECT_EQ(get(base + "/categories/" + category_id + "/permissions", owner).body.size(), 1u);
}

TEST_F(ServersHttpTest, AdministratorPassesEveryCheckButNotTheRankRules) {
  const auto owner = account("owner");
  const auto admin = account("admin");
  const auto senior = account("senior");
  const auto member = account("member");
  const auto id = make_server(owner, {&admin, &senior, &member});
  const std::string base = "/servers/" + id;
  // give_role puts each new role on top, so "seniors", given second, outranks "admins".
  give_role(owner, id, admin, {"Administrator"}, "admins");
  give_role(owner, id, senior, json::array(), "seniors");  // now above admins

  // Administrator yields the full permission list, the same size as the owner's.
  const auto server = get(base, admin).body;
  EXPECT_EQ(server["currentUserPermissions"].size(), 25u);
  ASSERT_EQ(
      call("PUT",
           base + "/channels/" + channel_named(id, owner, "general")["id"].get<std::string>() +
               "/permissions",
           &owner,
           {{"overrides", {{{"targetType", "Everyone"}, {"denyPermissions", {"ViewChannel"}}}}}})
          .status,
      204u);
  // Although everyone is denied ViewChannel on general, the admin still sees it, and its effective
  // permissions still include Administrator.
  const auto hidden = channel_named(id, admin, "general");
  ASSERT_FALSE(hidden.is_null());
  EXPECT_TRUE(holds(hidden["effectivePermissions"], "Administrator"));
  // Administrator passes the right checks for editing the server and creating channels.
  EXPECT_EQ(call("PATCH", base, &admin, {{"name", "Renamed"}}).status, 200u);
  EXPECT_EQ(call("POST", base + "/channels", &admin, {{"name", "news"}, {"type", "text"}}).status,
            201u);

  // Rank: the admin's role sits below the seniors' role and the owner.
  const struct {
    std::string path;
    const char* method;
    json body;
    unsigned status;
    const char* code;
  } cases[] = {
      {base + "/members/" + senior.id, "DELETE", nullptr, 403, "servers.rank_too_low"},
      {base + "/members/" + owner.id, "DELETE", nullptr, 403, "servers.rank_too_low"},
      {base + "/members/" + owner.id + "/mute",
       "PUT",
       {{"isMuted", true}},
       403,
       "servers.rank_too_low"},
      {base + "/members/" + senior.id + "/ban",
       "PUT",
       {{"isActive", true}},
       403,
       "servers.rank_too_low"},
      {base + "/members/" + admin.id, "DELETE", nullptr, 403, "servers.forbidden"},
      {base + "/members/" + member.id + "/mute", "PUT", {{"isMuted", true}}, 204, ""},
      {base + "/members/" + member.id + "/timeout", "PUT", {{"durationMinutes", 60}}, 204, ""},
      {base + "/members/" + member.id, "DELETE", nullptr, 204, ""},
  };
  // The admin cannot act on a member whose role sits above his own, or on the owner
  // (rank_too_low), and cannot kick himself (forbidden). A member holding only the default role is
  // within reach for mute, timeout and kick.
  for (const auto& c : cases) {
    const auto reply = call(c.method, c.path, &admin, c.body);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << reply.body;
    // An empty code marks a success case, where no error code is checked.
    if (*c.code) {
      EXPECT_EQ(reply.code(), c.code) << c.path;
    }
  }
  const auto events = events_->take();
  // Events are matched by name and target rather than by order, since several actions ran. The
  // timeout event is checked against the server id, while the mute and removal events are checked
  // against the member.
  const auto has_event = [&](const char* name, const std::string& target) {
    return std::any_of(events.begin(), events.end(),
                       [&](const SentEvent& e) { return e.name == name && e.target == target; });
  };
  EXPECT_TRUE(has_event("ServerMuteStateChanged", member.id));
  EXPECT_TRUE(has_event("ServerTimeoutStateChanged", id));
  EXPECT_TRUE(has_event("ServerRemoved", member.id));
  EXPECT_TRUE(has_event("ServerMembersChanged", id));
  // The owner may act on anyone.
  EXPECT_EQ(call("DELETE", base + "/members/" + senior.id, &owner).status, 204u);
}

TEST_F(ServersHttpTest, RoleRankRulesAndReordering) {
  const auto owner = account("owner");
  const auto mod = account("mod");
  const auto member = account("member");
  const auto id = make_server(owner, {&mod, &member});
  const std::string base = "/servers/" + id;
  // "low" is given first and "mods" second, so mods ends above low.
  const auto low = give_role(owner, id, member, json::array(), "low");
  const auto mods = give_role(owner, id, mod, {"ManageRoles", "KickMembers"}, "mods");
  // Order now: mods (2), low (1), @everyone (0).
  auto roles = get(base + "/roles", owner).body;
  ASSERT_EQ(roles.size(), 3u);
  EXPECT_EQ(roles[0]["id"], mods);
  EXPECT_EQ(roles[0]["position"], 2);
  // The colour was sent as lowercase and comes back upper-cased.
  EXPECT_EQ(roles[0]["colorHex"], "#3498DB");
  // The listing runs from the highest position down, so @everyone is last.
  const std::string everyone = roles[2]["id"];

  // The moderator manages roles below his own, never his own or above.
  EXPECT_EQ(call("PATCH", base + "/roles/" + low, &mod, {{"name", "lower"}}).status, 200u);
  // The moderator renamed the role below his own, but his own role is refused for both rename and
  // delete.
  EXPECT_EQ(call("PATCH", base + "/roles/" + mods, &mod, {{"name", "x"}}).code(),
            "servers.rank_too_low");
  EXPECT_EQ(call("DELETE", base + "/roles/" + mods, &mod).code(), "servers.rank_too_low");
  // ...and grants only what he holds.
  EXPECT_EQ(
      call("PATCH", base + "/roles/" + low, &mod, {{"permissions", {"Administrator"}}}).code(),
      "servers.forbidden");
  // A moderator may grant only flags he holds: Administrator was refused as forbidden, while
  // KickMembers, which mods has, is allowed.
  EXPECT_EQ(call("PATCH", base + "/roles/" + low, &mod, {{"permissions", {"KickMembers"}}}).status,
            200u);
  // Assigning: a role below him to a member below him; never his own role.
  EXPECT_EQ(
      call("PUT", base + "/members/" + member.id + "/roles", &mod, {{"roleIds", json::array()}})
          .status,
      204u);
  // Clearing the roles of a member below him is allowed. Assigning his own role, assigning the
  // default role, or changing the owner's roles is refused.
  EXPECT_EQ(
      call("PUT", base + "/members/" + member.id + "/roles", &mod, {{"roleIds", {mods}}}).code(),
      "servers.rank_too_low");
  EXPECT_EQ(call("PUT", base + "/members/" + member.id + "/roles", &mod, {{"roleIds", {everyone}}})
                .code(),
            "servers.role_system_default");
  EXPECT_EQ(
      call("PUT", base + "/members/" + owner.id + "/roles", &mod, {{"roleIds", json::array()}})
          .code(),
      "servers.rank_too_low");

  // The default role is never renamed or deleted.
  EXPECT_EQ(call("PATCH", base + "/roles/" + everyone, &owner, {{"name", "all"}}).code(),
            "servers.role_system_default");
  // Even the owner cannot rename or delete the default role.
  EXPECT_EQ(call("DELETE", base + "/roles/" + everyone, &owner).code(),
            "servers.role_system_default");
  // Patching the default role succeeds when the name stays "@everyone", so its permissions can
  // still change.
  EXPECT_EQ(call("PATCH", base + "/roles/" + everyone, &owner,
                 {{"name", "@everyone"}, {"permissions", {"ViewChannel"}}})
                .status,
            200u);

  // Reorder: every id exactly once.
  const json bad_orders[] = {
      {mods, low},
      {mods, low, everyone, low},
      {mods, low, everyone, "00000000-0000-4000-8000-000000000000"},
  };
  // Each order must name every role exactly once: a list missing a role, one with a duplicate, and
  // one with an unknown id are all refused with role_order_invalid.
  for (const auto& order : bad_orders) {
    const auto reply = call("PUT", base + "/roles/order", &owner, {{"roleIds", order}});
    EXPECT_EQ(reply.status, 400u) << order;
    EXPECT_EQ(reply.code(), "servers.role_order_invalid") << order;
  }
  // The moderator cannot lift a role above his own.
  EXPECT_EQ(call("PUT", base + "/roles/order", &mod, {{"roleIds", {low, mods, everyone}}}).code(),
            "servers.rank_too_low");
  // The moderator's attempt was refused because it would lift low above his own role. In the
  // owner's order, the default role is listed first but still ends at position 0; the other roles
  // keep their given order from the top, so low now sits above mods.
  EXPECT_EQ(call("PUT", base + "/roles/order", &owner, {{"roleIds", {everyone, low, mods}}}).status,
            204u);
  roles = get(base + "/roles", owner).body;
  EXPECT_EQ(roles[0]["id"], low);
  EXPECT_EQ(roles[1]["id"], mods);
  EXPECT_EQ(roles[2]["id"], everyone);
  EXPECT_EQ(roles[2]["position"], 0);
  // Now below "low": the moderator can no longer manage it.
  EXPECT_EQ(call("PATCH", base + "/roles/" + low, &mod, {{"name", "x"}}).code(),
            "servers.rank_too_low");
  // The last event recorded is the ServerRolesChanged of the successful reorder.
  const auto events = events_->take();
  EXPECT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "ServerRolesChanged");
}

TEST_F(ServersHttpTest, LayoutMustBeTheWholeTreeOrNothingChanges) {
  const auto owner = account("owner");
  const auto id = make_server(owner, {});
  const std::string base = "/servers/" + id;
  const auto categories = get(base + "/channels/categories", owner).body;
  const auto channels = get(base + "/channels", owner).body;
  const std::string cat_a = categories[0]["id"], cat_b = categories[1]["id"];
  const std::string text = channel_named(id, owner, "general")["id"];
  const std::string voice = channel_named(id, owner, "Lounge")["id"];
  // A well-formed UUID that names nothing in this server.
  const std::string invented = "00000000-0000-4000-8000-000000000001";

  const auto layout = [&](json cats, json chans) {
    return json{{"categories", std::move(cats)}, {"channels", std::move(chans)}};
  };
  const auto cat = [](const std::string& cid, int position) {
    return json{{"id", cid}, {"position", position}};
  };
  const auto chan = [](const std::string& cid, json parent, int position) {
    return json{{"id", cid}, {"categoryId", std::move(parent)}, {"position", position}};
  };
  // Each body breaks one rule of a full layout: every category and channel must appear exactly
  // once; a parent must be a category of this server or null; categories cannot nest; every entry
  // needs a position; and both lists must be present.
  const struct {
    const char* name;
    json body;
  } bad[] = {
      {"omitted channel", layout({cat(cat_a, 0), cat(cat_b, 1)}, {chan(text, cat_a, 0)})},
      {"omitted category",
       layout({cat(cat_a, 0)}, {chan(text, cat_a, 0), chan(voice, nullptr, 1)})},
      {"repeated channel",
       layout({cat(cat_a, 0), cat(cat_b, 1)},
              {chan(text, cat_a, 0), chan(voice, cat_b, 0), chan(text, cat_b, 1)})},
      {"invented channel",
       layout({cat(cat_a, 0), cat(cat_b, 1)},
              {chan(text, cat_a, 0), chan(voice, cat_b, 0), chan(invented, nullptr, 3)})},
      {"invented parent",
       layout({cat(cat_a, 0), cat(cat_b, 1)}, {chan(text, invented, 0), chan(voice, cat_b, 0)})},
      {"category inside a category",
       layout({cat(cat_a, 0), json{{"id", cat_b}, {"categoryId", cat_a}, {"position", 0}}},
              {chan(text, cat_a, 0), chan(voice, cat_b, 0)})},
      {"category listed as a channel",
       layout({cat(cat_a, 0), cat(cat_b, 1)},
              {chan(text, cat_a, 0), chan(voice, cat_b, 0), chan(cat_b, cat_a, 1)})},
      {"channel in a channel",
       layout({cat(cat_a, 0), cat(cat_b, 1)}, {chan(text, cat_a, 0), chan(voice, text, 0)})},
      {"missing position",
       layout({cat(cat_a, 0), json{{"id", cat_b}}}, {chan(text, cat_a, 0), chan(voice, cat_b, 0)})},
      {"missing lists", json{{"categories", json::array()}}},
  };
  for (const auto& b : bad) {
    const auto reply = call("PUT", base + "/channels/layout", &owner, b.body);
    EXPECT_EQ(reply.status, 400u) << b.name;
    EXPECT_EQ(reply.code(), "servers.layout_invalid") << b.name << " " << reply.body;
  }
  // A refused layout changes no position or parent and emits no event.
  EXPECT_EQ(get(base + "/channels", owner).body, channels);
  EXPECT_EQ(get(base + "/channels/categories", owner).body, categories);
  EXPECT_TRUE(events_->take().empty());

  // A valid layout: the voice channel leaves its category for the top level.
  const auto ok =
      call("PUT", base + "/channels/layout", &owner,
           layout({cat(cat_a, 1), cat(cat_b, 2)}, {chan(text, cat_a, 0), chan(voice, nullptr, 0)}));
  // In this valid layout the voice channel moves to the top level with a null parent, and
  // positions are stored as given, so the first category reports 1 rather than 0.
  ASSERT_EQ(ok.status, 204u) << ok.body;
  EXPECT_TRUE(channel_named(id, owner, "Lounge")["categoryId"].is_null());
  EXPECT_EQ(get(base + "/channels/categories", owner).body[0]["position"], 1);
  const auto events = events_->take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ChannelLayoutChanged");
  EXPECT_EQ(events[0].args, json({{"serverId", id}}));
}

TEST_F(ServersHttpTest, ChannelsKeepTheirLimits) {
  const auto owner = account("owner");
  const auto id = make_server(owner, {});
  const std::string base = "/servers/" + id;
  // A 120-character topic is accepted and a 121-character one refused, so 120 is the limit.
  const auto created = call("POST", base + "/channels", &owner,
                            {{"name", "news"}, {"type", "text"}, {"topic", std::string(120, 't')}});
  ASSERT_EQ(created.status, 201u) << created.body;
  const std::string channel = created.body["id"];
  EXPECT_EQ(call("POST", base + "/channels", &owner,
                 {{"name", "x"}, {"type", "text"}, {"topic", std::string(121, 't')}})
                .status,
            400u);
  // An unknown channel type and an empty name are each refused with 400.
  EXPECT_EQ(call("POST", base + "/channels", &owner, {{"name", "x"}, {"type", "stage"}}).status,
            400u);
  EXPECT_EQ(call("POST", base + "/channels", &owner, {{"name", ""}, {"type", "text"}}).status,
            400u);
  // A null topic clears the topic, and the slowmode value of 300 is kept.
  const auto updated = call("PATCH", base + "/channels/" + channel, &owner,
                            {{"name", "news"}, {"topic", nullptr}, {"slowmodeSeconds", 300}});
  ASSERT_EQ(updated.status, 200u);
  EXPECT_EQ(updated.body["slowmodeSeconds"], 300);
  EXPECT_TRUE(updated.body["topic"].is_null());
  // A slowmode of 21601 seconds is refused. A voice channel refuses any slowmode, shown here with
  // 5.
  EXPECT_EQ(call("PATCH", base + "/channels/" + channel, &owner,
                 {{"name", "news"}, {"slowmodeSeconds", 21601}})
                .code(),
            "messages.slowmode_invalid");
  const std::string voice = channel_named(id, owner, "Lounge")["id"];
  EXPECT_EQ(call("PATCH", base + "/channels/" + voice, &owner,
                 {{"name", "Lounge"}, {"slowmodeSeconds", 5}})
                .code(),
            "messages.slowmode_invalid");
  // A well-formed id of no channel gets channel_not_found rather than an id error.
  EXPECT_EQ(call("PATCH", base + "/channels/" + "00000000-0000-4000-8000-000000000009", &owner,
                 {{"name", "x"}})
                .code(),
            "servers.channel_not_found");
}

TEST_F(ServersHttpTest, VanityCodes) {
  const auto owner = account("owner");
  const auto other_owner = account("other");
  const auto joiner = account("joiner");
  const auto id = make_server(owner, {});
  const auto other = make_server(other_owner, {});
  // Codes are checked for length (2 and 33 characters fail), character set (a space, a non-ASCII
  // letter, a slash), reserved words and JSON type; a number fails as a format error. These codes
  // use the "server." prefix, not "servers.".
  const struct {
    json code;
    unsigned status;
    const char* error;
  } cases[] = {
      {"ab", 400, "server.vanity_invalid_length"},
      {std::string(33, 'a'), 400, "server.vanity_invalid_length"},
      {"has space", 400, "server.vanity_invalid_format"},
      {"caf\xc3\xa9", 400, "server.vanity_invalid_format"},
      {"slash/es", 400, "server.vanity_invalid_format"},
      {"admin", 400, "server.vanity_reserved"},
      {42, 400, "server.vanity_invalid_format"},
  };
  for (const auto& c : cases) {
    const auto reply = call("PUT", "/servers/" + id + "/vanity", &owner, {{"code", c.code}});
    EXPECT_EQ(reply.status, c.status) << c.code;
    EXPECT_EQ(reply.code(), c.error) << c.code;
  }
  // Surrounding spaces are trimmed and the code is stored lower-cased. Uniqueness ignores case, so
  // MY_GUILD-1 on another server is refused with 409.
  const auto set = call("PUT", "/servers/" + id + "/vanity", &owner, {{"code", " My_Guild-1 "}});
  ASSERT_EQ(set.status, 200u) << set.body;
  EXPECT_EQ(set.body["vanityCode"], "my_guild-1");
  EXPECT_EQ(events_->take().at(0).name, "ServerUpdated");
  const auto taken =
      call("PUT", "/servers/" + other + "/vanity", &other_owner, {{"code", "MY_GUILD-1"}});
  EXPECT_EQ(taken.status, 409u);
  EXPECT_EQ(taken.code(), "server.vanity_taken");

  // The vanity code works as an invite.
  const auto preview = get("/invites/My_Guild-1", joiner);
  // The invite lookup by vanity code ignores case as well, and joining through it works like any
  // invite.
  ASSERT_EQ(preview.status, 200u) << preview.body;
  EXPECT_EQ(preview.body["serverId"], id);
  EXPECT_EQ(call("POST", "/invites/my_guild-1/join", &joiner).status, 200u);

  // A null code clears the vanity, and it stops resolving as an invite.
  const auto cleared = call("PUT", "/servers/" + id + "/vanity", &owner, {{"code", nullptr}});
  EXPECT_TRUE(cleared.body["vanityCode"].is_null());
  EXPECT_EQ(get("/invites/my_guild-1", joiner).code(), "invites.not_found");
}

TEST_F(ServersHttpTest, InvitesJoinOnceAndExpire) {
  const auto owner = account("owner");
  const auto joiner = account("joiner");
  const auto banned = account("banned");
  const auto id = make_server(owner, {});
  // A 24-hour invite has a string expiry and starts at zero uses. The creator's display name is
  // the "User <name>" that account() set.
  const auto invite = call("POST", "/servers/" + id + "/invites", &owner,
                           {{"expiresInHours", 24}, {"isUnlimited", false}});
  ASSERT_EQ(invite.status, 201u);
  EXPECT_TRUE(invite.body["expiresAt"].is_string());
  EXPECT_EQ(invite.body["useCount"], 0);
  EXPECT_EQ(invite.body["creatorDisplayName"], "User owner");
  const std::string code = invite.body["code"];

  const auto preview = get("/invites/" + code, joiner);
  ASSERT_EQ(preview.status, 200u);
  EXPECT_EQ(preview.body["serverName"], "Guild");
  EXPECT_EQ(preview.body["memberCount"], 1);

  // The join reply is the server as the joiner sees it, with the new member count, and it emits
  // exactly one ServerMembersChanged.
  const auto joined = call("POST", "/invites/" + code + "/join", &joiner);
  ASSERT_EQ(joined.status, 200u);
  EXPECT_EQ(joined.body["id"], id);
  EXPECT_EQ(joined.body["memberCount"], 2);
  EXPECT_FALSE(holds(joined.body["currentUserPermissions"], "Administrator"));
  const auto events = events_->take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ServerMembersChanged");

  // A second join is refused with 409, and it does not count as a use, as the listing below shows.
  const auto again = call("POST", "/invites/" + code + "/join", &joiner);
  EXPECT_EQ(again.status, 409u);
  EXPECT_EQ(again.code(), "invites.already_member");
  // Invites made in the same millisecond have no fixed order: find it by code.
  for (const auto& listed : get("/servers/" + id + "/invites", owner).body) {
    // Only the invite that was joined through has one use; make_server's invite was never used
    // because it was created with no members.
    EXPECT_EQ(listed["useCount"], listed["code"] == code ? 1 : 0);
  }

  // Only members are banned.
  EXPECT_EQ(call("PUT", "/servers/" + id + "/members/" + banned.id + "/ban", &owner,
                 {{"reason", "spam"}, {"isActive", true}})
                .code(),
            "moderation.member_not_found");
  // The invite has no use limit, so this user can join even after another joiner used it.
  EXPECT_EQ(call("POST", "/invites/" + code + "/join", &banned).status, 200u);
  EXPECT_EQ(call("PUT", "/servers/" + id + "/members/" + banned.id + "/ban", &owner,
                 {{"reason", "spam"}, {"isActive", true}})
                .status,
            204u);
  // An active ban blocks joining through any invite. Lifting it with DELETE lets the same user
  // join again through the same code.
  EXPECT_EQ(call("POST", "/invites/" + code + "/join", &banned).code(), "invites.server_banned");
  EXPECT_EQ(get("/servers/" + id + "/bans", owner).body[0]["reason"], "spam");
  EXPECT_EQ(call("DELETE", "/servers/" + id + "/members/" + banned.id + "/ban", &owner).status,
            204u);
  EXPECT_EQ(call("POST", "/invites/" + code + "/join", &banned).status, 200u);

  EXPECT_EQ(get("/invites/nosuchcode", joiner).code(), "invites.not_found");
  // Expiry is forced by setting every invite's expiry to a fixed time in the past; joining then
  // answers 410 with invites.expired.
  state_->database.exec("UPDATE server_invites SET expires_at = '2001-01-01T00:00:00.000Z'");
  const auto late = account("late");
  const auto expired = call("POST", "/invites/" + code + "/join", &late);
  EXPECT_EQ(expired.status, 410u);
  EXPECT_EQ(expired.code(), "invites.expired");

  // An unlimited invite has a null expiry; asking for hours together with isUnlimited true is
  // refused as contradictory.
  const auto unlimited = call("POST", "/servers/" + id + "/invites", &owner,
                              {{"expiresInHours", nullptr}, {"isUnlimited", true}});
  ASSERT_EQ(unlimited.status, 201u);
  EXPECT_TRUE(unlimited.body["expiresAt"].is_null());
  EXPECT_EQ(call("POST", "/servers/" + id + "/invites", &owner,
                 {{"expiresInHours", 24}, {"isUnlimited", true}})
                .code(),
            "invites.expiry_invalid");
  // maxUses must be at least 1. With 1, the first joiner succeeds and the second is refused with
  // max_uses_exceeded.
  EXPECT_EQ(call("POST", "/servers/" + id + "/invites", &owner, {{"maxUses", 0}}).code(),
            "invites.max_uses_invalid");
  const auto once = call("POST", "/servers/" + id + "/invites", &owner, {{"maxUses", 1}});
  const std::string once_code = once.body["code"];
  const auto first = account("first");
  const auto second = account("second");
  EXPECT_EQ(call("POST", "/invites/" + once_code + "/join", &first).status, 200u);
  EXPECT_EQ(call("POST", "/invites/" + once_code + "/join", &second).code(),
            "invites.max_uses_exceeded");
}

TEST_F(ServersHttpTest, MemberDirectoryPagesWithAnOpaqueCursor) {
  const auto owner = account("owner");
  std::vector<Account> members;
  for (int i = 0; i < 4; ++i) members.push_back(account("m" + std::to_string(i)));
  std::vector<const Account*> pointers;
  for (const auto& m : members) pointers.push_back(&m);
  // The server is built directly here so that four members can join in a loop; the invite is made
  // with an empty body, so its defaults must allow several uses.
  const auto created = call("POST", "/servers", &owner, {{"name", "Big"}});
  const std::string id = created.body["id"];
  const std::string code =
      call("POST", "/servers/" + id + "/invites", &owner, json::object()).body["code"];
  for (const auto* m : pointers) call("POST", "/invites/" + code + "/join", m);

  std::vector<std::string> seen;
  std::string cursor;
  int pages = 0;
  // With limit 2 and 5 members (the owner plus four), the pages hold 2, 2 and 1, and nextCursor is
  // null after the third. The pages guard stops a cursor that never ends.
  do {
    const auto page = get("/servers/" + id + "/members/directory?limit=2" +
                              (cursor.empty() ? "" : "&cursor=" + cursor),
                          owner);
    ASSERT_EQ(page.status, 200u) << page.body;
    EXPECT_LE(page.body["members"].size(), 2u);
    for (const auto& m : page.body["members"]) seen.push_back(m["userId"]);
    cursor = page.body["nextCursor"].is_null() ? "" : page.body["nextCursor"].get<std::string>();
    ++pages;
  } while (!cursor.empty() && pages < 10);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(seen.size(), 5u);
  // The set having 5 entries shows that no member appeared on two pages.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 5u);

  // Without a limit, the whole list comes on one page with a null cursor, and each entry carries
  // presence and bot fields.
  const auto whole = get("/servers/" + id + "/members/directory", owner).body;
  EXPECT_EQ(whole["members"].size(), 5u);
  EXPECT_TRUE(whole["nextCursor"].is_null());
  EXPECT_EQ(whole["members"][0]["status"], "offline");
  EXPECT_EQ(whole["members"][0]["isBot"], false);

  // Each malformed cursor is refused with member_list_cursor_invalid, and a non-numeric limit is
  // refused with 400.
  for (const std::string& bad : std::vector<std::string>{"garbage!!", "bTF8eHx5", "AAAA"}) {
    const auto reply = get("/servers/" + id + "/members/directory?cursor=" + bad, owner);
    EXPECT_EQ(reply.status, 400u) << bad;
    EXPECT_EQ(reply.code(), "moderation.member_list_cursor_invalid") << bad;
  }
  EXPECT_EQ(get("/servers/" + id + "/members/directory?limit=abc", owner).status, 400u);

  // No empty or negative pages; a page larger than the largest is cut to it.
  for (const std::string limit : {"0", "-1", "-9223372036854775808"}) {
    // Zero, negative and very large negative limits are refused with the limit field named in
    // metadata. A huge positive limit is cut down instead of refused, so 100000 returns all 5
    // members.
    const auto reply = get("/servers/" + id + "/members/directory?limit=" + limit, owner);
    EXPECT_EQ(reply.status, 400u) << limit;
    EXPECT_EQ(reply.code(), "common.validation_failed") << limit;
    EXPECT_EQ(reply.body["metadata"]["field"], "limit") << limit;
  }
  const auto one = get("/servers/" + id + "/members/directory?limit=1", owner);
  ASSERT_EQ(one.status, 200u);
  EXPECT_EQ(one.body["members"].size(), 1u);
  EXPECT_EQ(get("/servers/" + id + "/members/directory?limit=100000", owner).body["members"].size(),
            5u);
}

}  // namespace
}  // namespace murvane::service

namespace murvane::service {
namespace {

// Moderation through the service: who may act on whom, what each action does
// to the member, and that the log records exactly the actions that happened.
TEST_F(ServersHttpTest, ModerationFollowsRightsAndRanksAndLogsWhatHappened) {
  const auto owner = account("owner");
  const auto mod = account("mod");
  const auto peer = account("peer");
  const auto member = account("member");
  const auto outsider = account("outsider");
  const auto id = make_server(owner, {&mod, &peer, &member});
  const std::string base = "/servers/" + id;
  // mods gets four moderation rights. The peer receives the same role below, so mod and peer sit
  // at equal rank.
  const json rights = {"TimeoutMembers", "KickMembers", "BanMembers", "MuteMembers"};
  const auto mods = give_role(owner, id, mod, rights, "mods");
  // The peer holds the same role: same rank, so neither may act on the other.
  ASSERT_EQ(
      call("PUT", base + "/members/" + peer.id + "/roles", &owner, {{"roleIds", {mods}}}).status,
      204u);
  const std::string channel = channel_named(id, owner, "general")["id"];
  // Times relative to now: one hour ahead is a valid timeout end, while one minute ago and 40 days
  // ahead are both refused.
  const auto soon = rest::iso_time(std::chrono::system_clock::now() + std::chrono::hours(1));
  const auto past = rest::iso_time(std::chrono::system_clock::now() - std::chrono::minutes(1));
  const auto far = rest::iso_time(std::chrono::system_clock::now() + std::chrono::days(40));

  struct Refusal {
    const char* name;
    const Account* who;
    const char* method;
    std::string path;
    json body;
    unsigned status;
    const char* code;
  };
  const auto member_path = [&](const Account& a, const std::string& tail) {
    return base + "/members/" + a.id + tail;
  };
  // The refusals cover rank (the owner and an equal), acting on oneself, a missing right, timeout
  // bounds, a target who is not a member or has no ban, and a 513-character reason. Each must fail
  // with its own status and code.
  const Refusal refusals[] = {
      {"timeout of the owner",
       &mod,
       "PUT",
       member_path(owner, "/timeout"),
       {{"durationMinutes", 60}},
       403,
       "servers.rank_too_low"},
      {"timeout of an equal",
       &mod,
       "PUT",
       member_path(peer, "/timeout"),
       {{"durationMinutes", 60}},
       403,
       "servers.rank_too_low"},
      {"timeout of oneself",
       &mod,
       "PUT",
       member_path(mod, "/timeout"),
       {{"durationMinutes", 60}},
       403,
       "servers.forbidden"},
      {"timeout without the right",
       &member,
       "PUT",
       member_path(peer, "/timeout"),
       {{"durationMinutes", 60}},
       403,
       "servers.forbidden"},
      {"timeout in the past",
       &mod,
       "PUT",
       member_path(member, "/timeout"),
       {{"durationMinutes", nullptr}, {"untilUtc", past}},
       400,
       "moderation.timeout_duration_invalid"},
      {"timeout 40 days ahead",
       &mod,
       "PUT",
       member_path(member, "/timeout"),
       {{"untilUtc", far}},
       400,
       "moderation.timeout_duration_invalid"},
      {"timeout of zero minutes",
       &mod,
       "PUT",
       member_path(member, "/timeout"),
       {{"durationMinutes", 0}},
       400,
       "moderation.timeout_duration_invalid"},
      {"ban of a non-member",
       &mod,
       "PUT",
       member_path(outsider, "/ban"),
       {{"isActive", true}},
       404,
       "moderation.member_not_found"},
      {"ban of the owner",
       &mod,
       "PUT",
       member_path(owner, "/ban"),
       {{"isActive", true}},
       403,
       "servers.rank_too_low"},
      {"owner bans himself",
       &owner,
       "PUT",
       member_path(owner, "/ban"),
       {{"isActive", true}},
       403,
       "servers.forbidden"},
      {"kick of an equal", &mod, "DELETE", member_path(peer, ""), nullptr, 403,
       "servers.rank_too_low"},
      {"mute of the owner",
       &mod,
       "PUT",
       member_path(owner, "/mute"),
       {{"isMuted", true}},
       403,
       "servers.rank_too_low"},
      {"lift of no ban", &mod, "DELETE", member_path(member, "/ban"), nullptr, 404,
       "moderation.member_not_found"},
      {"reason too long",
       &mod,
       "PUT",
       member_path(member, "/timeout"),
       {{"durationMinutes", 5}, {"reason", std::string(513, 'r')}},
       400,
       "common.validation_failed"},
  };
  for (const auto& r : refusals) {
    const auto reply = call(r.method, r.path, r.who, r.body);
    EXPECT_EQ(reply.status, r.status) << r.name << " " << reply.body;
    EXPECT_EQ(reply.code(), r.code) << r.name;
  }
  // Nothing was refused into the log, and nobody is timed out or banned.
  EXPECT_TRUE(get(base + "/moderation/logs", owner).body.empty());
  // The refused actions left no log entry, no ban and no timeout behind.
  EXPECT_TRUE(get(base + "/bans", owner).body.empty());
  for (const auto& m : get(base + "/members", owner).body) {
    EXPECT_TRUE(m["timedOutUntil"].is_null()) << m;
  }

  // A timed-out member may neither send nor react until the time-out ends.
  const auto sent = call("POST", "/channels/" + channel + "/messages", &owner, {{"content", "hi"}});
  // The owner posts first, so there is a message to react to.
  ASSERT_EQ(sent.status, 201u) << sent.body;
  const std::string message = sent.body["id"];
  // With untilUtc given and durationMinutes null, the end time is set directly; the resulting
  // event carries the timed-out user's id.
  ASSERT_EQ(call("PUT", member_path(member, "/timeout"), &mod,
                 {{"durationMinutes", nullptr}, {"untilUtc", soon}, {"reason", "spam"}})
                .status,
            204u);
  auto events = events_->take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "ServerTimeoutStateChanged");
  EXPECT_EQ(events.back().args["userId"], member.id);
  const auto refused_send =
      call("POST", "/channels/" + channel + "/messages", &member, {{"content", "let me"}});
  EXPECT_EQ(refused_send.status, 403u);
  // Sending is refused with send_blocked, and metadata gives timed_out as the reason.
  EXPECT_EQ(refused_send.code(), "messages.send_blocked");
  EXPECT_EQ(refused_send.body["metadata"]["reason"], "timed_out");
  const auto reaction_path = "/channels/" + channel + "/messages/" + message + "/reactions/me";
  const auto refused_reaction = call("PUT", reaction_path, &member, {{"unicodeEmoji", "👍"}});
  EXPECT_EQ(refused_reaction.status, 403u);
  EXPECT_EQ(refused_reaction.code(), "messages.send_blocked");
  // Reacting is blocked with the same code while the peer can still react, so the block applies
  // per member, not per channel.
  EXPECT_EQ(call("PUT", reaction_path, &peer, {{"unicodeEmoji", "👍"}}).status, 200u);

  // Clearing the timeout lets the member react and send again at once.
  ASSERT_EQ(call("DELETE", member_path(member, "/timeout"), &mod).status, 204u);
  EXPECT_EQ(call("PUT", reaction_path, &member, {{"unicodeEmoji", "👍"}}).status, 200u);
  EXPECT_EQ(
      call("POST", "/channels/" + channel + "/messages", &member, {{"content", "back"}}).status,
      201u);

  // Server mute goes to the muted member only.
  events_->take();
  // Earlier events were dropped, so front() is the mute event, sent to the muted member's user
  // scope.
  ASSERT_EQ(call("PUT", member_path(member, "/mute"), &mod, {{"isMuted", true}}).status, 204u);
  events = events_->take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().name, "ServerMuteStateChanged");
  EXPECT_EQ(events.front().scope, "user");
  EXPECT_EQ(events.front().target, member.id);

  // A ban keeps the member out until it is lifted; a kick does not.
  const auto rejoin = [&](const Account& who) {
    // Each rejoin uses a fresh invite whose body omits isUnlimited, leaving it to the defaults.
    const auto invite = call("POST", base + "/invites", &owner, {{"expiresInHours", 24}});
    return call("POST", "/invites/" + invite.body["code"].get<std::string>() + "/join", &who);
  };
  ASSERT_EQ(
      call("PUT", member_path(member, "/ban"), &mod, {{"reason", "again"}, {"isActive", true}})
          .status,
      204u);
  events = events_->take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().name, "ServerBanStateChanged");
  EXPECT_EQ(events.front().target, member.id);
  // The ban sends ServerBanStateChanged to the banned member first and blocks the rejoin.
  EXPECT_EQ(rejoin(member).code(), "invites.server_banned");
  auto bans = get(base + "/bans", mod).body;
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0]["isActive"], true);
  EXPECT_EQ(bans[0]["reason"], "again");
  EXPECT_EQ(bans[0]["actorDisplayName"], "User mod");
  // Lifting the ban keeps the ban row, now inactive with a liftedAt time, instead of deleting it.
  ASSERT_EQ(call("DELETE", member_path(member, "/ban"), &mod).status, 204u);
  bans = get(base + "/bans", mod).body;
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0]["isActive"], false);
  EXPECT_FALSE(bans[0]["liftedAt"].is_null());
  ASSERT_EQ(rejoin(member).status, 200u);
  // A kick removes the member but records no ban, so rejoining works straight away.
  ASSERT_EQ(call("DELETE", member_path(member, ""), &mod).status, 204u);
  ASSERT_EQ(rejoin(member).status, 200u);

  // The log, newest first, holds exactly what happened.
  const auto log = get(base + "/moderation/logs", owner).body;
  // Each successful action added one entry, newest first; the unban shows as ban_lifted and the
  // timeout clear as timeout_cleared, while the refusals added none.
  std::vector<std::string> kinds;
  for (const auto& entry : log) kinds.push_back(entry["actionType"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"kick", "ban_lifted", "ban", "mute", "timeout_cleared",
                                             "timeout"}));
  // The last entry is the oldest, the timeout, with both display names and the reason given.
  const auto& timeout = log.back();
  EXPECT_EQ(timeout["actorDisplayName"], "User mod");
  EXPECT_EQ(timeout["targetDisplayName"], "User member");
  EXPECT_EQ(timeout["reason"], "spam");
  EXPECT_FALSE(timeout["createdAt"].get<std::string>().empty());
  // Members without any moderation right do not read it.
  EXPECT_EQ(get(base + "/moderation/logs", member).code(), "servers.forbidden");
}

TEST_F(ServersHttpTest, ReactionRolesFollowRealReactionsWithinTheBindersReach) {
  const auto owner = account("owner");
  const auto mod = account("mod");
  const auto member = account("member");
  const auto plain = account("plain");
  const auto id = make_server(owner, {&mod, &member, &plain});
  const std::string base = "/servers/" + id;
  // Role order, most senior first: high, mods, fans.
  const auto fans = call("POST", base + "/roles", &owner, json::object()).body["id"];
  // fans is created but never moved; mods and then high are each put on top, giving the order
  // high, mods, fans. fans stays a JSON value, so it is compared through get<std::string>() below.
  const auto mods = give_role(owner, id, mod, {"ManageRoles"}, "mods");
  const auto high = give_role(owner, id, owner, json::array(), "high");
  const std::string channel = channel_named(id, owner, "general")["id"];
  const auto posted =
      call("POST", "/channels/" + channel + "/messages", &owner, {{"content", "pick a role"}});
  ASSERT_EQ(posted.status, 201u) << posted.body;
  const std::string message = posted.body["id"];

  // A message of another server of the same owner.
  const auto other = make_server(owner, {&mod});
  // A second server of the same owner, which mod also joins, supplies a channel and a message that
  // exist but belong elsewhere.
  const std::string other_channel = channel_named(other, owner, "general")["id"];
  const std::string other_message =
      call("POST", "/channels/" + other_channel + "/messages", &owner, {{"content", "elsewhere"}})
          .body["id"];

  // Emoji keys carry a "unicode:" or "custom:" prefix; a bare emoji, an unknown custom id and a
  // number are refused.
  const auto binding = [&](const std::string& ch, const std::string& msg, const json& role,
                           const json& emoji = "unicode:🎉") {
    return json{{"channelId", ch}, {"messageId", msg}, {"emojiKey", emoji}, {"roleId", role}};
  };
  struct Refusal {
    const char* name;
    const Account* who;
    json body;
    unsigned status;
    const char* code;
  };
  // The other server's channel fails on the channel check, and its message under this server's
  // channel fails on the message check. As in the rule tests, a role at or above the binder's rank
  // is rank_too_low.
  const Refusal refusals[] = {
      {"channel of another server", &mod, binding(other_channel, other_message, fans), 400,
       "reaction_roles.channel_invalid"},
      {"message of another server", &mod, binding(channel, other_message, fans), 400,
       "reaction_roles.message_invalid"},
      {"unknown message", &mod, binding(channel, rest::new_uuid(), fans), 400,
       "reaction_roles.message_invalid"},
      {"unknown role", &mod, binding(channel, message, rest::new_uuid()), 400,
       "reaction_roles.role_invalid"},
      {"role at the binder's rank", &mod, binding(channel, message, mods), 403,
       "servers.rank_too_low"},
      {"role above the binder", &mod, binding(channel, message, high), 403, "servers.rank_too_low"},
      {"bare emoji", &mod, binding(channel, message, fans, "🎉"), 400,
       "reaction_roles.emoji_key_invalid"},
      {"unknown custom emoji", &mod, binding(channel, message, fans, "custom:" + rest::new_uuid()),
       400, "reaction_roles.emoji_key_invalid"},
      {"emoji of the wrong type", &mod, binding(channel, message, fans, 7), 400,
       "common.validation_failed"},
      {"malformed id", &mod, binding("general", message, fans), 400, "common.invalid_id"},
      {"member without ManageRoles", &plain, binding(channel, message, fans), 403,
       "servers.forbidden"},
  };
  for (const auto& r : refusals) {
    const auto reply = call("POST", base + "/reaction-roles", r.who, r.body);
    EXPECT_EQ(reply.status, r.status) << r.name << " " << reply.body;
    EXPECT_EQ(reply.code(), r.code) << r.name;
  }
  // ManageRoles also gates reading the list of bindings.
  EXPECT_EQ(call("GET", base + "/reaction-roles", &plain).code(), "servers.forbidden");
  EXPECT_TRUE(get(base + "/reaction-roles", mod).body.empty());

  const auto made = call("POST", base + "/reaction-roles", &mod, binding(channel, message, fans));
  ASSERT_EQ(made.status, 201u) << made.body;
  EXPECT_EQ(made.body["emojiKey"], "unicode:🎉");
  EXPECT_EQ(made.body["messageId"], message);
  // The same channel, message, emoji and role a second time is refused as binding_exists.
  EXPECT_EQ(call("POST", base + "/reaction-roles", &mod, binding(channel, message, fans)).code(),
            "reaction_roles.binding_exists");
  ASSERT_EQ(get(base + "/reaction-roles", mod).body, json::array({made.body}));

  // A member who is not found yields a null value.
  const auto roles_of = [&](const Account& who) {
    for (const auto& m : get(base + "/members", owner).body) {
      if (m["userId"] == who.id) return m["roleIds"];
    }
    return json(nullptr);
  };
  const auto react = [&](const char* method, const Account& who, const char* emoji) {
    return call(method, "/channels/" + channel + "/messages/" + message + "/reactions/me", &who,
                {{"unicodeEmoji", emoji}});
  };
  // Counts this server's member-change events since the last take() and drains the record as it
  // goes.
  const auto members_changed = [&] {
    int count = 0;
    for (const auto& e : events_->take()) {
      if (e.name == "ServerMembersChanged" && e.scope == "server" && e.target == id) ++count;
    }
    return count;
  };
  // Drops the setup and binding events, so the first count starts at zero.
  events_->take();

  // Another emoji grants nothing; the bound one grants the role, once.
  ASSERT_EQ(react("PUT", member, "👍").status, 200u);
  // A reaction with another emoji changes no roles and emits no member change; the bound emoji
  // grants the role and emits exactly one change.
  EXPECT_FALSE(holds(roles_of(member), fans.get<std::string>()));
  EXPECT_EQ(members_changed(), 0);
  ASSERT_EQ(react("PUT", member, "🎉").status, 200u);
  EXPECT_TRUE(holds(roles_of(member), fans.get<std::string>()));
  EXPECT_EQ(members_changed(), 1);
  EXPECT_FALSE(holds(roles_of(plain), fans.get<std::string>()));

  // Taking the reaction back takes the role away.
  ASSERT_EQ(react("DELETE", member, "🎉").status, 200u);
  // Removing the reaction removes the role, with one more member-change event.
  EXPECT_FALSE(holds(roles_of(member), fans.get<std::string>()));
  EXPECT_EQ(members_changed(), 1);

  // A binding whose binder no longer reaches the role grants nothing: fans
  // moves above mods.
  json order = {high, fans, mods};
  for (const auto& role : get(base + "/roles", owner).body) {
    if (role["id"] != high && role["id"] != fans && role["id"] != mods) order.push_back(role["id"]);
  }
  ASSERT_EQ(call("PUT", base + "/roles/order", &owner, {{"roleIds", order}}).status, 204u);
  // The binding still exists but grants nothing, because the reaction is checked against the
  // binder's current rank.
  ASSERT_EQ(react("PUT", plain, "🎉").status, 200u);
  EXPECT_FALSE(holds(roles_of(plain), fans.get<std::string>()));
  // ... and the binder can no longer remove it; the owner can.
  const std::string binding_path = base + "/reaction-roles/" + made.body["id"].get<std::string>();
  // Deleting a binding also needs reach over its role: the moderator is refused, the owner
  // succeeds, and a second delete finds nothing.
  EXPECT_EQ(call("DELETE", binding_path, &mod).code(), "servers.rank_too_low");
  ASSERT_EQ(call("DELETE", binding_path, &owner).status, 204u);
  EXPECT_EQ(call("DELETE", binding_path, &owner).code(), "reaction_roles.not_found");
  EXPECT_TRUE(get(base + "/reaction-roles", owner).body.empty());
}

}  // namespace
}  // namespace murvane::service
