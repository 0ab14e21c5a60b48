/*
 * Checks resize_edges_at, which gives the edge flags for a point in a window of a given size and
 * band width. A point inside an edge's band gets that edge's flag, and a corner gets two. A point
 * outside the window, or a band of zero, gives kNoEdge.
 */
#include "murvane/window_edges.hpp"

#include <gtest/gtest.h>

namespace murvane {
namespace {

TEST(WindowEdges, BandsAndCorners) {
  struct Case {
    int x, y;
    unsigned edges;
  };
  // A 100 x 50 window with a 5 pixel band.
  const Case cases[] = {
      {50, 25, kNoEdge},
      {0, 25, kLeftEdge},
      {4, 25, kLeftEdge},
      {5, 25, kNoEdge},
      {99, 25, kRightEdge},
      {95, 25, kRightEdge},
      {94, 25, kNoEdge},
      {50, 0, kTopEdge},
      {50, 49, kBottomEdge},
      {0, 0, kTopEdge | kLeftEdge},
      {99, 49, kBottomEdge | kRightEdge},
      {-1, 25, kNoEdge},
      {100, 25, kNoEdge},
      {50, 50, kNoEdge},
  };
  // The right band starts at width minus band, 95, so 94 is not in it. 99 is the last pixel, and x
  // = 100 or y = 50 is already outside.
  for (const auto& c : cases) {
    EXPECT_EQ(resize_edges_at(c.x, c.y, 100, 50, 5), c.edges) << c.x << "," << c.y;
  }
  EXPECT_EQ(resize_edges_at(0, 0, 100, 50, 0), kNoEdge);
}

}  // namespace
}  // namespace murvane
