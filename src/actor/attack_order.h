// The attack (Order::eAttack, "eAttack"): the actor attacks an entity or a
// point with whatever weapon suits until the target is gone. Every 3 to 5 s
// (and at once when the weapon runs dry) the weapon is chosen again: a
// human asks its attack chooser for an item against an entity and takes it
// (a grenade also marks the target point for its side), a vehicle's brain
// picks a weapon place and an ammunition slot and reloads when the loaded
// rounds differ; a human within 5 m of a human target standing on the
// ground fights it hand to hand when a path leads there. Between choices
// the common attack step fires bursts by distance. On an entity it is done
// when the entity is gone or its crew has all left it; it never ends by
// itself on a point.
//
// Saved as the entity flag and the target.
//
// Quant step.
#pragma once

#include <cstdint>

#include "actor/attack_basic_order.h"
#include "items/targets/target.h"
#include "platform/counted_ref.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Order {

class eAttack : public eAttackBasic {
 public:
  // The order that fights the target hand to hand: the fight order, or
  // what a test puts in its place (null: humans never close in for a
  // fight). The maker it replaces.
  using eFightMaker = tRef<eOrder> (*)(eActor* target);
  static eFightMaker SetFightMaker(eFightMaker maker);

  // Hand to hand: a target nearer than 5 m standing less than 2 m above
  // the terrain, reachable within 7.5 m of its position.
  static constexpr float kFightDistance = 100.0f;
  static constexpr float kFightHeight = 40.0f;
  static constexpr float kFightGoalRadius = 150.0f;

  const char* GetClassName() const override { return "eAttack"; }
  int32_t Step(int32_t phase) override;
  void Fire(eActor& actor) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  bool IsEntityTarget() const { return entity_ != 0; }
  int32_t GetCounter() const { return counter_; }
  int32_t GetRechoiceTime() const { return rechoice_; }

 private:
  friend tRef<eAttack> NewAttack(const eTarget& target);

  int32_t Advance(eActor& actor);
  // 0 running, 2 failed, 3 attack with the current weapon.
  int32_t ChooseWeapon(eActor& actor);
  int32_t ChooseForHuman(eActor& actor);
  int32_t ChooseForVehicle(eActor& actor);
  bool TryFight(eActor& actor);
  void WaitForHand();

  uint8_t entity_ = 0;
  int32_t counter_ = 0;
  int32_t rechoice_ = 0;
};

tRef<eAttack> NewAttack(const eTarget& target);

// A crewed placer none of whose places is occupied.
bool IsAbandonedByCrew(const eGameEntity& entity);

}  // namespace Order
