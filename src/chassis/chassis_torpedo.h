// The torpedo chassis: a self-propelled underwater projectile. Once its
// actor exists it accelerates along its forward axis up to its maximum
// speed, level, at a fixed depth below the water level, without orders,
// paths or steering. Where the ground under it rises above it (the shore,
// a shallow), it runs its owner's ground-hit (impact) handler with its
// speed and the terrain effect there, every quant it stays in the ground:
// only the interaction rules end its run (by removing it).
//
// It derives from the chassis base alone: move and rotate orders are the
// base's, and it is no vehicle. Its description items are not written.
//
// Registered as "torpedo" (kind 0). Quant thread and scene loading only.
#pragma once

#include <cstdint>

#include "chassis/chassis_base.h"
#include "math/mat34.h"
#include "math/vec3.h"

namespace Actor {

class eChassisTorpedo : public eChassis {
 public:
  // The interaction contexts' flags: the hit with its data, the terrain
  // effect with its position and effector.
  static constexpr uint32_t kHitFlags = 0x20000;
  static constexpr uint32_t kEffectFlags = 0x40000 | 0x800000;
  // The terrain effect's happening: a hit.
  static constexpr int32_t kTerrainHit = 1;

  eChassisTorpedo();
  ~eChassisTorpedo() override;

  // The torpedo chassis of a chassis resource (null for any other).
  static eChassisTorpedo* From(eResource* resource);
  static const eChassisTorpedo* From(const eResource* resource);

  // --- Resource -----------------------------------------------------------------------------
  // MaxSpeed (m/s), Acceleration (m/s^2) and Depth (m), none of them
  // negative; the rest goes to the base.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eChassis> CreateNew() const override;
  // The base's copy, then the maximum speed, acceleration and depth; the
  // speed starts again at 0.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The chassis' operations --------------------------------------------------------------
  float GetMaxSpeed() const override { return maxSpeed_; }
  // The position unchanged, level, facing the direction made horizontal
  // (the entity's position and forward axis when not given).
  void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) override;
  // One quant's run, and the hit where the ground rises above it.
  void Tick() override;

  // --- Fields -----------------------------------------------------------------------------------
  float GetSpeed() const { return speed_; }
  float GetAcceleration() const { return acceleration_; }
  float GetDepth() const { return depth_; }

 private:
  void ReadTorpedoItem(int32_t keyword, eSDLReader& reader);
  // The ground hit at the position: the owner's impact handler, then the
  // terrain effect. False when the owner went away meanwhile.
  bool Hit(const Vec3& position);

  float speed_ = 0.0f;
  float maxSpeed_ = 0.0f;
  float acceleration_ = 0.0f;
  float depth_ = 0.0f;
};

}  // namespace Actor
