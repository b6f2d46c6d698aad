// The outline of an area for point queries: the nearest point of its core
// (a capsule's segment, the long middle line of an oriented box, else the
// centre of its bounding circle), and the signed distance from a point to
// its outline with the nearest outline point.
#pragma once

#include "math/vec2.h"
#include "geometry/bounding_area.h"

class AreaOutline {
 public:
  // The area must outlive the record when it is a capsule or an oriented box.
  explicit AreaOutline(const eBoundingArea& area);

  // The point of the core nearest to p.
  Vec2& ClosestCorePoint(Vec2& out, const Vec2& p) const;
  // The distance from p to the outline, negative inside, with the nearest
  // outline point. Capsules and oriented boxes measure their own outline;
  // every other area measures its bounding circle.
  float SignedDistance(Vec2& nearest, const Vec2& p) const;

 private:
  const eBoundingCapsule2* capsule_ = nullptr;
  const eBoundingObb2* box_ = nullptr;
  eBoundingCircle2 circle_;
};
