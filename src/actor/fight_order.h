// The hand-to-hand fight (Order::eFight, "eFight"): a human closes in on
// another unit and strikes it with melee blows until the target is
// finished. Each round chooses a blow, binds tightly to the target at the
// blow's distance (a target on the move only to the shortest, the blow
// then chosen again for a moving target), plays the blow's animation and
// lands the blow once the attacker's state carries "animation" and the
// variant's hit delay (divided by the attacker's agility) has passed since
// the last step before that. A movement of the attacker's chassis or a
// "kick" state during the strike fails the fight; a finished target stops
// the attacker's movement ("stop-move") and fails it. A fight near a point
// first picks one of the attacker's target candidates there.
//
// Only humans fight: the owner is kept only when it is a human.
//
// Saved: the target.
//
// Quant step.
#pragma once

#include <cstdint>

#include "actor/services.h"
#include "items/targets/target.h"
#include "math/vec3.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;

namespace Order {

class eFight : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eFight";

  enum eStage : int32_t { StageNone = 0, StageClosing = 1, StageApproach = 2, StageStrike = 3 };

  static tRef<eFight> Create(eActor* target);
  // Callers pass 200 (10 m).
  static tRef<eFight> CreateNear(const Vec3& point, float radius);

  ~eFight() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  void OnOwnerSet() override;

  int32_t GetStage() const { return stage_; }
  const eTarget& GetTarget() const { return target_; }
  int32_t GetHitTime() const { return hitTime_; }
  float GetAgility() const { return agility_; }
  float GetSearchRadius() const { return searchRadius_; }
  const Actor::eHumanCalls::eMeleeBlow& GetBlow() const { return blow_; }

 private:
  // The target has no active, operable unit or its aimed volume broke.
  bool IsFinished() const;
  void StopMove(eActor& actor);
  bool ChooseBlow(eActor& actor, bool moving);
  bool StartApproach(eActor& actor);
  void Hit(eActor& actor);
  bool ChooseTarget(eActor& actor);
  // The hit time from now by the variant's delay and the agility.
  int32_t HitTimeFromNow() const;

  int32_t stage_ = StageNone;
  eTarget target_;
  Actor::eHumanCalls::eMeleeBlow blow_;
  Actor::eHumanCalls::eBlowVariant variant_;
  int32_t hitTime_ = 0;
  float searchRadius_ = 0.0f;
  float agility_ = 0.5f;
};

}  // namespace Order
