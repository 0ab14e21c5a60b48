/*
 * Returns a bitmask of the window edges lying within band pixels of a point; corners set two bits,
 * and points outside give kNoEdge.
 */
#include "murvane/window_edges.hpp"

namespace murvane {

unsigned resize_edges_at(int x, int y, int width, int height, int band) {
  if (x < 0 || y < 0 || x >= width || y >= height || band <= 0) return kNoEdge;
  unsigned edges = kNoEdge;
  if (y < band) edges |= kTopEdge;
  if (y >= height - band) edges |= kBottomEdge;
  if (x < band) edges |= kLeftEdge;
  if (x >= width - band) edges |= kRightEdge;
  return edges;
}

}  // namespace murvane
