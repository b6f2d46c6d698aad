// The range of dialog coordinates. Locations and sizes are plain ints, added
// up along the tree (a dialog's screen position is the sum of its own and
// its ancestors' locations) and with each other (a location plus a size is
// an edge). So that none of these sums can overflow:
//
// - a location or size that comes from outside the program (a page script's
//   size and location actions, the dialog boxes' and server windows' saved
//   states) is clamped into [-kCoordinateLimit, kCoordinateLimit] where it is
//   read. The limit is far beyond any screen and still holds the special
//   locations (eDialog::kCentre, kFarEdge); a location plus a size, or an
//   edge minus a size, stays well inside an int.
// - the sums along the tree (ToScreen, ToLocal, hit-testing, the drawing
//   context's frames) are made in 64 bits and saturate at kReachLimit, whose
//   double still fits: an edge, a width or a small offset taken from such a
//   sum cannot overflow either. A dialog that far out is off every screen,
//   so nothing shown or hit changes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/rect.h"

namespace GUI {

inline constexpr int32_t kCoordinateLimit = 1 << 29;
inline constexpr int32_t kReachLimit = (1 << 30) - 1;

// The value clamped into [-kCoordinateLimit, kCoordinateLimit].
constexpr int32_t ClampCoordinate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

constexpr tPoint2<int> ClampCoordinates(const tPoint2<int>& point) {
  return {ClampCoordinate(point.x), ClampCoordinate(point.y)};
}

// A sum along the tree: the value clamped into [-kReachLimit, kReachLimit].
constexpr int32_t Saturated(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kReachLimit, kReachLimit));
}

}  // namespace GUI
