// A fire: the live effect of a fire description. It heats every entity
// whose box comes within its radius each quant (an ally of the cause gets a
// fifth of the heat), stands as a "fire" obstacle in the path networks, may
// follow the entity that caused it, and goes out when its time is up (a
// fire without time burns one update), over water-like ground (terrain_pp
// 3, 4 or 5) or, when following, with its owner.
#pragma once

#include <cstdint>

#include "geometry/bounding_volume.h"
#include "items/damage/effect.h"
#include "items/damage/effect_desc.h"

namespace Damage {

class eEffectFire : public eEffect {
 public:
  explicit eEffectFire(const eEffectDescFire& desc) : desc_(desc) {}
  ~eEffectFire() override;

  void Start() override;
  const eEffectDesc* GetDesc() const override { return &desc_; }
  bool Update() override;
  void Write(eSDLWriter& writer) const override;

  const eBoundingSphere3& GetSphere() const { return sphere_; }
  // The game time it goes out at; false for a fire that burns until
  // something else puts it out (a saved one without a timer).
  bool GetExpiry(int32_t& expiry) const {
    expiry = expiry_;
    return hasExpiry_;
  }
  bool HasObstacle() const { return obstacle_ >= 0; }

 protected:
  bool ReadBlock(int32_t keyword, eSDLReader& reader) override;
  void EndRead() override;

 private:
  // Whether it follows an owner that is gone or shut down.
  bool OwnerLost() const;
  void MoveBy(const Vec3& offset);
  void UpdateObstacle();
  void RemoveObstacle();
  void HeatAround() const;

  eEffectDescFire desc_;
  Vec3 lastOwnerPosition_;
  eBoundingSphere3 sphere_;
  int32_t obstacle_ = -1;
  bool started_ = false;
  // Kept apart from the time: a fire started at game time 0 without a time
  // of its own still goes out at its first update.
  bool hasExpiry_ = false;
  int32_t expiry_ = 0;  // game ms
};

}  // namespace Damage
