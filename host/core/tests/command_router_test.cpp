/*
 * Tests for CommandRouter, which finds a command by exact name, checks its JSON argument text
 * against the declared argument list, and only then runs the handler with a Reply callback. Every
 * dispatch in these tests ends in exactly one Reply call. That call can come from the router's own
 * checks, from a handler exception, or from the handler itself, possibly after dispatch has
 * returned. The fixture registers three commands in SetUp. handler_runs counts only the
 * echo_upload handler, so it shows whether a rejected call reached it.
 */
#include "murvane/command_router.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

// Collects what a Reply delivered, so a test can check both how often it was called and with what
// outcome.
struct Recorded {
  int calls = 0;
  CommandOutcome outcome;
};

// The returned callback holds a reference to into, so the Recorded must outlive every copy of the
// Reply, including a copy a handler keeps to answer later.
CommandRouter::Reply record(Recorded& into) {
  return [&into](CommandOutcome outcome) {
    ++into.calls;
    into.outcome = std::move(outcome);
  };
}

class CommandRouterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The trailing true on note lets it be null, but the rejection cases show it must still be
    // present. The other three arguments must be present and non-null.
    router.add("echo_upload",
               {{"url", ArgumentType::Text},
                {"fields", ArgumentType::TextMap},
                {"fileBytes", ArgumentType::ByteArray},
                {"note", ArgumentType::Text, true}},
               [this](const Json& arguments, CommandRouter::Reply reply) {
                 ++handler_runs;
                 // Answers with the byte count, so [0,255,7] resolves to 3. This shows the whole
                 // byte array reached the handler.
                 reply(CommandOutcome::resolve(arguments.at("fileBytes").size()));
               });
    router.add("is_on", {}, [](const Json&, CommandRouter::Reply reply) {
      reply(CommandOutcome::resolve(true));
    });
    router.add("throws", {}, [](const Json&, CommandRouter::Reply) {
      // This handler never replies itself. The router turns the exception into a failed outcome
      // that carries the exception's message.
      throw std::runtime_error("window is gone");
    });
  }
  CommandRouter router;
  int handler_runs = 0;
};

TEST_F(CommandRouterTest, ResolvesValidCalls) {
  struct Case {
    std::string_view name, arguments;
    Json value;
  };
  // Empty argument text counts as an empty object, and keys that no argument declares are ignored.
  const Case cases[] = {
      {"is_on", "", true},
      {"is_on", "{}", true},
      {"is_on", R"({"unused": 1})", true},
      {"echo_upload", R"({"url":"https://x","fields":{"a":"b"},"fileBytes":[0,255,7],"note":null})",
       3},
      {"echo_upload", R"({"url":"https://x","fields":{},"fileBytes":[],"note":"n"})", 0},
  };
  for (const auto& c : cases) {
    Recorded recorded;
    router.dispatch(c.name, c.arguments, record(recorded));
    EXPECT_EQ(recorded.calls, 1) << c.arguments;
    EXPECT_TRUE(recorded.outcome.ok) << c.arguments << " " << recorded.outcome.error;
    EXPECT_EQ(recorded.outcome.value, c.value) << c.arguments;
  }
}

// Name lookup is case-sensitive. Each argument problem is reported as "invalid arguments for
// command <name>: <reason>", and a thrown exception as "command <name> failed: <message>".
TEST_F(CommandRouterTest, RejectsBeforeTheHandlerRuns) {
  struct Case {
    std::string_view name, arguments, error;
  };
  const Case cases[] = {
      {"nope", "{}", "unknown command: nope"},
      {"IS_ON", "{}", "unknown command: IS_ON"},
      {"is_on", "{", "invalid arguments for command is_on: malformed JSON"},
      {"is_on", "[]", "invalid arguments for command is_on: expected a JSON object"},
      {"is_on", "null", "invalid arguments for command is_on: expected a JSON object"},
      {"echo_upload", R"({"fields":{},"fileBytes":[1],"note":null})",
       "invalid arguments for command echo_upload: missing url"},
      {"echo_upload", R"({"url":5,"fields":{},"fileBytes":[1],"note":null})",
       "invalid arguments for command echo_upload: url must be a text"},
      {"echo_upload", R"({"url":"u","fields":{"a":1},"fileBytes":[1],"note":null})",
       "invalid arguments for command echo_upload: fields must be an object of texts"},
      {"echo_upload", R"({"url":"u","fields":{},"fileBytes":[256],"note":null})",
       "invalid arguments for command echo_upload: fileBytes must be an array of bytes (0-255)"},
      {"echo_upload", R"({"url":"u","fields":{},"fileBytes":[-1],"note":null})",
       "invalid arguments for command echo_upload: fileBytes must be an array of bytes (0-255)"},
      {"echo_upload", R"({"url":"u","fields":{},"fileBytes":[1.5],"note":null})",
       "invalid arguments for command echo_upload: fileBytes must be an array of bytes (0-255)"},
      {"echo_upload", R"({"url":"u","fields":{},"fileBytes":"abc","note":null})",
       "invalid arguments for command echo_upload: fileBytes must be an array of bytes (0-255)"},
      {"echo_upload", R"({"url":"u","fields":{},"fileBytes":[1]})",
       "invalid arguments for command echo_upload: missing note"},
      {"echo_upload", R"({"url":null,"fields":{},"fileBytes":[1],"note":null})",
       "invalid arguments for command echo_upload: url must be a text"},
      {"throws", "{}", "command throws failed: window is gone"},
  };
  for (const auto& c : cases) {
    Recorded recorded;
    router.dispatch(c.name, c.arguments, record(recorded));
    EXPECT_EQ(recorded.calls, 1) << c.arguments;
    EXPECT_FALSE(recorded.outcome.ok) << c.arguments;
    EXPECT_EQ(recorded.outcome.error, c.error) << c.arguments;
  }
  // Stays 0 because no echo_upload case gets past validation.
  EXPECT_EQ(handler_runs, 0);
}

TEST_F(CommandRouterTest, HandlersMayReplyLater) {
  CommandRouter::Reply saved;
  // Storing the Reply without calling it leaves the call pending after dispatch returns.
  router.add("later", {}, [&saved](const Json&, CommandRouter::Reply reply) { saved = reply; });
  Recorded recorded;
  router.dispatch("later", "{}", record(recorded));
  EXPECT_EQ(recorded.calls, 0);
  saved(CommandOutcome::resolve(nullptr));
  EXPECT_EQ(recorded.calls, 1);
  EXPECT_TRUE(recorded.outcome.ok);
  EXPECT_TRUE(router.has("later"));
  EXPECT_FALSE(router.has("sooner"));
}

}  // namespace
}  // namespace murvane
