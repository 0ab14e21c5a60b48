/*
 * Tests how parse_command_line sorts its arguments into the hidden flag, the deep links and the
 * ignored-argument messages.
 */
#include "murvane/command_line.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

TEST(CommandLine, ClassifiesEveryArgument) {
  struct Case {
    std::vector<std::string> arguments;
    bool hidden;
    std::vector<std::string> deep_links;
    std::vector<std::string> ignored;
  };
  // Options match exactly and case-sensitively, and repeating one is harmless. murvane: links are
  // kept in order whatever the case of the scheme, while other links get a message. In the last
  // case everything after --webEngineArgs is passed over silently, so the --hidden there does not
  // count.
  const Case cases[] = {
      {{}, false, {}, {}},
      {{"--hidden"}, true, {}, {}},
      {{"--verbose", "--hidden"}, true, {}, {"unknown option ignored: --verbose"}},
      {{"--hidden", "--hidden"}, true, {}, {}},
      {{"-hidden", "--Hidden", "hidden"},
       false,
       {},
       {"unknown option ignored: -hidden", "unknown option ignored: --Hidden",
        "unexpected argument ignored: hidden"}},
      {{"murvane://invite/abc", "--hidden", "MURVANE://auth?code=1"},
       true,
       {"murvane://invite/abc", "MURVANE://auth?code=1"},
       {}},
      {{"https://example.com/x"},
       false,
       {},
       {"link argument ignored (not a murvane: link): https://example.com/x"}},
      {{"--webEngineArgs", "--hidden", "--remote-debugging-port=9222"}, false, {}, {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.arguments);
    const std::string label = testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.start_hidden, c.hidden) << label;
    EXPECT_EQ(parsed.deep_links, c.deep_links) << label;
    EXPECT_EQ(parsed.ignored, c.ignored) << label;
  }
}

}  // namespace
}  // namespace murvane
