// A blast wave: the live effect of a blast-wave description. At its start
// it shakes the camera, collects every blast volume of the entities within
// r1 and casts one ray from the centre through each of them: along a ray the
// volumes nearer the centre absorb what their armour takes, so those behind
// them get only what is left, and each volume keeps the strongest share
// that reached it over all rays. It then delivers each share when the wave,
// running at `g_damageSpeed`, arrives: the "blast_hit" handler once per
// entity, "blast" once per volume, the armour's blast test and wound, and a
// component damaged once per blast. It ends when every share is delivered
// and the wave has reached r1.
//
// The shielding walk intersects every ray with every target's volume:
// O(targets²), bounded by the volumes within r1.
#pragma once

#include <cstdint>
#include <vector>

#include "core/soft_link.h"
#include "core/tag.h"
#include "items/damage/effect.h"
#include "items/damage/effect_desc.h"

class eEntity;
class eGameEntity;

namespace Entity {
class eVolume;
}

namespace Damage {

// One hit volume a blast may reach.
struct eBlastTarget {
  Vec3 point;      // the volume's centre when collected
  Vec3 direction;  // from the centre along the ray of the strongest share
  int32_t side = -1;
  Entity::eVolume* volume = nullptr;  // found again by name before use
  int32_t arrival = 0;                // game ms
  eTag volumeName;
  SoftLink<eEntity> entity;
  Vec3 hitPoint;
  float energy = 0.0f;  // blastwave units; 0: nothing reached it
};

class eEffectBlastwave : public eEffect {
 public:
  explicit eEffectBlastwave(const eEffectDescBlastwave& desc) : desc_(desc) {}

  void Start() override;
  const eEffectDesc* GetDesc() const override { return &desc_; }
  bool Update() override;
  void Write(eSDLWriter& writer) const override;

  const std::vector<eBlastTarget>& GetTargets() const { return targets_; }
  int32_t GetDuration() const { return duration_; }

 protected:
  bool ReadBlock(int32_t keyword, eSDLReader& reader) override;

 private:
  void CollectTargets(int32_t now);
  void CastRays();
  void ApplyTo(eBlastTarget& target, eGameEntity& entity, Entity::eVolume& volume);

  eEffectDescBlastwave desc_;
  std::vector<eBlastTarget> targets_;
  std::vector<SoftLink<eEntity>> hitEntities_;
  std::vector<const void*> damagedComponents_;
  int32_t duration_ = 0;
  int32_t start_ = 0;
};

}  // namespace Damage
