/*
 * Tests server moderation helpers against a fixed instant, kNow: timeout_end turns a minutes value
 * or an end time into the end of a timeout, timeout_active compares a stored end with a clock, and
 * path_ids lists the placeholders of a route path that are checked as ids. A second block tests
 * sniff_image_type, which decides an image type from the first bytes of a file.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files/image_sniff.hpp"
#include "servers/ids.hpp"
#include "servers/moderation_rules.hpp"
#include "servers/server_route.hpp"

namespace murvane::service {
namespace {

using namespace std::chrono;
using nlohmann::json;

// Parsing a fixed time keeps every expected end independent of the real clock.
const auto kNow = *servers::parse_iso_time("2030-05-01T12:00:00Z");

TEST(ServerModerationRules, TimeoutEndFollowsDurationOrTime) {
  struct Case {
    const char* name;
    json minutes;  // null when not given
    std::optional<std::string_view> until;
    std::optional<system_clock::time_point> end;
  };
  // Minutes must be a whole JSON number from 1 to kTimeoutMaxMinutes, and an end time must lie
  // after kNow, with one 29 days ahead refused; when both are given the minutes decide.
  const Case cases[] = {
      {"one minute", 1, std::nullopt, kNow + minutes(1)},
      {"28 days", servers::kTimeoutMaxMinutes, std::nullopt, kNow + days(28)},
      {"duration wins over time", 60, "2030-05-01T12:05:00Z", kNow + minutes(60)},
      {"zero minutes", 0, std::nullopt, std::nullopt},
      {"negative", -5, std::nullopt, std::nullopt},
      {"over 28 days", servers::kTimeoutMaxMinutes + 1, std::nullopt, std::nullopt},
      {"fraction", 1.5, std::nullopt, std::nullopt},
      {"text minutes", "60", std::nullopt, std::nullopt},
      {"time ahead", nullptr, "2030-05-01T13:00:00Z", kNow + hours(1)},
      {"time now", nullptr, "2030-05-01T12:00:00Z", std::nullopt},
      {"time in the past", nullptr, "2030-04-30T12:00:00Z", std::nullopt},
      {"time 29 days ahead", nullptr, "2030-05-30T12:00:01Z", std::nullopt},
      {"time not a time", nullptr, "tomorrow", std::nullopt},
      {"nothing given", nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A null JSON value stands for minutes not given, which timeout_end receives as a null
    // pointer.
    const json* minutes = c.minutes.is_null() ? nullptr : &c.minutes;
    EXPECT_EQ(servers::timeout_end(minutes, c.until, kNow), c.end) << c.name;
  }
}

TEST(ServerModerationRules, TimeoutLastsUntilItsEndByTheClock) {
  const std::optional<std::string> until = "2030-05-01T12:00:30Z";
  EXPECT_TRUE(servers::timeout_active(until, kNow));
  EXPECT_TRUE(servers::timeout_active(until, kNow + seconds(29)));
  // At exactly the end time the timeout is over, so the end is exclusive.
  EXPECT_FALSE(servers::timeout_active(until, kNow + seconds(30)));
  EXPECT_FALSE(servers::timeout_active(std::nullopt, kNow));
  // A stored value that is not a time restricts nobody.
  EXPECT_FALSE(servers::timeout_active(std::string("garbage"), kNow));
}

TEST(ServerModerationRules, RoutesCheckEveryIdOfTheirPathInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(servers::path_ids("/api/servers"), V{});
  EXPECT_EQ(servers::path_ids("/api/servers/{serverId}/members/{userId}/ban"),
            (V{"serverId", "userId"}));
  // Codes are not ids: they are looked up as given.
  EXPECT_EQ(servers::path_ids("/api/invites/{code}/join"), V{});
  // Ids are listed in the order they appear in the path.
  EXPECT_EQ(servers::path_ids("/api/servers/{serverId}/channels/categories/{categoryId}"),
            (V{"serverId", "categoryId"}));
}

}  // namespace
}  // namespace murvane::service

namespace murvane::service {
namespace {

TEST(ServerPictures, TypeComesFromTheBytes) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view name;
    std::string_view head;
    std::optional<std::string> type;
  };
  // The sv literals keep the embedded NUL bytes; a view built from a plain literal would stop at
  // the first one.
  const Case cases[] = {
      {"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
      {"gif", "GIF89a\x01\0\x01\0"sv, "image/gif"},
      {"webp", "RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
      {"riff that is not webp", "RIFF\x24\0\0\0WAVEfmt "sv, std::nullopt},
      {"html", "<!doctype html>"sv, std::nullopt},
      {"truncated png", "\x89PNG"sv, std::nullopt},
      {"empty", ""sv, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::sniff_image_type(c.head), c.type) << c.name;
  }
}

}  // namespace
}  // namespace murvane::service
