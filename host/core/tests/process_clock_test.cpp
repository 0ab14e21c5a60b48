/*
 * Tests reading a process's start time, in clock ticks, from /proc stat text, and checks that this
 * process's age in milliseconds can be read.
 */
#include "murvane/process_clock.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

TEST(ProcessClock, ReadsTheStartTimeField) {
  // After the closing parenthesis come the state and then fields 4 to 21, so 987654 sits in field
  // 22, the start time.
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 20 21";
  EXPECT_EQ(parse_stat_start_ticks("42 (murvane)" + tail), 987654u);
  // Command names may contain spaces and parentheses.
  EXPECT_EQ(parse_stat_start_ticks("42 (a) b (c d)" + tail), 987654u);
  // A missing parenthesised name, too few fields, or a non-number in field 22 each give nullopt.
  EXPECT_EQ(parse_stat_start_ticks("42 murvane S 1 2"), std::nullopt);
  EXPECT_EQ(parse_stat_start_ticks("42 (murvane) S 1 2 3"), std::nullopt);
  EXPECT_EQ(parse_stat_start_ticks("42 (m) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x1 20"),
            std::nullopt);
}

TEST(ProcessClock, AgeOfThisProcessIsAvailable) {
  const auto age = process_age_ms();
  ASSERT_TRUE(age.has_value());
  EXPECT_GE(*age, 0.0);
}

}  // namespace
}  // namespace murvane
