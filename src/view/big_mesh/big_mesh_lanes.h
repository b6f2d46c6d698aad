// Floats of a big mesh side by side, for the loops that pass over every
// vertex or face of a map: a vertex's position (with the float after it) in
// one load, and a box's bounds on the three axes widened with one minimum and
// one maximum. Lane by lane they answer exactly as the scalar steps they
// stand for: the minimum and the maximum as eBigMesh::WidenBox's comparisons
// (also for values that are no number and for zeros of either sign), the
// centroid's cells as eBigMesh::eGrid::eCoordinates::Centroid. A fourth lane
// is carried along and never stored.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/box3.h"
#include "math/vec3.h"

// x, y, z and whatever follows.
using eBigMeshLanes = float __attribute__((vector_size(16)));
// Lane masks of the same, or the bits of its floats.
using eBigMeshMasks = int32_t __attribute__((vector_size(16)));
// Four vertex numbers of the index list.
using eBigMeshIndexLanes = uint32_t __attribute__((vector_size(16)));
// x and y of a centroid, widened.
using eBigMeshWideLanes = double __attribute__((vector_size(16)));
using eBigMeshWideMasks = int64_t __attribute__((vector_size(16)));
using eBigMeshCellLanes = int32_t __attribute__((vector_size(8)));

// Whether each of `count` vertices of `stride` bytes in a copy of `bytes`
// has 16 bytes, so that a position is read with the float after it in one
// load.
inline bool BigMeshVerticesHoldLanes(int32_t stride, int32_t count, size_t bytes) {
  return stride >= 16 && count >= 0 && bytes >= static_cast<size_t>(count) * static_cast<size_t>(stride);
}

// The 16 bytes at `at`: a position and the 4 bytes after it (for vertices
// of 16 bytes or more).
inline eBigMeshLanes LoadBigMeshLanes(const uint8_t* at) {
  eBigMeshLanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

// The 12 bytes of a position at `at`, the fourth lane zero (for vertices
// narrower than 16 bytes).
inline eBigMeshLanes LoadBigMeshPositionLanes(const uint8_t* at) {
  float p[3];
  std::memcpy(p, at, sizeof p);
  return eBigMeshLanes{p[0], p[1], p[2], 0.0f};
}

// WidenBox on every lane: each bound takes the point only where the
// comparison says it lies beyond, as the scalar steps do.
inline void WidenBigMeshLanes(eBigMeshLanes& low, eBigMeshLanes& high, eBigMeshLanes p) {
  low = p < low ? p : low;
  high = p > high ? p : high;
}

inline void LoadBigMeshBoxLanes(const Box3& box, eBigMeshLanes& low, eBigMeshLanes& high) {
  low = eBigMeshLanes{box.min.x, box.min.y, box.min.z, 0.0f};
  high = eBigMeshLanes{box.max.x, box.max.y, box.max.z, 0.0f};
}

inline void StoreBigMeshBoxLanes(Box3& box, eBigMeshLanes low, eBigMeshLanes high) {
  box.min = Vec3(low[0], low[1], low[2]);
  box.max = Vec3(high[0], high[1], high[2]);
}

// The cells of a centroid along x and y from the sums of its corners in
// lanes 0 and 1, with the reciprocal of three cells: Centroid's steps on
// both lanes at once. False, naming no cell, where either lane is far out,
// no number or near a cell's edge; there Centroid itself divides.
inline bool BigMeshCentroidCells(eBigMeshLanes sum, double inverseThird, int32_t& x, int32_t& y) {
  const eBigMeshWideLanes q =
      __builtin_convertvector(__builtin_shufflevector(sum, sum, 0, 1), eBigMeshWideLanes) * inverseThird;
  const eBigMeshWideLanes zero = {0.0, 0.0};
  const eBigMeshWideLanes one = {1.0, 1.0};
  const auto size = std::bit_cast<eBigMeshWideLanes>(std::bit_cast<eBigMeshWideMasks>(q) & INT64_MAX);
  const eBigMeshWideMasks near = size < 0x1p27;
  // Only values an int holds are truncated (a lane that is not one is
  // refused below in any case).
  const eBigMeshWideLanes held = near ? q : zero;
  eBigMeshWideLanes cell = __builtin_convertvector(__builtin_convertvector(held, eBigMeshCellLanes), eBigMeshWideLanes);
  cell -= held < cell ? one : zero;
  const eBigMeshWideLanes rest = held - cell;
  const eBigMeshWideLanes margin = size * 0x1p-20 + 0x1p-60;
  const eBigMeshWideMasks good = near & (rest > margin) & (rest < 1.0 - margin);
  if (!(good[0] & good[1])) return false;
  x = static_cast<int32_t>(cell[0]);
  y = static_cast<int32_t>(cell[1]);
  return true;
}
