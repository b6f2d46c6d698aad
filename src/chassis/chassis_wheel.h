// The wheeled chassis: cars, trucks, motorcycles and every other vehicle
// that steers with its front or rear wheels. Over the vehicle chassis it
// keeps a steering angle limited by the skeleton's `steerMax`, steered at
// the SteerOn rate while a key is held and returned at the SteerOff rate,
// and a turning geometry from the two pivot bones (front and back axle):
// turning about a centre on the main pivot's axis at the radius
// wheelbase / tan(steer). It follows the car path builder's paths by
// steering toward the path's tangent, cannot rotate in place, and crash
// drives with swerving keys, in which a fast, sharply steered motorcycle
// ("moto" among its owner's tags) is knocked over into physics.
//
// Registered as "wheel" (kind 2). The boats and the aircraft derive from it
// and use its steering and its protected fields.
//
// The steer angle is the quant-to-quant state of direct driving; it is
// saved as the vehicle's current turn speed and taken back from it when the
// chassis block is read, so a loaded game steers on as the saved one did.
//
// Quant thread and scene loading only.
#pragma once

#include <cstdint>
#include <vector>

#include "chassis/chassis_vehicle.h"

class eRevoluteBone;

namespace Actor {

class eChassisWheel : public eChassisVehicle {
 public:
  // The pivots' defaults: a 5 m wheelbase, the main pivot 2.5 m behind the
  // root bone, the other 2.5 m ahead.
  static constexpr float kDefaultWheelbase = 100.0f;
  static constexpr float kDefaultMainPivot = -50.0f;
  static constexpr float kDefaultOtherPivot = 50.0f;
  // Pivot bones closer than this (1 unit) give no wheelbase.
  static constexpr float kLeastWheelbase = 1.0f;
  // Below this steer angle (rad) direct driving goes straight.
  static constexpr float kStraightSteer = 0.05f;
  // A knocked-over crash waits this long (ms) steered hard at speed.
  static constexpr int32_t kKnockOverDelay = 300;
  // The largest roll of a knock-over (45 degrees).
  static constexpr float kKnockOverRoll = 0.78539816f;

  eChassisWheel();
  ~eChassisWheel() override;

  // The wheeled chassis of a chassis resource (null for any other).
  static eChassisWheel* From(eResource* resource);
  static const eChassisWheel* From(const eResource* resource);

  // --- Resource -----------------------------------------------------------------------------
  tRef<eChassis> CreateNew() const override;
  // The vehicle's copy, then the seven steering parameters; the steer angle
  // becomes 0 and the steer bones are found again by BindBones.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The vehicle's item; the steer angle follows a saved current turn speed.
  void Read(int32_t phase, eSDLReader& reader) override;

  // --- The chassis' operations ---------------------------------------------------------------
  int32_t GetKind() const override { return KindWheel; }
  // -1 for a candidate that turns at a joint; else 0.05 x (0.25 x reverse
  // + 0.15 x forward) + the changes of direction (metres' costs).
  float PathCost(const Locomotion::ePathMetrics& metrics) const override;
  // Two points: the two-point candidates, the cheapest admissible chosen;
  // more: the car path builder with half the wheelbase as its step.
  void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) override;
  // Path following: steering toward the path's tangent.
  int32_t OrderMove(Order::eOrder& order, int32_t request) override;
  // A wheeled vehicle cannot turn in place: always 5.
  int32_t OrderRotate(Order::eOrder& order, int32_t request) override;
  // Direct driving of one quant: steering, the speed step and the straight
  // or arc step.
  void DriveTick() override;
  // The vehicle's, then SteerOn, SteerOff and SplineRadius.
  void SetLocomotion(const eLocomotionParams& params) override;
  // The crash keys, and the knock-over of a motorcycle.
  void CrashDriveStep() override;
  // The vehicle's bones, then the pivots, `steerMax` and the steer bones.
  void BindBones() override;

  // --- The wheeled chassis' own operation -------------------------------------------------------
  // Every steer bone takes the angle, each limited to its own range.
  virtual void SetSteerAngle(float angle);

  // --- Fields ---------------------------------------------------------------------------------------
  float GetSteerMax() const { return steerMax_; }
  float GetSteerOnRate() const { return steerOnRate_; }
  float GetSteerOffRate() const { return steerOffRate_; }
  float GetWheelbase() const { return wheelbase_; }
  float GetSplineRadius() const { return splineRadius_; }
  float GetMainPivotOffset() const { return mainPivotOffset_; }
  float GetOtherPivotOffset() const { return otherPivotOffset_; }
  float GetSteerAngle() const { return steerAngle_; }
  void SetSteer(float angle) { steerAngle_ = angle; }
  const std::vector<eRevoluteBone*>& GetSteerBones() const { return steerBones_; }

 protected:
  // The knock-over of a motorcycle: physics with the controls kept, then
  // the impulses.
  void KnockOver();

  float steerMax_ = 0.78539816f;  // 45 degrees
  float steerOnRate_ = 80.0f * 3.14159265f / 180000.0f;
  float steerOffRate_ = 80.0f * 3.14159265f / 180000.0f;
  float wheelbase_ = kDefaultWheelbase;
  float splineRadius_ = 40.0f;
  float mainPivotOffset_ = kDefaultMainPivot;
  float otherPivotOffset_ = kDefaultOtherPivot;
  float steerAngle_ = 0.0f;
  // Found again by every BindBones, never kept across a skeleton change.
  std::vector<eRevoluteBone*> steerBones_;
};

}  // namespace Actor
