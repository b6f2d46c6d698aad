// The ballistic path probe: where a projectile launched from a point with a
// velocity would first hit, without launching one. It walks the parabola
// in time steps that adapt to its curvature (halved where a chord strays
// 0.1 m or more from the path, doubled where the next chord would not),
// traces each chord against the scene and stops at the first terrain,
// water or blocking hit volume, or when the path leaves the scene area of
// the excluded entity's player. A stretch of an arc above `g_maxAltitude`
// is jumped over: nothing up there is traced.
//
//   std::vector<Scene::eTraceHit> hits;
//   Actor::eBallisticProbe probe;
//   probe.Init(shooter, &hits, muzzle, velocity);
//   probe.Run();  // hits: empty, or one record of kind 1 or 4
//
// A value object on the caller's stack; it runs the scene's line trace, so
// it belongs to the simulation thread.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec3.h"
#include "scene/terrain/line_trace.h"

class eGameEntity;

namespace Core {
class eConsoleVariable;
}

namespace Actor {

// The ceiling of ballistic arcs (world units), shared with flying bullets.
extern Core::eConsoleVariable g_maxAltitude;

class eBallisticProbe {
 public:
  // The flags of the scene trace: ground, entities, hit volumes of the
  // bullet category.
  static constexpr uint32_t kDefaultFlags = Scene::eLineTrace::kTestGround | Scene::eLineTrace::kTestEntities |
                                            Scene::eLineTrace::kTestVolumes | Scene::eLineTrace::kCategoryBullet;
  static constexpr float kTolerance = 4.0f;  // (0.1 m in world units) squared
  static constexpr int32_t kFirstStep = 20;  // ms
  // The step never grows past this (about 17 minutes of flight), so that a
  // straight path does not double it into overflow.
  static constexpr int32_t kLongestStep = 1 << 20;

  // The results list is the caller's and holds at most one record after Run.
  void Init(eGameEntity* excluded, std::vector<Scene::eTraceHit>* results, const Vec3& start, const Vec3& velocity);
  // Flags holding a test (ground or entities) replace the trace flags;
  // others are added to them.
  eBallisticProbe& SetFlags(uint32_t flags);
  // When set, receives every point reached, for drawing.
  void SetRecorder(std::vector<Vec3>* recorder) { recorder_ = recorder; }
  void SetGravity(float gravity) { gravity_ = gravity; }

  // Empties the results, then steps until the path hits or leaves the
  // scene area. A launch without horizontal speed is not probed.
  void Run();
  // One chord; false when the walk is over.
  bool Step();
  // Traces the chord from the current point to `to`: true on a hit, which
  // becomes the one result.
  bool TraceSegment(const Vec3& to);

  // The point of the path at a time (ms) since the launch.
  Vec3 PointAt(double time) const;

  int32_t GetStep() const { return step_; }
  int64_t GetTime() const { return time_; }
  float GetDistance() const { return distance_; }
  const Vec3& GetCurrent() const { return current_; }
  uint32_t GetFlags() const { return flags_; }
  // How many chords were traced.
  int32_t GetTraceCount() const { return traces_; }

 private:
  float tolerance_ = kTolerance;
  int32_t step_ = kFirstStep;
  // 64 bits: a slow straight path may fly longer than 32 bits of ms.
  int64_t time_ = 0;
  float gravity_ = 0.0001962f;
  float distance_ = 0.0f;
  uint32_t flags_ = kDefaultFlags;
  eGameEntity* excluded_ = nullptr;
  Vec3 start_;
  Vec3 velocity_;
  Vec3 current_;
  std::vector<Scene::eTraceHit>* results_ = nullptr;
  std::vector<Vec3>* recorder_ = nullptr;
  int32_t traces_ = 0;
};

}  // namespace Actor
