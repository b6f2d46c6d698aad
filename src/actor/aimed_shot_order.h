// The aimed shot (Order::eAimedShot, "eAimedShot"): a sniper's single shot.
// The actor takes a weapon whose stuff carries the tags (one try), loads it
// (one try), closes into 0.95 of the weapon's range once, aims at a volume
// tagged "body" of an entity target (else any volume), looks for a firing
// position in a widening circle while the aimer cannot hit, then aims until
// the sniping aimer holds the target and fires one single shot (talk event
// {4, 0}). It fails after 16 aims. While it runs the actor carries the tag
// "sniping".
//
// Saved as the tags in one string and the target.
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/tags.h"
#include "items/targets/target.h"
#include "math/vec3.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Actor {
class eWeapon;
}

namespace Order {

class eAimedShot : public eSingleOrder {
 public:
  enum eState : int32_t {
    StateStart = 0,
    StateTaking = 1,
    StateReloading = 2,
    StateMoving = 3,
    StateAiming = 4,
    StateFired = 5,
  };
  static constexpr int32_t kAimTries = 16;
  // How long one aim lasts before the step looks again, ms.
  static constexpr int32_t kAimMs = 500;

  const char* GetClassName() const override { return "eAimedShot"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t GetState() const { return state_; }
  const eTags& GetTags() const { return tags_; }
  const eTarget& GetTarget() const { return target_; }
  const eTarget& GetWorkingTarget() const { return working_; }
  int32_t GetExponent() const { return exponent_; }
  bool CanHitTarget() const { return canHit_ != 0; }

 private:
  friend tRef<eAimedShot> NewAimedShot(const eTags& tags, const eTarget& target);

  // -1 to go on, else the step's answer.
  int32_t CheckFire(eActor& actor);
  int32_t Advance(eActor& actor);
  // The working target on a volume of the entity with the tag, else on
  // any of its volumes without checks.
  void AimAtVolume(const Actor::eWeapon& weapon, const eTag& tag);

  int32_t state_ = StateStart;
  eTags tags_;
  eTarget target_;
  Vec3 lastPosition_;
  eTarget working_;
  uint8_t bodyAimed_ = 0;
  uint8_t canHit_ = 0;
  int32_t exponent_ = 0;
  int32_t takeTries_ = 0;
  int32_t reloadTries_ = 0;
  int32_t moveTries_ = 0;
  int32_t aimTries_ = 0;
};

tRef<eAimedShot> NewAimedShot(const eTags& tags, const eTarget& target);

}  // namespace Order
