// The water chassis: boats. It steers like a car (it is the wheeled
// chassis underneath) but floats: it stands level at the water surface
// lowered by its current water line, moves only over water terrain (a
// terrain_pp of 3, 4 or 5), pushes itself off the shore by the hull points
// that would go under ground, and settles deeper or rises at its sink speed
// when its water line changes (the "waterline" property, which interaction
// rules set to sink a boat). Running into the shore starts the chassis
// manager's exit watch, so that an amphibian's land chassis can take over;
// a boat without direct control is stopped there.
//
// A step it refuses (onto land, into the shore) makes the next OrderMove
// fail once (drive result 5), so the move order ends. A boat never falls
// into slope physics; once physics holds it (sinking, thrown), the
// waterborne body simulator ("water", water_body_simulator.h) keeps it
// afloat and the chassis shows bubbles on its "fx_bulb" bones near the
// surface.
//
// Registered as "water" (kind 5). Quant thread and scene loading only.
#pragma once

#include <cstdint>

#include "chassis/chassis_wheel.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace Actor {

class eChassisWater : public eChassisWheel {
 public:
  // Water lines closer than this (units) are the same.
  static constexpr float kWaterLineLeast = 0.00001f;
  // The default sink speed: 0.5 m/s in units per quant (0.01).
  static constexpr float kDefaultSinkSpeed = 0.5f * 0.02f;
  // A shallow touch of the shore (c above 0.5) pushes off by this (units).
  static constexpr float kShoreNudge = 0.1f;
  static constexpr float kShallowTouch = 0.5f;
  // A push under direct control is at most this times the speed.
  static constexpr float kPushPerSpeed = 1.5f;
  // Bubbles show on bones within this (1 m) of the water level.
  static constexpr float kBubbleReach = 20.0f;
  // The car path builder's half length for a boat (1 m).
  static constexpr float kPathHalfLength = 20.0f;

  eChassisWater();
  ~eChassisWater() override;

  // The water chassis of a chassis resource (null for any other).
  static eChassisWater* From(eResource* resource);
  static const eChassisWater* From(const eResource* resource);

  // --- Resource -----------------------------------------------------------------------------
  using eChassisWheel::Write;
  // The vehicle's block, then WaterLine (against the reference's),
  // CurWaterLine (when it differs from the water line) and SinkSpeed.
  void Write(eSDLWriter& writer, const eChassis& reference) const override;
  // WaterLine, CurWaterLine and SinkSpeed; the rest goes to the wheeled
  // chassis. A block without CurWaterLine starts the current water line
  // at the water line.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eChassis> CreateNew() const override;
  // The wheeled chassis' copy, the water line and the sink speed; the
  // current water line becomes the source's water line.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The chassis' operations --------------------------------------------------------------
  int32_t GetKind() const override { return KindWater; }
  // Level at the water level less the current water line, facing the
  // direction made horizontal (the chassis heading without one).
  void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) override;
  // The vehicle's tick, then the sinking step (or, in physics, the
  // bubbles).
  void Tick() override;
  // Still settling to its water line, or the vehicle's speed test.
  bool IsMoving() const override;
  // Not broken, on water terrain.
  bool IsSwimming() const override;
  // Water terrain whose ground lies below the keel.
  bool IsPlaceAllowed(const Vec3& point) const override;
  // The vehicle's "fuel", then "waterline" (metres).
  void HandleProperties() override;
  // -1 for a candidate that turns at a joint; else 0.05 x (0.35 x reverse
  // + 0.15 x forward) + the changes of direction.
  float PathCost(const Locomotion::ePathMetrics& metrics) const override;
  // Two points: the two-point candidates; otherwise (or when none is
  // admissible) the car path builder with a 1 m half length.
  void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) override;
  // 5 once after a refused step; else the wheeled chassis' path following.
  int32_t OrderMove(Order::eOrder& order, int32_t request) override;
  // A step over water, pushed off the shore; a step onto land or into the
  // shore (without direct control) is refused.
  void MoveTo(const Vec3& position, const Vec2& heading, float distance) override;
  // A boat never falls into slope physics.
  bool CheckSlopePhysics() override { return false; }

  // --- The water chassis' own operations -----------------------------------------------------
  // Shows and starts the effects of the "fx_bulb" bones near the surface
  // over water, and hides and stops the others.
  void UpdateBubbles();

  // --- Fields -----------------------------------------------------------------------------------
  float GetWaterLine() const { return waterLine_; }
  // A non-finite value changes nothing.
  void SetWaterLine(float line);
  float GetCurrentWaterLine() const { return currentWaterLine_; }
  float GetSinkSpeed() const { return sinkSpeed_; }
  bool IsRefusingNextMove() const { return refuseNextMove_; }

 private:
  void ReadWaterItem(int32_t keyword, eSDLReader& reader);
  void WarnNotANumber(const char* what) const;

  float currentWaterLine_ = 0.0f;
  float waterLine_ = 0.0f;
  float sinkSpeed_ = kDefaultSinkSpeed;
  bool refuseNextMove_ = false;
  // The block being read gave CurWaterLine.
  bool currentGiven_ = false;
};

// The water level of the current territory (0 without one).
float GetWaterLevel();
// Whether the terrain under the point is water (terrain_pp 3, 4 or 5).
bool IsWaterAt(const Vec3& point);

}  // namespace Actor
