// The weapon shot (Order::eWeaponShot, "eWeaponShot"): the actor takes a
// weapon whose stuff carries the tags into its right hand (one try), then
// attacks the target with the common attack step until one burst of the
// fire mode is fired. While it runs the actor carries the tag "shooting";
// a rocket launcher's shot raises the talk event {5, 0}.
//
// Saved as the tags in one string, the target, the fire mode.
//
// Quant step.
#pragma once

#include <cstdint>

#include "actor/attack_basic_order.h"
#include "core/tags.h"
#include "items/targets/target.h"
#include "platform/counted_ref.h"

class eSDLReader;
class eSDLWriter;

namespace Order {

class eWeaponShot : public eAttackBasic {
 public:
  const char* GetClassName() const override { return "eWeaponShot"; }
  int32_t Step(int32_t phase) override;
  void Fire(eActor& actor) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const eTags& GetTags() const { return tags_; }
  int32_t GetFireMode() const { return fireMode_; }

 private:
  friend tRef<eWeaponShot> NewWeaponShot(const eTags& tags, int32_t fireMode, const eTarget& target);

  eTags tags_;
  int32_t fireMode_ = 0;
};

tRef<eWeaponShot> NewWeaponShot(const eTags& tags, int32_t fireMode, const eTarget& target);

}  // namespace Order
