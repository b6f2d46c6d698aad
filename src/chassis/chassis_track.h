// The tracked chassis ("track"): tanks, tractors and other vehicles on
// tracks. Over the vehicle chassis it pivots in place with an angular speed
// that accelerates and decelerates, drives on circles of its turn radius,
// scrolls its two track textures in opposite senses while pivoting, picks
// between following a path forward or in reverse by their costs, keeps a
// road wheel ("roller") on the ground through a joint, follows a tow link
// while it is towed, and crash-drives toward the side of a destroyed track.
// The human carrier chassis derives from it.
//
// Quant thread and scene loading only.
#pragma once

#include <cstdint>

#include "chassis/chassis_vehicle.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eBone;
class eRevoluteBone;

namespace Actor {

class eChassisTrack : public eChassisVehicle {
 public:
  // A roller this close to the ground (units) leaves its joint alone; the
  // joint turns by at most this much a quant.
  static constexpr float kRollerSlack = 0.5f;
  static constexpr float kRollerMaxStep = 0.1f;
  // The link kind of a tow, the largest angle between the tow and the
  // parent's hook, and the hook distance that breaks a tow whose parent
  // is in physics (1.5 m).
  static constexpr int32_t kTowLinkKind = 6;
  static constexpr float kTowMaxAngle = 0.7853982f;
  static constexpr float kTowBreakDistance = 30.0f;
  // Crash keys: bit 1 turns left, bit 2 right.
  static constexpr uint32_t CrashTurnLeft = 1u << 1;
  static constexpr uint32_t CrashTurnRight = 1u << 2;

  eChassisTrack();
  ~eChassisTrack() override;

  // The tracked chassis of a chassis resource (null for any other).
  static eChassisTrack* From(eResource* resource);
  static const eChassisTrack* From(const eResource* resource);

  // --- Resource ---------------------------------------------------------------------------
  tRef<eChassis> CreateNew() const override;
  // The vehicle's copy and the pivot rates.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The base's and the vehicle's operations answered here -----------------------------------
  int32_t GetKind() const override { return KindTrack; }
  // The vehicle's tick; then, unless the owner is in physics, the roller
  // and the tow follow.
  void Tick() override;
  // A metre forward 0.15, in reverse 0.2, a full turn at the joints 2, a
  // change of direction 2.
  float PathCost(const Locomotion::ePathMetrics& metrics) const override;
  void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) override;
  int32_t OrderMove(Order::eOrder& order, int32_t request) override;
  int32_t OrderRotate(Order::eOrder& order, int32_t request) override;
  void DriveTick() override;
  // The vehicle's, then the pivot rates from TurnStart and TurnStop.
  void SetLocomotion(const eLocomotionParams& params) override;
  // Holds the key of the motion for two periods and turns after one,
  // toward a lost track for a broken tank.
  void CrashDriveStep() override;
  // An accelerated pivot that stops without overshooting.
  bool TurnTowards(const Vec2& direction) override;
  // The vehicle's bones, then the roller and its joint.
  void BindBones() override;

  // --- Fields -----------------------------------------------------------------------------------
  float GetTurnAcceleration() const { return turnAcceleration_; }
  float GetTurnDeceleration() const { return turnDeceleration_; }
  float GetRollerRadius() const { return rollerRadius_; }
  eBone* GetRollerBone() const { return roller_; }
  eRevoluteBone* GetRollerJoint() const { return rollerJoint_; }

 protected:
  // Keeps the roller on the ground through its joint.
  void FollowRoller();
  // Follows the parent's hook while the owner is towed (link kind 6).
  void FollowTow();
  // The owner's forward axis (the heading when it has none).
  Vec3 GetForwardAxis() const;

  float turnAcceleration_;
  float turnDeceleration_;
  float rollerRadius_ = 0.0f;
  eBone* roller_ = nullptr;
  eRevoluteBone* rollerJoint_ = nullptr;
  Vec3 towA_{0.0f, 0.0f, 0.0f};
  Vec3 towB_{0.0f, 0.0f, 0.0f};
};

}  // namespace Actor
