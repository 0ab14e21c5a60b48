// How the service builds its hub: the open-groups switch is for loopback
// addresses only.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_options.hpp"
#include "service_app.hpp"
#include "test_support.hpp"

namespace murvane::service {
namespace {

namespace net = boost::asio;

TEST(HubOpenGroups, IsAnOptInFlag) {
  std::ostringstream warnings;
  const char* plain[] = {"murvane-service"};
  EXPECT_FALSE(parse_cli_options(1, plain, warnings).options.hub_open_groups);
  const char* open[] = {"murvane-service", "--hub-open-groups"};
  EXPECT_TRUE(parse_cli_options(2, open, warnings).options.hub_open_groups);
  EXPECT_TRUE(warnings.str().empty());
}

TEST(HubOpenGroups, IsRefusedOffLoopback) {
  testing::TempDir dir;
  auto state = open_service_state(dir.path() / "data", dir.path() / "web");
  ASSERT_TRUE(state->hub);
  const auto* before = state->hub.get();
  for (const char* address : {"0.0.0.0", "192.0.2.7", "::"}) {
    EXPECT_THROW(open_hub_groups(*state, {net::ip::make_address(address), 8787}), StartupError)
        << address;
    EXPECT_EQ(state->hub.get(), before) << address;
  }
  EXPECT_NO_THROW(open_hub_groups(*state, {net::ip::make_address("127.0.0.1"), 8787}));
  EXPECT_NO_THROW(open_hub_groups(*state, {net::ip::make_address("::1"), 8787}));
  // What the open hub allows is covered end to end (e2e/hub.test.ts).
  EXPECT_TRUE(state->hub);
}

}  // namespace
}  // namespace murvane::service
