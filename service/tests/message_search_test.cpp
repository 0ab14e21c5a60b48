/*
 * Checks message search at two levels. The first is the helpers that split a query into words and
 * operators, quote words for the full-text index and cut excerpts. The second is a channel's
 * search endpoint, called by members over HTTP. MessageSearchTest builds on MessageFixture: it
 * sends messages, then edits rows directly in SQL (attachments, send times) so the operator
 * filters have data to match. Results are compared as ordered id lists, newest first, and the
 * beforeMessageId cursor is followed until it comes back null.
 */
#include "messages/message_search.hpp"

#include <gtest/gtest.h>

#include "db/migrations.hpp"
#include "message_fixture.hpp"
#include "rest/ids.hpp"

namespace murvane::service {
namespace {

using json = nlohmann::json;
using messages::fts_expression;
using messages::parse_search_query;
using messages::search_excerpt;
using testing::JsonReply;
using testing::percent_encoded;
using testing::TempDir;
using testing::TestUser;

// Checks UTF-8 structure. A lead byte below 0x80 is one byte, 110xxxxx is two, 1110xxxx is three
// and 11110xxx is four; any other lead gives length 0 and fails. For 0xC3 0xA7: 0xC3 >> 5 is 6, so
// the length is 2, and 0xA7 & 0xC0 is 0x80, a valid continuation.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80         ? 1
                               : (c >> 5) == 6  ? 2
                               : (c >> 4) == 14 ? 3
                               : (c >> 3) == 30 ? 4
                                                : 0;
    // A sequence cut off by the end of the text also fails, which catches excerpts that split a
    // character.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(MessageSearchQuery, ReadsOperatorsAndLeavesLookalikesAsWords) {
  // Operator names match in any case, as FROM: and has:Image show. An operator with no value, a
  // quoted operator and a colon word with an unknown or empty name all stay ordinary terms.
  const auto query = parse_search_query(
      "fox FROM:ada mentions:@linus has:Image has:link before:2024-03-01 after:2024-02-01 "
      "a:b from: \"has:file\" \"quoted phrase\" :x");
  EXPECT_EQ(query.terms,
            (std::vector<std::string>{"fox", "a:b", "from:", "has:file", "quoted phrase", ":x"}));
  EXPECT_EQ(query.from, std::vector<std::string>{"ada"});
  EXPECT_EQ(query.mentions, std::vector<std::string>{"@linus"});
  EXPECT_TRUE(query.has_image);
  EXPECT_TRUE(query.has_link);
  EXPECT_FALSE(query.has_file);
  // before: keeps the start of the given day, written as an ISO time with milliseconds.
  EXPECT_EQ(query.before, "2024-03-01T00:00:00.000Z");
  // After a day means from the next one on, across month ends too.
  EXPECT_EQ(query.after, "2024-02-02T00:00:00.000Z");
  // 2024 is a leap year, so the day after February 29 is March 1.
  EXPECT_EQ(parse_search_query("after:2024-02-29").after, "2024-03-01T00:00:00.000Z");
  EXPECT_FALSE(query.matches_nothing);

  // An unknown has: kind, a day that does not exist, a non-date word or a short year makes the
  // whole query match nothing rather than being ignored.
  for (const char* impossible :
       {"has:video", "before:2023-02-29", "after:2024-13-01", "before:yesterday", "after:24-1-1"}) {
    EXPECT_TRUE(parse_search_query(impossible).matches_nothing) << impossible;
  }
}

TEST(MessageSearchQuery, QuotesEveryTermForTheIndex) {
  // Each term is wrapped in double quotes and inner quotes are doubled, so say "hi" becomes "say
  // ""hi""". NEAR(, * and col: end up inside quotes as plain text.
  EXPECT_EQ(fts_expression({}), "");
  EXPECT_EQ(fts_expression({"fox", "say \"hi\"", "NEAR(a", "b*", "col:x"}),
            "\"fox\" \"say \"\"hi\"\"\" \"NEAR(a\" \"b*\" \"col:x\"");
}

TEST(MessageSearchQuery, ExcerptsShowTheMatchOnCharacterBoundaries) {
  // Text shorter than the width comes back whole, with no ellipses.
  EXPECT_EQ(search_excerpt("short text", {"text"}, 40), "short text");
  const std::string padding(100, 'x');
  const std::string long_text = padding + " \xC3\xA7\xC3\xA7 needle " + padding;
  // The match is found regardless of case, and ... marks where text was cut on each side of it.
  const auto cut = search_excerpt(long_text, {"NEEDLE"}, 30);
  EXPECT_TRUE(cut.starts_with("...")) << cut;
  EXPECT_NE(cut.find("needle"), std::string::npos) << cut;
  EXPECT_TRUE(cut.ends_with("...")) << cut;
  // Every cut lands between characters, so the text stays valid UTF-8.
  for (std::size_t width = 5; width < 20; ++width) {
    // The text is 10 ASCII letters, three two-byte characters and " needle". Narrow widths
    // therefore force cuts inside the multi-byte run.
    const auto part =
        search_excerpt(std::string(10, 'y') + "\xC3\xA7\xC3\xA7\xC3\xA7 needle", {"needle"}, width);
    EXPECT_TRUE(valid_utf8(part)) << width << ": " << part;
    // From width 10 on, the excerpt is expected to hold the whole matched word.
    if (width >= 10) {
      EXPECT_NE(part.find("needle"), std::string::npos) << width << ": " << part;
    }
  }
  // Without a match the excerpt is the start of the text.
  EXPECT_TRUE(search_excerpt(long_text, {"absent"}, 10).starts_with("xxxxxxxxxx"));
}

// The search index needs SQLite built with the FTS5 module, and this test fails on its own if the
// module is absent.
TEST(MessageSearchIndex, SqliteHasFts5) {
  TempDir temp;
  auto db = db::Database::open(temp.path() / "fts.db");
  db.exec("CREATE VIRTUAL TABLE probe USING fts5(content)");
  db.exec("INSERT INTO probe(content) VALUES ('full text search')");
  EXPECT_EQ(db.query_text("SELECT COUNT(*) FROM probe WHERE probe MATCH '\"text\"'"), "1");
}

class MessageSearchTest : public testing::MessageFixture {
 protected:
  JsonReply search(const TestUser& who, const std::string& q, const std::string& extra = {},
                   const std::string& channel_id = {}) {
    // q is percent-encoded byte by byte, while extra is appended as is, so extra must begin with &
    // and already be valid query text.
    return as(who, "GET",
              "/channels/" + (channel_id.empty() ? channel_ : channel_id) +
                  "/messages/search?q=" + percent_encoded(q) + extra);
  }

  static std::vector<std::string> ids(const JsonReply& reply) {
    std::vector<std::string> result;
    // Each result wraps the full message record under "message", next to its excerpt.
    for (const auto& entry : reply.body["messages"]) result.push_back(entry["message"]["id"]);
    return result;
  }

  void attach(const std::string& message_id, const std::string& type) {
    // Writes an attachment row straight into the table, with only the content type varying, so
    // has: filters can be tested without uploads. No file is stored under the random object key.
    sql("INSERT INTO message_attachments (id, message_id, position, object_key, file_name, "
        "content_type, size_bytes) VALUES ('" +
        rest::new_uuid() + "', '" + message_id + "', 0, '" + rest::new_uuid() + "', 'f', '" + type +
        "', 1)");
  }

  void sent_at(const std::string& message_id, const std::string& time) {
    // Overwrites the stored send time, which the before: and after: cases compare against.
    sql("UPDATE channel_messages SET created_at = '" + time + "' WHERE id = '" + message_id + "'");
  }
};

TEST_F(MessageSearchTest, EachOperatorFindsExactlyItsMessages) {
  const auto quick = post(owner_, "the quick brown fox");
  const auto lazy = post(member_, "lazy dog sleeps");
  const auto hunt = post(owner_, "fox hunting <@" + member_.id + "> look");
  const auto link = post(member_, "see https://example.org for fox");
  const auto picture = post(member_, "picture attached");
  const auto document = post(owner_, "document attached");
  const auto dessert = post(member_,
                            "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                            "e recipe");
  const auto secret = post(owner_, "secretword inside");
  const auto edited = post(member_, "oldword here");
  attach(picture, "image/png");
  attach(document, "text/plain");
  sent_at(quick, "2024-01-01T10:00:00.000Z");
  sent_at(lazy, "2024-01-02T10:00:00.000Z");
  // The deleted and edited messages check that the index drops removed text and follows edits.
  ASSERT_EQ(as(owner_, "DELETE", message_path(secret)).status, 204u);
  ASSERT_EQ(as(member_, "PATCH", message_path(edited), json{{"content", "newword here"}}).status,
            200u);

  struct Case {
    std::string q;
    std::string extra;
    std::vector<std::string> expected;  // newest first
  };
  // from: accepts a name in any case, with a leading @, or as a mention token. authorId in the
  // query string must also agree with from:, so conflicting values match nothing. "fox brown"
  // finds nothing because a quoted phrase keeps word order. The date cases use the times set
  // above; the other messages carry the time of the test run, later than both dates.
  const std::vector<Case> cases{
      {"fox", "", {link, hunt, quick}},
      {"FOX quick", "", {quick}},
      {"\"brown fox\"", "", {quick}},
      {"\"fox brown\"", "", {}},
      {"from:owner fox", "", {hunt, quick}},
      {"from:@Member fox", "", {link}},
      {"from:<@" + owner_.id + "> look", "", {hunt}},
      {"from:nobody fox", "", {}},
      {"fox", "&authorId=" + member_.id, {link}},
      {"from:owner fox", "&authorId=" + member_.id, {}},
      {"mentions:member", "", {hunt}},
      {"mentions:owner", "", {}},
      {"has:link", "", {link}},
      {"has:image", "", {picture}},
      {"has:file", "", {document, picture}},
      {"has:file attached from:owner", "", {document}},
      {"before:2024-01-02", "", {quick}},
      {"after:2024-01-01 before:2024-01-03", "", {lazy}},
      {"after:2024-01-02 fox", "", {link, hunt}},
      {"has:video", "", {}},
      {"creme brulee", "", {dessert}},
      {"secretword", "", {}},
      {"oldword", "", {}},
      {"newword", "", {edited}},
  };
  for (const auto& c : cases) {
    const auto reply = search(member_, c.q, c.extra);
    ASSERT_EQ(reply.status, 200u) << c.q << ": " << reply.raw.body;
    EXPECT_EQ(ids(reply), c.expected) << c.q << c.extra;
    // All cases fit in one page, so no cursor is returned.
    EXPECT_TRUE(reply.body["beforeMessageId"].is_null()) << c.q;
  }
  // Results carry whole records and an excerpt.
  const auto one = search(member_, "quick");
  EXPECT_EQ(one.body["messages"][0]["message"]["authorDisplayName"], "User owner");
  EXPECT_EQ(one.body["messages"][0]["excerpt"], "the quick brown fox");
}

TEST_F(MessageSearchTest, PagesNewestFirstWithoutRepeats) {
  std::vector<std::string> sent;
  // Seven matching messages plus one without the word, which must never appear.
  for (int i = 0; i < 7; ++i) sent.push_back(post(member_, "paged entry " + std::to_string(i)));
  post(member_, "unrelated");
  std::vector<std::string> seen;
  std::string cursor;
  int pages = 0;
  // With limit 3, the seven matches arrive as pages of 3, 3 and 1. The cap of 10 pages only stops
  // a cursor that never runs out.
  do {
    const auto reply =
        search(owner_, "paged", "&limit=3" + (cursor.empty() ? "" : "&beforeMessageId=" + cursor));
    ASSERT_EQ(reply.status, 200u) << reply.raw.body;
    for (const auto& id : ids(reply)) seen.push_back(id);
    cursor = reply.body["beforeMessageId"].is_null() ? "" : reply.body["beforeMessageId"];
    ++pages;
  } while (!cursor.empty() && pages < 10);
  EXPECT_EQ(pages, 3);
  // Pages run newest first, so the collected ids are the sent ones reversed, with no repeats
  // across pages.
  EXPECT_EQ(seen, std::vector<std::string>(sent.rbegin(), sent.rend()));
  // Filters page the same way, without words.
  const auto filtered = search(owner_, "from:member", "&limit=7");
  EXPECT_EQ(ids(filtered).size(), 7u);
  EXPECT_FALSE(filtered.body["beforeMessageId"].is_null());

  // Limits of 0 and 51, a non-number and a cursor that is not an id are rejected with 400. A
  // well-formed id of no message gives 404 instead.
  for (const char* bad : {"&limit=0", "&limit=51", "&limit=x", "&beforeMessageId=nope"}) {
    EXPECT_EQ(search(owner_, "paged", bad).status, 400u) << bad;
  }
  EXPECT_EQ(search(owner_, "paged", "&beforeMessageId=" + rest::new_uuid()).status, 404u);
}

TEST_F(MessageSearchTest, UserTextNeverReachesTheIndexAsSyntax) {
  post(member_, "the fox said \"hello\" (twice)");
  // Each of these mixes quotes, operators, wildcards, punctuation or four-byte characters. Each
  // must give 200 and a message array rather than an index syntax error. The last two are exactly
  // 500 characters long and are accepted.
  const std::vector<std::string> queries{
      "\"unbalanced fox",
      "fox*",
      "NEAR(fox said)",
      "fox OR said",
      "fox AND NOT said",
      "content:fox",
      ":::",
      "^fox",
      "-fox",
      "(((",
      "fox\"",
      "\"\"\"",
      "* * *",
      "'; DROP TABLE channel_messages; --",
      "{content}: fox",
      "fox + said",
      "\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5",
      "has: from: mentions:",
      std::string(500, '"'),
      std::string(16, 'a') + std::string(484, ' '),
  };
  for (const auto& q : queries) {
    const auto reply = search(member_, q);
    EXPECT_EQ(reply.status, 200u) << q << ": " << reply.raw.body;
    EXPECT_TRUE(reply.body["messages"].is_array()) << q;
  }
  // Quoted terms keep their words: these find the message.
  for (const char* q : {"fox*", "fox\"", "^fox", "(twice)", "\"hello\"", "\"said \"hello"}) {
    EXPECT_EQ(search(member_, q).body["messages"].size(), 1u) << q;
  }

  struct Case {
    std::string q;
    std::string extra;
    const char* code;
  };
  std::string many;
  // Seventeen words, refused as too many; seventeen operators below are refused the same way.
  for (int i = 0; i < 17; ++i) many += "w" + std::to_string(i) + " ";
  // Length is measured after trimming, so "   ab   " is as short as "ab". 501 characters is one
  // more than the 500 accepted above.
  const std::vector<Case> refused{
      {"ab", "", "messages.search_query_too_short"},
      {"   ab   ", "", "messages.search_query_too_short"},
      {"", "", "messages.search_query_too_short"},
      {std::string(501, 'a'), "", "common.validation_failed"},
      {many, "", "common.validation_failed"},
      {[] {
         std::string operators;
         for (int i = 0; i < 17; ++i) operators += "mentions:member ";
         return operators;
       }(),
       "", "common.validation_failed"},
      {"fox", "&authorId=nope", "common.invalid_id"},
  };
  for (const auto& c : refused) {
    const auto reply = search(member_, c.q, c.extra);
    EXPECT_EQ(reply.status, 400u) << c.q;
    EXPECT_EQ(error_code(reply), c.code) << c.q;
  }
  // An author alone needs no words.
  EXPECT_EQ(search(member_, "", "&authorId=" + member_.id).body["messages"].size(), 1u);
}

// A channel the member cannot view answers 404, as if it did not exist. A visible channel without
// ReadMessageHistory answers 403. A non-member also gets 404, and a call with no token gets 401.
TEST_F(MessageSearchTest, FindsNothingTheCallerMayNotRead) {
  const auto secret_channel = add_channel("staff");
  post(owner_, "staff plans", secret_channel);
  post(owner_, "public plans");
  deny(secret_channel, json{"ViewChannel"});
  const auto hidden = search(member_, "plans", "", secret_channel);
  EXPECT_EQ(hidden.status, 404u);
  EXPECT_EQ(error_code(hidden), "servers.channel_not_found");
  // Search stays inside its channel.
  EXPECT_EQ(search(member_, "plans").body["messages"].size(), 1u);
  // The owner still finds the staff message, so what a search can see is decided per user.
  EXPECT_EQ(search(owner_, "plans", "", secret_channel).body["messages"].size(), 1u);

  deny(channel_, json{"ReadMessageHistory"});
  const auto unreadable = search(member_, "plans");
  EXPECT_EQ(unreadable.status, 403u);
  EXPECT_EQ(error_code(unreadable), "messages.operation_forbidden");
  const auto stranger = user("stranger");
  EXPECT_EQ(search(stranger, "plans").status, 404u);
  EXPECT_EQ(call("GET", "/api/channels/" + channel_ + "/messages/search?q=plans").status, 401u);
}

TEST_F(MessageSearchTest, TheIndexFollowsHistoryWrittenBeforeIt) {
  // Messages stored before the index existed are found once it is built.
  post(member_, "ancient scroll");
  // This removes the index table, its triggers and the schema_migrations row for version 45, so
  // apply_migrations runs that version again. The search then succeeds only if the rerun fills the
  // index from the message already stored.
  sql("DROP TABLE channel_message_search");
  sql("DELETE FROM schema_migrations WHERE version = 45");
  for (const auto& trigger : {"channel_message_search_insert", "channel_message_search_delete",
                              "channel_message_search_update"}) {
    sql(std::string("DROP TRIGGER IF EXISTS ") + trigger);
  }
  db::apply_migrations(database(), db::service_migrations());
  EXPECT_EQ(search(member_, "scroll").body["messages"].size(), 1u);
}

}  // namespace
}  // namespace murvane::service
