// The segment arithmetic the network's cells share: clipping to a half
// plane and to a cell square, classifying against a split line.
#pragma once

#include <cmath>

#include "math/vec2.h"
#include "pather/network.h"

namespace Pather::Network {

// The plain vector arithmetic of the network code (the math layer keeps its
// vectors operator-free).
inline Vec2 operator+(const Vec2& a, const Vec2& b) { return Vec2(a.x + b.x, a.y + b.y); }
inline Vec2 operator-(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); }
inline Vec2 operator*(const Vec2& a, float s) { return Vec2(a.x * s, a.y * s); }

}  // namespace Pather::Network

namespace Pather::Network::Geometry {

inline constexpr float kEpsilon = 0.01f;

inline float Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }

// Keeps the part with (p - q) . n > 0; false when nothing remains. Ends
// within kEpsilon of the line count as on it, so a segment along the line
// is dropped.
inline bool ClipHalfPlane(Vec2& start, Vec2& extent, const Vec2& q, const Vec2& n) {
  const float m = DotProduct(start - q, n);
  const float t = DotProduct(extent, n);
  if (std::fabs(m) < kEpsilon) return t >= kEpsilon;
  const float u = m + t;
  if (std::fabs(u) < kEpsilon || (m > 0.0f) == (u > 0.0f)) return m >= 0.0f;
  const float s = -m / t;
  if (m > 0.0f) {
    extent = extent * s;
  } else {
    start = start + extent * s;
    extent = extent * (1.0f - s);
  }
  return true;
}

inline bool ClipToSquare(Vec2& start, Vec2& extent, const Vec2& lo, const Vec2& hi) {
  return ClipHalfPlane(start, extent, lo, Vec2(1.0f, 0.0f)) && ClipHalfPlane(start, extent, lo, Vec2(0.0f, 1.0f)) &&
         ClipHalfPlane(start, extent, hi, Vec2(-1.0f, 0.0f)) && ClipHalfPlane(start, extent, hi, Vec2(0.0f, -1.0f));
}

enum class eSide { Negative, Positive, Crossing, OnLine };

// Where the segment lies against the line normal . p + offset = 0; for a
// crossing one, the parameter of the crossing.
inline eSide Classify(const Vec2& normal, float offset, const Vec2& start, const Vec2& extent, float& cut) {
  const float h = DotProduct(normal, start) + offset;
  const float t = DotProduct(normal, extent);
  if (std::fabs(h) < kEpsilon) {
    if (std::fabs(t) < kEpsilon) return eSide::OnLine;
    return t > 0.0f ? eSide::Positive : eSide::Negative;
  }
  const float u = h + t;
  if (std::fabs(u) < kEpsilon || u * h > 0.0f) return h > 0.0f ? eSide::Positive : eSide::Negative;
  cut = -h / t;
  return eSide::Crossing;
}

inline eSplit MakeSplit(const Vec2& start, const Vec2& extent, int32_t parent) {
  eSplit split;
  Vec2 d(1.0f, 0.0f);
  const float lengthSquared = extent.LengthSquared();
  if (lengthSquared > 0.00001f) d = extent * (1.0f / std::sqrt(lengthSquared));
  split.normal = Vec2(d.y, -d.x);
  split.offset = -DotProduct(split.normal, start);
  split.inner = 0;
  split.outer = 0;
  split.parent = parent;
  return split;
}

inline bool IsRecord(int32_t child) { return (static_cast<uint32_t>(child) & eSplit::kRecordBit) != 0; }
inline int32_t RecordIndex(int32_t child) { return static_cast<int32_t>(static_cast<uint32_t>(child) & ~eSplit::kRecordBit); }
inline int32_t EncodeRecord(int32_t index) { return static_cast<int32_t>(static_cast<uint32_t>(index) | eSplit::kRecordBit); }

}  // namespace Pather::Network::Geometry
