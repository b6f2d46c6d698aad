/*
 * Walks a launch parabola chord by chord until something is struck or the path leaves the allowed
 * area. Run clears the results and repeats Step; Step advances the clock, picks the length of the
 * following chord and hands the present one to TraceSegment. TraceSegment moves the current point
 * and the travelled distance along and leaves at most one record in the caller's list. It can also
 * be called directly after Init to trace a path made of given points.
 */
#include "items/weapons/ballistic_probe.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "entity/game_entity/game_entity.h"
#include "scene/camera/clip_regions.h"

namespace Actor {

Core::eConsoleVariable g_maxAltitude("g_maxAltitude", 1000.0f);

namespace {

float SquaredDistance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

Vec3 Midpoint(const Vec3& a, const Vec3& b) { return Vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f); }

}  // namespace

// The whole object is reset first, so gravity, flags and recorder must be set after Init.
void eBallisticProbe::Init(eGameEntity* excluded, std::vector<Scene::eTraceHit>* results, const Vec3& start,
                           const Vec3& velocity) {
  *this = eBallisticProbe();
  excluded_ = excluded;
  results_ = results;
  start_ = start;
  velocity_ = velocity;
  current_ = start;
}

eBallisticProbe& eBallisticProbe::SetFlags(uint32_t flags) {
  constexpr uint32_t kTests = Scene::eLineTrace::kTestGround | Scene::eLineTrace::kTestEntities;
  flags_ = (flags & kTests) ? flags : (flags_ | flags);
  return *this;
}

Vec3 eBallisticProbe::PointAt(double time) const {
  const float t = static_cast<float>(time);
  return Vec3(start_.x + velocity_.x * t, start_.y + velocity_.y * t,
              start_.z + velocity_.z * t - t * t * gravity_ * 0.5f);
}

void eBallisticProbe::Run() {
  if (results_) results_->clear();
  // A steep vertical launch, or NaN in both horizontal speeds, ends here with empty results and
  // nothing recorded.
  if (!(std::fabs(velocity_.x) > 0.00001f || std::fabs(velocity_.y) > 0.00001f)) return;
  while (Step()) {
  }
}

bool eBallisticProbe::Step() {
  if (recorder_) recorder_->push_back(current_);
  time_ += step_;
  const Vec3 to = PointAt(static_cast<double>(time_));

  // Above the ceiling on the way up: on to the same height on the way down.
  // Only while rising: a path that starts above the ceiling, or is past its
  // top, would be sent back in time and never end.
  const float rising = velocity_.z - gravity_ * static_cast<float>(time_);
  if (to.z > g_maxAltitude.GetFloat() && std::fabs(gravity_) >= 0.00001f && rising > 0.0f) {
    // Twice the time to the top, plus 1 ms so that the cast cannot land short: rising 0.1 under
    // 0.0001962 skips 1020 ms.
    time_ += static_cast<int64_t>(rising * 2.0f / gravity_ + 1.0f);
    current_ = PointAt(static_cast<double>(time_));
    return true;
  }

  // The step for the next call: halved where this chord strays from the
  // path, doubled where the next one would not.
  const Vec3 half = PointAt(static_cast<double>(time_) - step_ * 0.5);
  // Under default gravity the step goes 20, 40, 80, 160 and stays: a 320 ms chord would stray
  // about 2.5 units, over the limit of 2.
  if (SquaredDistance(half, Midpoint(current_, to)) >= tolerance_) {
    step_ = std::max(1, step_ / 2);
  } else if (SquaredDistance(to, Midpoint(current_, PointAt(static_cast<double>(time_ + step_)))) < tolerance_) {
    step_ = std::min(kLongestStep, step_ * 2);
  }

  if (TraceSegment(to)) {
    if (recorder_) recorder_->push_back(current_);
    return false;
  }
  Vec3 inside = current_;
  // A copy is tested, so the end point stays where the path left the area.
  return !Scene::Clippers().GetForEntity(excluded_).ClampPoint(inside, 0.0f);
}

bool eBallisticProbe::TraceSegment(const Vec3& to) {
  ++traces_;
  std::vector<Scene::eTraceHit> hits;
  Scene::eLineTrace trace(flags_, excluded_, 0);
  trace.SetSegment(current_, to);
  trace.Run(&hits);
  for (const Scene::eTraceHit& hit : hits) {
    const bool ground = hit.kind == Scene::eTraceHit::kTerrain || hit.kind == Scene::eTraceHit::kWater;
    if (!ground && hit.kind != Scene::eTraceHit::kEntityVolume) continue;
    Scene::eTraceHit result = hit;
    // Water is reported as terrain.
    result.kind = ground ? Scene::eTraceHit::kTerrain : Scene::eTraceHit::kEntityVolume;
    result.distance = distance_ + hit.distance;
    if (!ground) result.volume = hit.volume;
    distance_ = result.distance;
    current_ = hit.point;
    if (results_) {
      results_->clear();
      results_->push_back(result);
    }
    return true;
  }
  distance_ += std::sqrt(SquaredDistance(to, current_));
  current_ = to;
  if (results_) results_->clear();
  return false;
}

}  // namespace Actor
