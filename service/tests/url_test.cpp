/*
 * Checks target splitting, percent decoding and query lookup. Fragments are dropped, and a
 * malformed escape gives nullopt rather than a partial string.
 */
#include "http/url.hpp"

#include <gtest/gtest.h>

namespace murvane::service::http {
namespace {

TEST(Url, SplitsTargetIntoPathAndQuery) {
  auto split = split_target("/api/x?access_token=abc&b=1#frag");
  EXPECT_EQ(split.path, "/api/x");
  EXPECT_EQ(split.query, "access_token=abc&b=1");
  split = split_target("/plain");
  EXPECT_EQ(split.path, "/plain");
  EXPECT_EQ(split.query, "");
}

TEST(Url, PercentDecoding) {
  EXPECT_EQ(percent_decode("a%20b%2F%2e"), "a b/.");
  // In percent_decode a plus stays literal, unlike in query values below.
  EXPECT_EQ(percent_decode("a+b"), "a+b");
  EXPECT_EQ(percent_decode("%"), std::nullopt);
  EXPECT_EQ(percent_decode("%4"), std::nullopt);
  EXPECT_EQ(percent_decode("%zz"), std::nullopt);
  EXPECT_EQ(percent_decode("ok%41"), "okA");
}

TEST(Url, QueryParameters) {
  // %2B decodes to a plus while a bare plus becomes a space, so "x%2By+z" yields "x+y z".
  EXPECT_EQ(query_param("a=1&access_token=x%2By+z", "access_token"), "x+y z");
  EXPECT_EQ(query_param("a=1&b", "b"), "");
  // Keys must match whole: "aa" is not "a". A key without "=" gives an empty string, not nullopt.
  EXPECT_EQ(query_param("aa=1", "a"), std::nullopt);
}

}  // namespace
}  // namespace murvane::service::http
