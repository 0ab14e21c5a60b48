/*
 * Checks the hub's JSON wire protocol from both sides. RecordSplitter cuts a byte stream into
 * separator-terminated records, parse_handshake judges the opening record, and parse_message sorts
 * each record into a typed HubMessage alternative or a ProtocolFault. The record writers are also
 * checked for producing what a client reads back. Varying inputs are driven through case tables,
 * with a fresh splitter or parser per case so no state carries over. Written records are compared
 * as parsed JSON after stripping their single trailing separator, so key order never matters.
 */
#include "hub/hub_protocol.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hub/chat_hub.hpp"

namespace murvane::service::hub {
namespace {

using nlohmann::json;
// A one-character string holding the record separator, so cases can build records by plain
// concatenation.
const std::string RS(1, kRecordSeparator);

// One splitter scenario. chunks are fed in order; records is the expected concatenation of every
// feed's records; pending is the count of unterminated bytes left; overflow says whether any feed
// reported overflow.
struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> records;
  std::size_t pending;
  bool overflow;
};

TEST(RecordSplitter, SplitsAndJoinsRecordsAcrossChunks) {
  // The limit applies to the buffered partial record, not to each chunk. With a limit of 16, a
  // 16-byte record passes and 17 bytes overflow at once. Two 10-byte chunks overflow only
  // together, at 20 bytes with no separator. A record completed before the oversized bytes is
  // still returned.
  const std::vector<SplitCase> cases = {
      {"one record", {"{\"type\":6}" + RS}, {"{\"type\":6}"}, 0, false},
      {"two in one chunk", {"a" + RS + "b" + RS}, {"a", "b"}, 0, false},
      {"record split over chunks", {"ab", "c" + RS}, {"abc"}, 0, false},
      {"separator alone", {"abc", RS}, {"abc"}, 0, false},
      {"trailing partial kept", {"a" + RS + "bc"}, {"a"}, 2, false},
      {"empty records", {RS + RS}, {"", ""}, 0, false},
      {"no separator yet", {"{\"type\":6}"}, {}, 10, false},
      {"exactly at the limit", {std::string(16, 'x') + RS}, {std::string(16, 'x')}, 0, false},
      {"over the limit in one chunk", {std::string(17, 'x') + RS}, {}, 0, true},
      {"over the limit across chunks", {std::string(10, 'x'), std::string(10, 'x')}, {}, 0, true},
      {"records before an oversized one survive",
       {"ok" + RS + std::string(40, 'x')},
       {"ok"},
       0,
       true},
  };
  for (const auto& c : cases) {
    // A new 16-byte splitter per case, so the buffered bytes and the overflow state of one case
    // cannot leak into the next.
    RecordSplitter splitter(16);
    std::vector<std::string> records;
    bool overflow = false;
    for (const auto& chunk : c.chunks) {
      auto result = splitter.feed(chunk);
      records.insert(records.end(), result.records.begin(), result.records.end());
      // Overflow is sticky over a case: once any feed reports it, the case counts as overflowed.
      overflow = overflow || result.overflow;
    }
    EXPECT_EQ(records, c.records) << c.name;
    EXPECT_EQ(overflow, c.overflow) << c.name;
    // The pending count is only compared when no overflow is expected; after an overflow the
    // buffered size is not asserted.
    if (!c.overflow) {
      EXPECT_EQ(splitter.pending_bytes(), c.pending) << c.name;
    }
  }
}

// Once a feed overflows, a later well-formed record is still refused and yields nothing, so the
// splitter does not resume after an oversized record.
TEST(RecordSplitter, StaysFailedAfterAnOverflow) {
  RecordSplitter splitter(4);
  EXPECT_TRUE(splitter.feed("toolong").overflow);
  const auto after = splitter.feed("a" + RS);
  EXPECT_TRUE(after.overflow);
  EXPECT_TRUE(after.records.empty());
}

TEST(Handshake, AcceptsJsonVersionOneOnly) {
  struct Case {
    const char* record;
    bool ok;
    const char* error_part;
  };
  // Key order and extra keys do not matter, but types are strict: a string version or a numeric
  // protocol is refused. A JSON array, broken JSON and an empty record all get the same 'not a
  // JSON object' error.
  const std::vector<Case> cases = {
      {R"({"protocol":"json","version":1})", true, ""},
      {R"({"version":1,"protocol":"json","extra":true})", true, ""},
      {R"({"protocol":"messagepack","version":1})", false, "'messagepack' is not supported"},
      {R"({"protocol":"json","version":2})", false, "version 2"},
      {R"({"protocol":"json"})", false, "'version'"},
      {R"({"version":1})", false, "'protocol'"},
      {R"({"protocol":1,"version":1})", false, "'protocol'"},
      {R"({"protocol":"json","version":"1"})", false, "'version'"},
      {R"(["json",1])", false, "not a JSON object"},
      {"{not json", false, "not a JSON object"},
      {"", false, "not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto outcome = parse_handshake(c.record);
    EXPECT_EQ(outcome.ok, c.ok) << c.record;
    EXPECT_NE(outcome.error.find(c.error_part), std::string::npos)
        << c.record << " → " << outcome.error;
  }
}

TEST(HubMessages, ParsesWhatClientsSend) {
  auto parsed = parse_message(R"({"type":1,"invocationId":"7","target":"Ping","arguments":[]})");
  ASSERT_TRUE(std::holds_alternative<HubMessage>(parsed));
  // std::get throws if the variant holds another alternative, so these lines also check the
  // message kind.
  auto& invocation = std::get<Invocation>(std::get<HubMessage>(parsed));
  EXPECT_EQ(invocation.invocation_id, "7");
  EXPECT_EQ(invocation.target, "Ping");
  EXPECT_TRUE(invocation.arguments.empty());
  EXPECT_FALSE(invocation.has_stream_ids);

  parsed = parse_message(R"({"type":1,"target":"StartTyping","arguments":["x"]})");
  ASSERT_TRUE(std::holds_alternative<HubMessage>(parsed));
  // Without an invocationId, invocation_id is left disengaged rather than set to an empty string.
  EXPECT_FALSE(std::get<Invocation>(std::get<HubMessage>(parsed)).invocation_id);

  // The presence of streamIds is reported through has_stream_ids.
  parsed = parse_message(R"({"type":1,"target":"Up","arguments":[],"streamIds":["1"]})");
  EXPECT_TRUE(std::get<Invocation>(std::get<HubMessage>(parsed)).has_stream_ids);

  parsed = parse_message(R"({"type":4,"invocationId":"1","target":"Feed","arguments":[]})");
  EXPECT_EQ(std::get<StreamInvocation>(std::get<HubMessage>(parsed)).target, "Feed");

  EXPECT_TRUE(
      std::holds_alternative<PingMessage>(std::get<HubMessage>(parse_message(R"({"type":6})"))));
  auto close =
      std::get<CloseMessage>(std::get<HubMessage>(parse_message(R"({"type":7,"error":"bye"})")));
  EXPECT_EQ(close.error, "bye");
  // Types 2, 3, 5, 8 and 9 parse as valid but ignored, as long as their required fields are
  // present. The fault table shows that type 3 without invocationId and type 8 without sequenceId
  // are faults instead.
  for (const char* ignored :
       {R"({"type":2,"invocationId":"1","item":3})", R"({"type":3,"invocationId":"1","result":3})",
        R"({"type":5,"invocationId":"1"})", R"({"type":8,"sequenceId":4})",
        R"({"type":9,"sequenceId":4})"}) {
    auto message = parse_message(ignored);
    ASSERT_TRUE(std::holds_alternative<HubMessage>(message)) << ignored;
    EXPECT_TRUE(std::holds_alternative<IgnoredMessage>(std::get<HubMessage>(message))) << ignored;
  }
}

TEST(HubMessages, RejectsProtocolFaults) {
  struct Case {
    const char* record;
    const char* fault_part;
  };
  // 'type' must be a JSON integer: missing, string and fractional values all fail the same check.
  // Integers outside the known set, including 0 and negatives, give an 'Unknown message type'
  // fault that quotes the number. An empty target counts as no target, and type 4 requires an
  // invocationId that type 1 does not.
  const std::vector<Case> cases = {
      {"{\"type\":1,", "not valid JSON"},
      {"\xff\xfe", "not valid JSON"},
      {"[1,2]", "not a JSON object"},
      {"42", "not a JSON object"},
      {R"({"target":"Ping","arguments":[]})", "integer 'type'"},
      {R"({"type":"1","target":"Ping","arguments":[]})", "integer 'type'"},
      {R"({"type":1.5})", "integer 'type'"},
      {R"({"type":99})", "Unknown message type: 99"},
      {R"({"type":0})", "Unknown message type: 0"},
      {R"({"type":-1})", "Unknown message type: -1"},
      {R"({"type":1,"arguments":[]})", "no 'target'"},
      {R"({"type":1,"target":"","arguments":[]})", "no 'target'"},
      {R"({"type":1,"target":5,"arguments":[]})", "no 'target'"},
      {R"({"type":1,"target":"Ping"})", "'arguments' array"},
      {R"({"type":1,"target":"Ping","arguments":{}})", "'arguments' array"},
      {R"({"type":1,"invocationId":5,"target":"Ping","arguments":[]})", "'invocationId'"},
      {R"({"type":1,"target":"Ping","arguments":[],"streamIds":"x"})", "'streamIds'"},
      {R"({"type":4,"target":"Feed","arguments":[]})", "no 'invocationId'"},
      {R"({"type":3,"result":1})", "no 'invocationId'"},
      {R"({"type":8})", "no 'sequenceId'"},
      {R"({"type":7,"error":false})", "'error'"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_message(c.record);
    ASSERT_TRUE(std::holds_alternative<ProtocolFault>(parsed)) << c.record;
    EXPECT_NE(std::get<ProtocolFault>(parsed).message.find(c.fault_part), std::string::npos)
        << c.record << " → " << std::get<ProtocolFault>(parsed).message;
  }
}

TEST(HubMessages, WritesRecordsClientsUnderstand) {
  // Checks that each writer emits exactly one separator, at the very end, then parses the body so
  // comparisons ignore key order.
  const auto strip = [](const std::string& record) {
    EXPECT_EQ(record.back(), kRecordSeparator);
    EXPECT_EQ(record.find(kRecordSeparator), record.size() - 1);
    return json::parse(record.substr(0, record.size() - 1));
  };
  // The handshake success record is compared as raw text, since its bytes are fixed.
  EXPECT_EQ(handshake_success_record(), "{}" + RS);
  EXPECT_EQ(strip(handshake_error_record("nope")), json({{"error", "nope"}}));
  EXPECT_EQ(strip(ping_record()), json({{"type", 6}}));
  EXPECT_EQ(strip(close_record("bad", false)), json({{"type", 7}, {"error", "bad"}}));
  // Without error text the error key is omitted, and allowReconnect appears only when it is true.
  EXPECT_EQ(strip(close_record(std::nullopt, true)), json({{"type", 7}, {"allowReconnect", true}}));
  EXPECT_EQ(strip(completion_record("4")), json({{"type", 3}, {"invocationId", "4"}}));
  // A null result stays as an explicit null key, unlike completion_record, which writes no result
  // key at all.
  EXPECT_EQ(strip(completion_result_record("4", nullptr)),
            json({{"type", 3}, {"invocationId", "4"}, {"result", nullptr}}));
  EXPECT_EQ(strip(completion_error_record("4", "no")),
            json({{"type", 3}, {"invocationId", "4"}, {"error", "no"}}));
  EXPECT_EQ(strip(invocation_record("NewMessage", json::array({{{"id", "m"}}}))),
            json({{"type", 1}, {"target", "NewMessage"}, {"arguments", {{{"id", "m"}}}}}));
  // A separator inside a string is escaped, so it can never end a record early.
  EXPECT_EQ(strip(invocation_record("E", json::array({"a" + RS + "b"})))["arguments"][0],
            "a" + RS + "b");
}

TEST(Uuids, AcceptsCanonicalTextOnly) {
  // Only the hyphenated 36-character form passes, and hex digits may be upper or lower case.
  // Missing hyphens, a short last group, a non-hex digit, braces and empty text all fail.
  EXPECT_TRUE(is_uuid("0b5f1c9e-3c1d-4a2b-9f00-1234567890ab"));
  EXPECT_TRUE(is_uuid("0B5F1C9E-3C1D-4A2B-9F00-1234567890AB"));
  EXPECT_FALSE(is_uuid("0b5f1c9e3c1d4a2b9f001234567890ab"));
  EXPECT_FALSE(is_uuid("0b5f1c9e-3c1d-4a2b-9f00-1234567890a"));
  EXPECT_FALSE(is_uuid("0b5f1c9e-3c1d-4a2b-9f00-1234567890ag"));
  EXPECT_FALSE(is_uuid("{b5f1c9e-3c1d-4a2b-9f00-1234567890ab}"));
  EXPECT_FALSE(is_uuid(""));
}

}  // namespace
}  // namespace murvane::service::hub
