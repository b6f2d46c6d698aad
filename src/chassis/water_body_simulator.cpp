/*
 * Holds a simulated hull up by adding vertical forces to its body before the base simulator steps
 * it. Attach records how many volumes float, and the start of a simulation measures the hull's
 * extent. Each step then looks for the floating volumes again: while none has been lost the lift
 * acts at four corners, otherwise at the centres of those that remain. A point that is not in
 * water or not deep enough gets no force.
 */
#include "chassis/water_body_simulator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "chassis/chassis_manager.h"
#include "chassis/chassis_water.h"
#include "core/tag.h"
#include "core/unit_constants.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/rigid_body.h"
#include "geometry/simulated_entity.h"
#include "geometry/volume_record.h"
#include "math/mat34.h"

namespace Actor {

namespace {

const eBodySimulatorRegistrar g_waterborneSimulator("water", CreateSimulator<eWaterborneSimulator>);

constexpr uint16_t kFloating = Entity::eVolume::kFloat;

float Along(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

eChassisWater* eWaterborneSimulator::GetWaterChassis() const {
  auto* actor = dynamic_cast<eActor*>(entity_);
  if (!actor) return nullptr;
  if (eChassisWater* current = eChassisWater::From(actor->GetChassis())) return current;
  const eChassisManager* manager = GetChassisManager(actor);
  return manager ? eChassisWater::From(manager->Find(eTag("water"))) : nullptr;
}

// This count is the baseline for AddBuoyancy, which takes the hull as holed once fewer volumes
// carry the flag.
void eWaterborneSimulator::Attach() {
  floatingCount_ = 0;
  if (!entity_) return;
  for (const Physics::eVolumeRecord* volume : entity_->GetVolumes()) {
    if (volume && (volume->flags & kFloating)) ++floatingCount_;
  }
}

void eWaterborneSimulator::OnSimulation(bool started) {
  eBodySimulator::OnSimulation(started);
  if (started) MeasureHull();
}

void eWaterborneSimulator::MeasureHull() {
  hullLength_ = kDefaultHullExtent;
  hullWidth_ = kDefaultHullExtent;
  if (!entity_) return;
  std::vector<eSamplePoint> points;
  CollectPoints(*entity_, kFloating, points);
  if (points.empty()) return;
  const Mat34& frame = entity_->GetTransform();
  // The projections are not relative to the hull's origin; the offset cancels in the difference,
  // so 100 and 160 give 60. Starting from the first point keeps a false 0 out of the range.
  float lowLength = Along(points.front().point, frame.R0);
  float highLength = lowLength;
  float lowWidth = Along(points.front().point, frame.R1);
  float highWidth = lowWidth;
  for (const eSamplePoint& sample : points) {
    const float length = Along(sample.point, frame.R0);
    const float width = Along(sample.point, frame.R1);
    lowLength = std::min(lowLength, length);
    highLength = std::max(highLength, length);
    lowWidth = std::min(lowWidth, width);
    highWidth = std::max(highWidth, width);
  }
  hullLength_ = highLength - lowLength;
  hullWidth_ = highWidth - lowWidth;
}

void eWaterborneSimulator::Advance() {
  AddBuoyancy();
  eBodySimulator::Advance();
}

void eWaterborneSimulator::AddBuoyancy(std::vector<eBuoyancy>* applied) {
  if (!entity_) return;
  const eChassisWater* water = GetWaterChassis();
  // Without a water chassis the depth is measured from the water level itself.
  const float w = water ? water->GetCurrentWaterLine() : 0.0f;
  const float k = kDepthGrowth;
  body_.SetLinearDamping(kFloatDamping);
  body_.SetAngularDamping(kFloatDamping);
  const float level = GetWaterLevel();
  const float mass = body_.GetMass();
  const float g = Core::Gravity;
  // A lift or point that is not finite is dropped before it reaches the body, so applied lists
  // just the forces really added.
  const auto push = [&](const Vec3& point, float lift) {
    const Vec3 force(0.0f, 0.0f, lift);
    if (!std::isfinite(lift) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return;
    body_.AddForceAtPoint(force, point);
    if (applied) applied->push_back({point, force});
  };

  std::vector<Physics::eVolumeRecord*> floating;
  float size = 0.0f;
  for (Physics::eVolumeRecord* volume : entity_->GetVolumes()) {
    if (!volume || !(volume->flags & kFloating)) continue;
    floating.push_back(volume);
    if (volume->traceVolume) size += volume->traceVolume->GetVolume();
  }

  // A count of 0 also passes, so an entity attached without floating volumes is still carried at
  // four corners.
  if (static_cast<int32_t>(floating.size()) >= floatingCount_) {
    // An intact hull: four corners at the entity's height.
    const Mat34& frame = entity_->GetTransform();
    const Vec3& centre = body_.GetPosition();
    for (const float along : {hullLength_, -hullLength_}) {
      for (const float side : {hullWidth_, -hullWidth_}) {
        // All four points share one height and so get the same lift; only the water test can tell
        // them apart.
        const Vec3 point(centre.x + along * frame.R0.x + side * frame.R1.x,
                         centre.y + along * frame.R0.y + side * frame.R1.y, frame.T.z);
        if (!IsWaterAt(point)) continue;
        const float d = level - w - point.z;
        if (!(d > 0.0f)) continue;
        // At d = 40 the factor is 1 + 40 * 0.025 = 2: each corner lifts half the weight, the four
        // together twice the weight.
        push(point, (1.0f + d * k) / 4.0f * mass * g);
      }
    }
    return;
  }
  // Holed: each floating volume left carries its share at its centre.
  const float share = floating.empty() ? 0.0f : 1.0f / static_cast<float>(floating.size());
  for (Physics::eVolumeRecord* volume : floating) {
    volume->Sync();
    const Vec3 point = volume->world.T;
    if (!IsWaterAt(point)) continue;
    const float d = level - w - point.z;
    if (!(d > 0.0f)) continue;
    // Sizes 30 and 10 give parts 0.75 and 0.25. The even share stands in when the total is 0 or
    // this volume has no trace volume.
    const float part = size > 0.0f && volume->traceVolume ? volume->traceVolume->GetVolume() / size : share;
    push(point, part * (1.0f + d * k) * mass * g);
  }
}

}  // namespace Actor
