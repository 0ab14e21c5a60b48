/*
 * Exercises the service's command-line parsing through parse_cli_options and parse_listen_address.
 * It covers the defaults when nothing is given, the separate-value and equals forms of each
 * option, and unknown options reported on the output stream while parsing goes on. It also covers
 * missing or malformed values turned into an error, and an allowed-origins list that keeps the
 * desktop origin first.
 */
#include "cli_options.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace murvane::service {
namespace {

// Takes the vector by value and puts a program name in front, in the place argv[0] holds; whatever
// the parser writes to the stream comes back through warnings when asked.
CliParseResult parse(std::vector<const char*> args, std::string* warnings = nullptr) {
  args.insert(args.begin(), "murvane-service");
  std::ostringstream out;
  auto result = parse_cli_options(static_cast<int>(args.size()), args.data(), out);
  if (warnings) *warnings = out.str();
  return result;
}

TEST(CliOptions, DefaultsWhenNothingIsGiven) {
  const auto result = parse({});
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.options.listen.host, "127.0.0.1");
  EXPECT_EQ(result.options.listen.port, 8787);
  EXPECT_EQ(result.options.data_dir, ".data");
  EXPECT_EQ(result.options.web_root, "client/dist");
  EXPECT_FALSE(result.options.seed_demo);
  EXPECT_FALSE(result.options.help);
}

// Mixes both forms: --listen and --web-root take the next argument, --data-dir the text after the
// equals sign; a port of 0 is accepted.
TEST(CliOptions, ReadsEveryOptionInBothForms) {
  const auto result =
      parse({"--listen", "0.0.0.0:0", "--data-dir=/tmp/d", "--web-root", "web", "--seed-demo"});
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.options.listen.host, "0.0.0.0");
  EXPECT_EQ(result.options.listen.port, 0);
  EXPECT_EQ(result.options.data_dir, "/tmp/d");
  EXPECT_EQ(result.options.web_root, "web");
  EXPECT_TRUE(result.options.seed_demo);
}

TEST(CliOptions, ReportsAndIgnoresUnknownOptions) {
  std::string warnings;
  // The unknown --verbose only appears in the warnings, and the --listen after it is still read.
  const auto result = parse({"--verbose", "--listen", "127.0.0.1:9000"}, &warnings);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.options.listen.port, 9000);
  EXPECT_NE(warnings.find("--verbose"), std::string::npos);
}

TEST(CliOptions, MissingOrMalformedValuesAreErrors) {
  EXPECT_TRUE(parse({"--listen"}).error);
  // A port with no host is malformed.
  EXPECT_TRUE(parse({"--listen", "8787"}).error);
  EXPECT_TRUE(parse({"--data-dir"}).error);
  // An equals sign with nothing after it is an error, like a missing value.
  EXPECT_TRUE(parse({"--web-root="}).error);
}

TEST(CliOptions, AllowedOriginsKeepTheDesktopOrigin) {
  EXPECT_EQ(parse({}).options.allow_origins, std::vector<std::string>{"murvane-app://localhost"});
  const auto result = parse({"--allow-origin", "http://localhost:5173"});
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.options.allow_origins,
            (std::vector<std::string>{"murvane-app://localhost", "http://localhost:5173"}));
  // Each rejects on its own ground: no scheme, no host, a path, or an empty scheme.
  for (const char* bad : {"localhost:5173", "http://", "http://a/b", "://x"}) {
    EXPECT_TRUE(parse({"--allow-origin", bad}).error) << bad;
  }
}

TEST(ListenAddress, ParsesHostAndPort) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:8787", true, "127.0.0.1", 8787},
      {"localhost:0", true, "localhost", 0},
      {"[::1]:9000", true, "::1", 9000},
      {"127.0.0.1:65535", true, "127.0.0.1", 65535},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {":8787", false, "", 0},
      {"127.0.0.1:80x", false, "", 0},
      {"::1:8787", false, "", 0},
      {"[::1]8787", false, "", 0},
      {"127.0.0.1:-1", false, "", 0},
  };
  // Host and port are compared only for valid rows; an unbracketed IPv6 host and a bracket not
  // followed by a colon are both refused.
  for (const auto& c : cases) {
    const auto parsed = parse_listen_address(c.text);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
    if (parsed && c.valid) {
      EXPECT_EQ(parsed->host, c.host) << c.text;
      EXPECT_EQ(parsed->port, c.port) << c.text;
    }
  }
}

}  // namespace
}  // namespace murvane::service
