// The squad placer: spreads a squad's members into a formation. It works on
// circles, one per member (the centre on the ground plane and the member's
// footprint radius), and moves the centres, never the radii, until the
// circles keep a minimum gap, stay linked within a link distance and fit in
// a radius. A small relaxation with fixed pass counts (five for a
// placement, four for a pull-in), quadratic in the circles; its output
// depends only on the circles and the three distances. Every call keeps its
// own lists, so calls never share state.
//
// Distances are world units (the squad passes its metres times 20).
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec2.h"

class eActor;

namespace Actor {

struct ePlacerPoint {
  float x = 0.0f;
  float y = 0.0f;
  float radius = 0.0f;
};

// The distance between the circles' surfaces: negative when they overlap.
float SurfaceDistance(const ePlacerPoint& a, const ePlacerPoint& b);

class eSquadPlacer {
 public:
  // The placer changes the caller's list in place.
  eSquadPlacer(std::vector<ePlacerPoint>& points, float minGap, float linkDistance, float radius);

  // A member's circle: its position and footprint radius.
  static ePlacerPoint MakePoint(const eActor& member);

  // Five passes of grouping, attraction between groups, fitting the radius
  // and one separation step.
  void Place();
  // Nothing with fewer than two circles; otherwise four passes, each
  // moving every circle farther than the radius from the centre onto
  // 0.9 x radius on its direction (last circle first), then one
  // separation step.
  void PullIn(const Vec2& centre, float radius, float minGap);

  // The steps.
  void BuildGroups();
  void FloodGroup(int32_t j, int32_t seed);
  // The circles a of group g and b of another group nearest to each other
  // (the first strictly nearest pair); false when no other group exists.
  bool NearestPair(int32_t g, int32_t& a, int32_t& b) const;
  void MoveGroup(int32_t g, const Vec2& offset);
  void FitRadius();
  void Separate(float minGap);

  const std::vector<int32_t>& GetGroups() const { return group_; }
  int32_t GetGroupCount() const { return groupCount_; }

 private:
  void AttractGroups();

  std::vector<ePlacerPoint>& points_;
  float minGap_;
  std::vector<int32_t> group_;
  int32_t groupCount_ = 0;
  float linkDistance_;
  float radius_;
};

}  // namespace Actor
