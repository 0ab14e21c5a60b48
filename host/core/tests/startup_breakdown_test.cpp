/*
 * Checks startup_breakdown, which turns the page's timing JSON and the process start time into
 * named stages, and format_startup_breakdown, which prints them on one line with a total. The page
 * marks are milliseconds from the page's timeOrigin. The first stage runs from process start to
 * that origin, and each later stage is the gap between two marks in a row.
 */
#include "murvane/startup_breakdown.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

// Process start in epoch milliseconds, shared by every case; each timeOrigin is set some
// milliseconds after it.
constexpr double kProcessStart = 1'700'000'000'000.0;

TEST(StartupBreakdown, SplitsTheTimeFromProcessStartIntoStages) {
  // The page's clock starts 200 ms after the process.
  const auto stages = startup_breakdown(R"({"timeOrigin": 1700000000200.0, "documentEnd": 6,
      "assetsEnd": 30, "entry": 110, "rendered": 130, "restored": 133, "first-frame": 150})",
                                        kProcessStart);
  ASSERT_TRUE(stages.has_value());
  // Worked from the marks: 200 = timeOrigin minus process start, 6 = documentEnd, 24 = 30 - 6, 80
  // = 110 - 30, 20 = 130 - 110, 3 = 133 - 130 and 17 = 150 - 133.
  const std::vector<std::pair<std::string, double>> expected = {
      {"qt and profile", 200}, {"document", 6},  {"assets", 24},     {"script", 80},
      {"render", 20},          {"hydration", 3}, {"first frame", 17}};
  ASSERT_EQ(stages->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*stages)[i].name, expected[i].first);
    EXPECT_DOUBLE_EQ((*stages)[i].ms, expected[i].second) << expected[i].first;
  }
  // The total of 350 is the 200 ms before the page clock started plus the 150 ms first-frame mark.
  EXPECT_EQ(format_startup_breakdown(*stages),
            "qt and profile 200 ms, document 6 ms, assets 24 ms, script 80 ms, render 20 ms, "
            "hydration 3 ms, first frame 17 ms, total 350 ms");
}

TEST(StartupBreakdown, FilesThatArrivedBeforeTheDocumentEndedCountAsNoTime) {
  const auto stages = startup_breakdown(R"({"timeOrigin": 1700000000100, "documentEnd": 8,
      "assetsEnd": 5, "entry": 50, "rendered": 60, "restored": 61, "first-frame": 70})",
                                        kProcessStart);
  ASSERT_TRUE(stages.has_value());
  // assetsEnd 5 comes before documentEnd 8, so the assets stage is clamped to zero. The script
  // stage is then measured from the later mark: 50 - 8 = 42.
  EXPECT_EQ((*stages)[2].name, "assets");
  EXPECT_DOUBLE_EQ((*stages)[2].ms, 0);
  EXPECT_DOUBLE_EQ((*stages)[3].ms, 42);  // script, from the document's end
}

TEST(StartupBreakdown, IncompleteOrImpossibleTimingsGiveNothing) {
  // Input that is not JSON or not an object gives nullopt, with no partial or negative stages. So
  // do a missing timeOrigin, a missing first-frame mark, a mark given as a string and an origin
  // before process start.
  const char* cases[] = {
      "",
      "not json",
      "[1, 2]",
      R"({"documentEnd": 1, "assetsEnd": 2, "entry": 3, "rendered": 4, "restored": 5,
          "first-frame": 6})",
      // The client's first frame has not been marked yet.
      R"({"timeOrigin": 1700000000100, "documentEnd": 1, "assetsEnd": 2, "entry": 3,
          "rendered": 4, "restored": 5})",
      R"({"timeOrigin": 1700000000100, "documentEnd": "1", "assetsEnd": 2, "entry": 3,
          "rendered": 4, "restored": 5, "first-frame": 6})",
      // A page clock that starts before the process did.
      R"({"timeOrigin": 1699999999000, "documentEnd": 1, "assetsEnd": 2, "entry": 3,
          "rendered": 4, "restored": 5, "first-frame": 6})",
  };
  for (const char* timings : cases) {
    EXPECT_FALSE(startup_breakdown(timings, kProcessStart).has_value()) << timings;
  }
}

}  // namespace
}  // namespace murvane
