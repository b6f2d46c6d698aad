// Obstacle edge covers: the outline of each obstacle area of a
// cover-providing entity is walked, the cover it gives is measured with
// horizontal probes at seven heights, runs of one kind are found along each
// edge, and spots are placed along the runs in one or two rows, with corner
// spots where a full-height wall ends.
#pragma once

#include <cstdint>
#include <vector>

#include "math/box3.h"
#include "math/vec2.h"
#include "cover/cover_spot.h"
#include "scene/terrain/occluder_set.h"

class eGameEntity;

namespace Cover {

class eRequest;

// The probe heights 1..7 above the ground at a probe's start.
inline constexpr float kProbeHeights[7] = {0.3f * kMetre,  0.4f * kMetre,  0.7f * kMetre, 0.85f * kMetre,
                                           1.26f * kMetre, 1.35f * kMetre, 1.64f * kMetre};
// The two collision category masks of the probes.
inline constexpr uint32_t kProbeMask = 0x186012;
inline constexpr uint32_t kWideProbeMask = 0x186016;

int32_t GetHideLevelForHeight(float h);
int32_t GetFireLevelForHeight(float h);
int32_t GetKindForHeight(float h);

// The collision objects in a probe volume, gathered once for an area.
class eProbeSet {
 public:
  // The objects in the volume, the unit's own left out; the wide mask or the
  // default one.
  void Init(const Box3& volume, const eGameEntity* unit, bool wide);
  // Whether the horizontal segment at the height above the ground at from
  // hits nothing.
  bool IsFreeAt(const Vec2& from, const Vec2& to, float height);
  // The height of the cover the segment meets (0 when none), from the first
  // free probe.
  float GetCoverHeight(const Vec2& from, const Vec2& to);

 private:
  Scene::eOccluderSet objects_;
};

// Walks one area's edges and places its spots into the request.
class eEdgeScanner {
 public:
  eEdgeScanner(eRequest& request, const eGameEntity& entity, eProbeSet& probes);

  void ScanEdge(const Vec2& p0, const Vec2& p1);
  void ScanCircle(const Vec2& centre, float radius);
  // Measures the cover at the point again and appends a spot of the kind it
  // finds there; whether one was appended.
  bool AddSpot(const Vec2& point, int32_t row);

 private:
  struct eRun {
    float start;
    float end;
    int32_t kind;
  };

  void SetEdge(const Vec2& p0, const Vec2& p1);
  void PlaceAt(float t, int32_t row);
  Vec2 PointAt(float t) const;
  int32_t ClassifyAt(float t);
  void RefineStart(eRun& run, float limit);
  void RefineEnd(eRun& run, float limit);
  Vec2 Right() const { return Vec2(u_.y, -u_.x); }
  Vec2 Forward() const { return Vec2(-u_.y, u_.x); }

  eRequest& request_;
  const eGameEntity& entity_;
  eProbeSet& probes_;
  Vec2 p0_;
  Vec2 p1_;
  Vec2 u_{1.0f, 0.0f};
  float length_ = 0.0f;
  std::vector<eRun> runs_;
};

}  // namespace Cover
