/*
 * Tests the message rules that need no running server: finding mention tokens, trimming and
 * bounding content, keeping link previews, cleaning file names, signing attachment links and
 * deriving bot author ids. Failures surface as http::ApiError. code_of turns a call into the code
 * it throws, so cases compare as strings.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/api_error.hpp"
#include "messages/attachment_links.hpp"
#include "messages/content_rules.hpp"
#include "messages/message_store.hpp"
#include "servers/ids.hpp"

namespace murvane::service::messages {
namespace {

using json = nlohmann::json;

constexpr const char* kUser = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kRole = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Returns the ApiError code, or an empty string when the action throws nothing. Other exceptions
// propagate and fail the test.
std::string code_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const http::ApiError& error) {
    return error.code();
  }
  return "";
}

TEST(MessageMentions, FindsUserAndRoleTokensOnceEach) {
  // The third token spells the first user id in upper case, yet the result lists that id only
  // once, in lower case.
  const std::string text = std::string("hi <@") + kUser + "> and <@&" + kRole + "> and <@" +
                           "0F8FAD5B-D9CB-469F-A165-70867728950E" + ">";
  const auto found = find_mentions(text);
  EXPECT_EQ(found.user_ids, std::vector<std::string>{kUser});
  EXPECT_EQ(found.role_ids, std::vector<std::string>{kRole});
}

TEST(MessageMentions, IgnoresMalformedTokens) {
  // No closing bracket, a space after <@, an empty role id, a run of dashes in place of an id and
  // a bare @everyone all yield no ids.
  for (const std::string& text :
       {std::string("<@") + kUser, std::string("<@ ") + kUser + ">", std::string("<@&>"),
        std::string("<@------------------------------------>"), std::string("@everyone")}) {
    const auto found = find_mentions(text);
    EXPECT_TRUE(found.user_ids.empty()) << text;
    EXPECT_TRUE(found.role_ids.empty()) << text;
  }
}

TEST(MessageContent, TrimsAndBoundsText) {
  const json padded = "  hello\nworld\t ";
  // Whitespace is trimmed only at the ends, so the inner newline survives. A null pointer means no
  // content and gives an empty string.
  EXPECT_EQ(checked_content(&padded), "hello\nworld");
  EXPECT_EQ(checked_content(nullptr), "");
  const json at_limit = std::string(kMaxContentChars, 'a');
  EXPECT_EQ(checked_content(&at_limit).size(), kMaxContentChars);
  // Multi-byte characters count once each.
  std::string accents;
  // The limit counts characters: kMaxContentChars two-byte characters pass although their byte
  // size is twice the limit.
  for (std::size_t i = 0; i < kMaxContentChars; ++i) accents += "\xC3\xA9";
  const json wide = accents;
  EXPECT_EQ(checked_content(&wide).size(), 2 * kMaxContentChars);

  const json too_long = std::string(kMaxContentChars + 1, 'a');
  const json control = "bell\x07";
  const json number = 12;
  // One character too many, a control character and a non-string value all raise the same code.
  for (const json* bad : {&too_long, &control, &number}) {
    EXPECT_EQ(code_of([&] { checked_content(bad); }), "messages.content_invalid") << *bad;
  }
}

TEST(MessageContent, KeepsALinkPreviewOnlyForALinkInTheText) {
  const json preview = {{"url", "https://example.org/a"},
                        {"title", "  A page  "},
                        {"description", 5},
                        {"imageUrl", "javascript:alert(1)"}};
  // The preview is kept because its url occurs in the text. The title is trimmed, while the
  // non-string description and the non-web image url become null instead of failing.
  const auto kept = accepted_link_preview(&preview, "see https://example.org/a now");
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["title"], "A page");
  EXPECT_TRUE((*kept)["description"].is_null());
  EXPECT_TRUE((*kept)["imageUrl"].is_null());

  EXPECT_FALSE(accepted_link_preview(&preview, "no link here"));
  // A url that is not a web address drops the preview even when the text holds it. A preview that
  // is not an object is an error.
  const json not_web = {{"url", "file:///etc/passwd"}};
  EXPECT_FALSE(accepted_link_preview(&not_web, "file:///etc/passwd"));
  const json not_object = "https://example.org/a";
  EXPECT_EQ(code_of([&] { accepted_link_preview(&not_object, "https://example.org/a"); }),
            "common.validation_failed");
}

TEST(MessageContent, CleansFileNames) {
  // Names are trimmed. Blank names, either path separator, line breaks and names longer than
  // kMaxFileNameChars give no name.
  EXPECT_EQ(clean_file_name("  report.pdf "), "report.pdf");
  EXPECT_FALSE(clean_file_name("   "));
  EXPECT_FALSE(clean_file_name("../etc/passwd"));
  EXPECT_FALSE(clean_file_name("a\\b"));
  EXPECT_FALSE(clean_file_name("line\nbreak"));
  EXPECT_FALSE(clean_file_name(std::string(kMaxFileNameChars + 1, 'x')));
}

TEST(MessageAttachmentLinks, VerifyOnlyTheirOwnUnexpiredSignature) {
  const AttachmentLinks links("key-one");
  const auto now = AttachmentLinks::Clock::now();
  const auto path = links.path_for(kUser, now + std::chrono::minutes(5));
  // Offsets 8 and 10 skip the parameter names. The expiry runs from character 8 to the first &,
  // and the signature follows "signature=".
  const auto query = path.substr(path.find('?') + 1);
  const auto expires = query.substr(8, query.find('&') - 8);
  const auto signature = query.substr(query.find("signature=") + 10);

  // The link was made for five minutes, so it fails six minutes later. A different id, a changed
  // expiry or another key each fail, and so does an empty expiry.
  EXPECT_TRUE(links.verify(kUser, expires, signature, now));
  EXPECT_FALSE(links.verify(kUser, expires, signature, now + std::chrono::minutes(6)));
  EXPECT_FALSE(links.verify(kRole, expires, signature, now));
  EXPECT_FALSE(links.verify(kUser, std::to_string(std::stoll(expires) + 3600), signature, now));
  EXPECT_FALSE(AttachmentLinks("key-two").verify(kUser, expires, signature, now));
  EXPECT_FALSE(links.verify(kUser, "", signature, now));
}

TEST(MessageBots, HaveStableUuidAuthorIds) {
  // The same bot name maps to the same UUID-shaped id, and different names map to different ids.
  const auto id = bot_author_id("murvane-demo-bot");
  EXPECT_TRUE(servers::is_uuid(id)) << id;
  EXPECT_EQ(id, bot_author_id("murvane-demo-bot"));
  EXPECT_NE(id, bot_author_id("another-bot"));
}

}  // namespace
}  // namespace murvane::service::messages
