// Straight movement and the quick questions built on it: the straight-path
// query with its two-point path, the blocked-point test, boundary and reach
// searches along a line, free points near a unit, and the price of
// trajectory segments and locomotion paths.
//
// The jittered samplings and the random queries draw from the current
// random generator (the game's during a quant), so the order of the queries
// changes later draws.
#pragma once

#include <cstdint>

#include "math/vec2.h"
#include "pather/cost_integration.h"
#include "pather/unit.h"

class eBoundingArea;
class eGameEntity;

namespace Locomotion {
class eCursor;
class ePath;
}  // namespace Locomotion
namespace Trajectory {
class eBasic;
}

namespace Pather {

struct ePathBuffer;

// The longest step of a straight-path walk.
inline constexpr float kStraightStep = 16.0f;

class eStraightPath {
 public:
  // Copies the unit and both points; the end is clamped into the unit's
  // bounds.
  void Init(const eUnit& unit, const Vec2& start, const Vec2& end);
  // The obstacles under the whole segment's footprint, then terrain in
  // 1 + floor(length / 16) steps whose ends before the last are jittered by
  // up to half a step; kImpassableCost with the blocker when blocked.
  float GetCost(eBlockInfo* info);
  // Whether GetCost would answer less than the limit, with the same draws.
  // The cache, made for the unit over a box holding both ends, answers the
  // terrain; a walk whose answer a bound of the rest already shows stops
  // reading the terrain (its draws are still made).
  bool IsCostBelow(float limit, eTerrainFactorCache& cache);
  float GetLength() const;
  // The path end, start with the cost; valid. Returns the cost.
  float MakePath(float cost, ePathBuffer& path) const;
  // Moves the end back to where the footprint first touches one of the
  // entity's obstacle areas (within 1/64 of the segment); nothing when the
  // footprint meets none.
  void ClipToEntity(const eGameEntity& entity);

  const Vec2& GetStart() const { return start; }
  const Vec2& GetEnd() const { return end; }

  bool endClamped = false;
  eUnit unit;
  Vec2 start;
  Vec2 end;

 private:
  // The terrain steps of GetCost from the sum, compared with the limit.
  bool WalkBelow(float sum, int32_t steps, float limit, eTerrainFactorCache& cache) const;
};

// Whether the point is impassable for the unit.
bool IsBlocked(const eUnit& unit, const Vec2& point);

// Whether any obstacle of the scene meets the area.
bool AreaHitsObstacle(const eBoundingArea& area);
// The point where the segment crosses into the area, by bisection to within
// the precision: the last point outside, or with `inside` the first point
// inside. Coincident ends: the end when inside is asked, else the start.
Vec2 FindAreaBoundary(const Vec2& start, const Vec2& end, const eBoundingArea& area, float precision, bool inside);
// Walks from start towards end in equal steps of at most 16 and stops
// before the first step that makes the sum impassable: out is the last point
// reached (the start when the first step fails). Returns the sum.
float FindFarthestReachable(const eUnit& unit, const Vec2& start, const Vec2& end, Vec2& out);
// Whether every sampled point of the half-disc sector is blocked.
bool IsSectorBlocked(const eUnit& unit, const Vec2& centre, const Vec2& direction, float radius, int32_t samples);
// A free point within 1.3^exponent radii of the unit's actor; false after
// the tries (or without an actor).
bool FindFreePointNear(const eUnit& unit, Vec2& out, int32_t exponent, int32_t tries);
// The straight path from the unit's actor to the point, its cost the length.
void MakeDirectPath(const eUnit& unit, const Vec2& point, ePathBuffer& path);

// The obstacle-integrated cost along the segment from parameter `from` to
// `to` in jittered steps of about 16 units.
float GetTrajectoryCost(const eUnit& unit, const Trajectory::eBasic& segment, float from, float to, eBlockInfo* info);
// The sum over every segment of the path; blocked: kImpassableCost and the
// index of the segment, else the count.
float GetLocomotionTaskCost(const eUnit& unit, const Locomotion::ePath& path, int32_t& segment);
// The cost ahead of the cursor over the distance, in jittered steps of about
// 10 units; covered = how far the walk got.
float WalkLocomotionCost(const eUnit& unit, const Locomotion::eCursor& cursor, float distance, float& covered,
                         eBlockInfo* info);

}  // namespace Pather
