/*
 * Tests the permission rules with hand-built MemberFacts and override rules: member_with gives a
 * member whose default role id is "everyone" and whose server rights are the role_union passed in,
 * and rule builds one allow and deny entry. server_permissions follows from the owner flag,
 * Administrator and the role union; channel_permissions then applies category rules and channel
 * rules in that order.
 */
#include <gtest/gtest.h>

#include "servers/permissions.hpp"

namespace murvane::service::servers {
namespace {

MemberFacts member_with(std::vector<std::string> roles, PermissionSet role_union) {
  MemberFacts facts;
  facts.user_id = "user";
  facts.default_role_id = "everyone";
  facts.role_ids = std::move(roles);
  // role_union is given directly; role_ids only decide which role rules apply.
  facts.role_union = role_union;
  return facts;
}

OverrideRule rule(TargetType type, std::string id, PermissionSet allow, PermissionSet deny) {
  return OverrideRule{type, std::move(id), allow, deny};
}

constexpr PermissionSet kView = bit(Flag::ViewChannel);
constexpr PermissionSet kSend = bit(Flag::SendMessages);

TEST(ServerPermissions, FlagListsRoundTripInCanonicalOrder) {
  // Names may come in any order and are returned in one fixed order; unknown names, non-string
  // entries and a non-array all give no set.
  const auto set = from_json_list(nlohmann::json{"Stream", "Administrator", "ViewChannel"});
  ASSERT_TRUE(set);
  EXPECT_EQ(to_json_list(*set), (nlohmann::json{"Administrator", "ViewChannel", "Stream"}));
  EXPECT_FALSE(from_json_list(nlohmann::json{"ViewChannel", "Fly"}));
  EXPECT_FALSE(from_json_list(nlohmann::json{1}));
  EXPECT_FALSE(from_json_list(nlohmann::json("ViewChannel")));
  // Every flag in kAllPermissions has a name, 25 in all.
  EXPECT_EQ(to_json_list(kAllPermissions).size(), 25u);
}

TEST(ServerPermissions, OwnerAndAdministratorHoldEverythingWhateverTheRules) {
  auto owner = member_with({}, 0);
  owner.is_owner = true;
  // One everyone rule that denies every flag, used for both the category and the channel.
  const std::vector deny_all{rule(TargetType::Everyone, "", 0, kAllPermissions)};
  EXPECT_EQ(server_permissions(owner), kAllPermissions);
  EXPECT_EQ(channel_permissions(owner, deny_all, deny_all), kAllPermissions);

  const auto admin = member_with({"admin"}, bit(Flag::Administrator));
  EXPECT_EQ(server_permissions(admin), kAllPermissions);
  EXPECT_EQ(channel_permissions(admin, deny_all, deny_all), kAllPermissions);
}

TEST(ServerPermissions, ServerRightsAreTheUnionOfRoles) {
  const auto member = member_with({"a"}, kView | bit(Flag::KickMembers));
  EXPECT_EQ(server_permissions(member), kView | bit(Flag::KickMembers));
}

TEST(ServerPermissions, SurfaceRulesApplyEveryoneThenRolesThenMember) {
  // The member holds mods and helpers, so rules for any other role do not match.
  const auto member = member_with({"mods", "helpers"}, kView | kSend);
  struct Case {
    const char* name;
    std::vector<OverrideRule> category;
    std::vector<OverrideRule> channel;
    PermissionSet expected;
  };
  // A role allow wins over another role's deny, member rules come after role rules, and the
  // channel's whole pass comes after the category's.
  const Case cases[] = {
      {"no rules", {}, {}, kView | kSend},
      {"everyone deny", {}, {rule(TargetType::Everyone, "", 0, kView)}, kSend},
      {"default role rule counts as everyone",
       {},
       {rule(TargetType::Role, "everyone", 0, kView)},
       kSend},
      {"role allow beats everyone deny",
       {},
       {rule(TargetType::Everyone, "", 0, kView), rule(TargetType::Role, "mods", kView, 0)},
       kView | kSend},
      {"role allow beats another role's deny",
       {},
       {rule(TargetType::Role, "helpers", 0, kView), rule(TargetType::Role, "mods", kView, 0)},
       kView | kSend},
      {"rule of a role not held is ignored",
       {},
       {rule(TargetType::Role, "others", 0, kView)},
       kView | kSend},
      {"member deny beats role allow",
       {},
       {rule(TargetType::Role, "mods", kView, 0), rule(TargetType::Member, "user", 0, kView)},
       kSend},
      {"member allow beats everything",
       {},
       {rule(TargetType::Everyone, "", 0, kView), rule(TargetType::Member, "user", kView, 0)},
       kView | kSend},
      {"category applies first, channel after",
       {rule(TargetType::Everyone, "", 0, kView)},
       {rule(TargetType::Role, "mods", kView, 0)},
       kView | kSend},
      {"channel everyone deny overrides category member allow",
       {rule(TargetType::Member, "user", kView, 0)},
       {rule(TargetType::Everyone, "", 0, kView)},
       kSend},
      {"surface rules never grant Administrator",
       {},
       {rule(TargetType::Member, "user", bit(Flag::Administrator), 0)},
       kView | kSend},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(channel_permissions(member, c.category, c.channel), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace murvane::service::servers
