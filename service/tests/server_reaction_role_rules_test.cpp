/*
 * Tests binding_refusal, the rule function that decides whether a reaction-role binding is
 * allowed, against a table of cases. Each case starts from allowed(), changes facts through a
 * function pointer, and expects either no refusal or a specific HTTP status and error code. The
 * last case sets two failing facts at once to fix which rule is checked first.
 */
#include <gtest/gtest.h>

#include "servers/reaction_role_rules.hpp"

namespace murvane::service::servers {
namespace {

// A binding everything allows: a moderator of rank 5 binds a role at 3.
BindingFacts allowed() {
  // Fields left unset here, such as role_is_default, binder_is_owner and already_bound, must start
  // false for the "allowed" case to pass, since the cases below set them to true to trigger
  // refusals.
  BindingFacts facts;
  facts.channel_in_server = true;
  facts.channel_is_text = true;
  facts.message_in_channel = true;
  facts.emoji_key_valid = true;
  facts.role_found = true;
  // A role at 3 under a binder rank of 5 passes the rank rule; the cases show that a role at 5
  // (equal) or at 9 is refused, so the role must sit strictly below the binder.
  facts.role_position = 3;
  facts.binder_rank = 5;
  return facts;
}

TEST(ReactionRoleRules, EachRuleRefusesWithItsOwnCode) {
  struct Case {
    const char* name;
    // A captureless lambda converts to this plain function pointer, which lets every case sit in
    // one const array.
    void (*change)(BindingFacts&);
    unsigned status;  // 0: allowed
    const char* code;
  };
  const Case cases[] = {
      {"allowed", [](BindingFacts&) {}, 0, ""},
      {"channel of another server", [](BindingFacts& f) { f.channel_in_server = false; }, 400,
       "reaction_roles.channel_invalid"},
      {"voice channel", [](BindingFacts& f) { f.channel_is_text = false; }, 400,
       "reaction_roles.channel_invalid"},
      {"message not in the channel", [](BindingFacts& f) { f.message_in_channel = false; }, 400,
       "reaction_roles.message_invalid"},
      {"bad emoji key", [](BindingFacts& f) { f.emoji_key_valid = false; }, 400,
       "reaction_roles.emoji_key_invalid"},
      {"unknown role", [](BindingFacts& f) { f.role_found = false; }, 400,
       "reaction_roles.role_invalid"},
      {"default role", [](BindingFacts& f) { f.role_is_default = true; }, 400,
       "reaction_roles.role_invalid"},
      {"role at the binder's rank", [](BindingFacts& f) { f.role_position = 5; }, 403,
       "servers.rank_too_low"},
      {"role above the binder", [](BindingFacts& f) { f.role_position = 9; }, 403,
       "servers.rank_too_low"},
      {"binder without a role", [](BindingFacts& f) { f.binder_rank = 0; }, 403,
       "servers.rank_too_low"},
      {"owner binds any role",
       [](BindingFacts& f) {
         // The owner passes with no rank at all and a role far above every rank shown, so
         // ownership bypasses the rank comparison.
         f.binder_is_owner = true;
         f.binder_rank = 0;
         f.role_position = 40;
       },
       0, ""},
      {"same binding twice", [](BindingFacts& f) { f.already_bound = true; }, 409,
       "reaction_roles.binding_exists"},
      // A message of another server is refused before the rank is looked at,
      // so the answer tells nothing about that server's roles.
      {"other server's message and a high role",
       [](BindingFacts& f) {
         f.channel_in_server = false;
         f.role_position = 9;
       },
       400, "reaction_roles.channel_invalid"},
  };
  for (const auto& c : cases) {
    auto facts = allowed();
    // Each case gets a fresh copy of the allowed facts, so a change never leaks into the next
    // case.
    c.change(facts);
    const auto refusal = binding_refusal(facts);
    if (c.status == 0) {
      EXPECT_FALSE(refusal) << c.name;
      continue;
    }
    // ASSERT returns from the whole test when no refusal comes back, so the dereferences below
    // never run on an empty result.
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(refusal->status, c.status) << c.name;
    EXPECT_EQ(refusal->code, c.code) << c.name;
  }
}

}  // namespace
}  // namespace murvane::service::servers
