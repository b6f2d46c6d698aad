// The holder kinds an inventory block declares by name: "armor" (a piece of
// armour shown on a bone, protecting chosen hit volumes against piercing),
// "hand_left", "hand_right" (items shown in the hands; a weapon in the right
// hand goes to the owner's first weapon place) and "weapon" (feeds the
// weapon place of the holder's name). Each kind registers itself in the
// list CreateHolder searches, in that order.
//
//   {hand_right} {weapon "rifle_place" {Mask "weapon"}}
//   {armor "helmet" {Bone "head"} {Volume "head"} {PierceProtection 0.5}}
#pragma once

#include <memory>
#include <string>

#include "core/tag.h"
#include "core/tags.h"
#include "items/box.h"

namespace Actor::Weapon {
class ePlace;
}

namespace Inventory {

// A new holder of the kind (compared without regard to case), its kind
// name set; a name no kind has is the fatal error "unknown holder type".
std::unique_ptr<eHolder> CreateHolder(const std::string& kind);

// The pierce factor of the first armour holder of the entity that protects
// the hit volume tags; 1.0 when none does.
float GetPierceProtection(const eGameEntity* entity, const eTags& hitVolumes);

class eHolderArmor : public eHolder {
 public:
  void SetItem(eItem* item, bool on) override;
  void NotifyOwner() override;
  void ReadBlock(eSDLReader& reader) override;
  std::unique_ptr<eHolder> Clone() const override;

  // Replaces the armour bone under the owner's bone by the mounted stuff's
  // skeleton (mirrored on the second axis); event 6 to the owner when a
  // bone came or went.
  void Apply();
  // Whether the holder protects a hit on volumes with these tags.
  bool Protects(const eTags& hitVolumes) const;

  const eTag& GetBone() const { return bone_; }
  const eTags& GetVolumes() const { return volumes_; }
  float GetPierceProtection() const { return pierceProtection_; }

 private:
  eTag bone_;
  eTags volumes_;
  float pierceProtection_ = 1.0f;
};

class eHolderHandLeft : public eHolder {
 public:
  void SetItem(eItem* item, bool on) override;
  void NotifyOwner() override;
  std::unique_ptr<eHolder> Clone() const override;
};

class eHolderHandRight : public eHolder {
 public:
  void SetItem(eItem* item, bool on) override;
  // Then a loaded item in the left hand moves over ("SwapHands").
  void RemoveItem(eItem* item) override;
  void RefreshItem(eItem* item, bool on) override;
  std::unique_ptr<eHolder> Clone() const override;
};

class eHolderWeapon : public eHolder {
 public:
  // A weapon place already holding another item refuses with a warning:
  // the incoming item loses its holder, nothing else changes.
  void SetItem(eItem* item, bool on) override;
  void RefreshItem(eItem* item, bool on) override;
  // Finds the weapon place of the holder's name.
  void NotifyOwner() override;
  std::unique_ptr<eHolder> Clone() const override;

  Actor::Weapon::ePlace* GetPlace() const { return place_; }

 private:
  Actor::Weapon::ePlace* place_ = nullptr;
};

// Links the item's world entity to the owner at the owner's bone by the
// entity's "handle" bone (on), or unlinks it (off). With `required`, an
// owner without the bone is the fatal error "Holder bone not found".
void LinkToBone(eGameEntity* owner, eItem* item, bool on, const eTag& bone, bool required);

}  // namespace Inventory
