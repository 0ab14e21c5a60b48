#pragma once

namespace murvane {

// Edges of a frameless window, as a bit set.
enum WindowEdge : unsigned {
  kNoEdge = 0,
  kTopEdge = 1,
  kLeftEdge = 2,
  kRightEdge = 4,
  kBottomEdge = 8,
};

// The edges whose resize band (`band` pixels wide, inside the window) contains
// the point (x, y) of a window of the given size. Corners give two edges.
unsigned resize_edges_at(int x, int y, int width, int height, int band);

}  // namespace murvane
