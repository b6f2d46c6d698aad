// The stuff holder ("stuff"): an item lying in the world (a dropped weapon,
// an ammunition box, a thrown grenade). The holder owns one inventory item,
// gives the entity the item's weight as its mass, shows the item's filling
// on the model and remembers who armed or threw it (the activator). Armed,
// it counts its stuff's preparation time down in game time; when the time is
// up a stuff that detonates applies its damage effects at the entity, runs
// the ground's detonation effect and removes the entity. It fills quick slot
// 1 of the extender list, so inventory code finds it at once.
//
//   {Extender "stuff" {Item "grenade" 1} {Activator ...} {Preparation 51200}}
//
// "Preparation" is the absolute game time at which the countdown ends: it
// relies on a saved game restoring the game time.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "entity/entity.h"
#include "entity/extenders/extender.h"
#include "entity/extenders/extender_services.h"
#include "math/vec3.h"

namespace Entity {

class eStuffExtender : public eExtender {
 public:
  enum : int32_t { kItem = 133, kActivator = 134, kPreparation = 135 };
  // The activation kind that blows the item up.
  static constexpr int32_t kDetonate = 2;
  // The flags of the detonation's terrain-effect context.
  static constexpr uint32_t kDetonationContextFlags = 0x240000;

  // Grouped, hearing the refresh, saved and listed.
  eStuffExtender();
  // Detaches and deletes the item.
  ~eStuffExtender() override;

  // --- The extender -----------------------------------------------------------------
  void DDA_Handle() override;
  void OnAttach() override;
  int32_t GetQuickSlot() const override { return 1; }
  void HandleEvent(const eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  // The base's copy and, when the source holds an item, a new item of its
  // data; countdown and activator stay.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Its own operations -------------------------------------------------------------
  // The item becomes the held one; with ownership the held one is deleted
  // first.
  void SetItem(Inventory::eItem* item, bool takeOwnership);
  // Forgets the item without deleting it (its new holder has it).
  Inventory::eItem* ReleaseItem();
  // On: starts the countdown of the stuff's preparation time (nothing while
  // one runs); off: stops it. Either clears the prepared flag.
  void SetArmed(bool on);
  // Holds an item that is preparing or prepared.
  bool IsBusy() const;
  // The damage effects along the direction (the flight direction while the
  // entity is simulated), the ground's effect, then the entity goes.
  void Detonate(const Vec3& direction);

  // Whether the entity's stuff holder (its quick slot 1) holds an item: what
  // the corpse manager's "Stuff" groups and the item highlight ask.
  static bool HoldsItem(const eGameEntity* entity);
  // The damage cause of the entity's contacts: kThrowCause with the item
  // type when its stuff holder holds a throwable item, else
  // kCollisionCause and no item type.
  static constexpr int32_t kThrowCause = 3;
  static constexpr int32_t kCollisionCause = 4;
  static int32_t ContactCause(const eGameEntity* entity, const eStuff*& item);

  Inventory::eItem* GetItem() const { return item_; }
  int32_t GetPreparationEnd() const { return preparationEnd_; }
  bool IsPrepared() const { return prepared_ != 0; }
  eIdentity& GetActivator() { return activator_; }
  // The actor picking the item up just now (never saved: a pick-up in
  // progress is an animation, and a loaded game starts none); null when
  // nobody is.
  eEntity* GetPicker() const { return picker_.Get(); }
  void SetPicker(eEntity* picker) { picker_.Set(picker); }

 private:
  struct eBare {};
  explicit eStuffExtender(eBare) {}

  void ReadItem(eSDLReader& reader);
  void DeleteItem();
  void OnQuant();
  // The item's data, all zero without one.
  eItemData GetItemData() const;

  Inventory::eItem* item_ = nullptr;
  int32_t preparationEnd_ = 0;
  uint32_t prepared_ = 0;
  eIdentity activator_;
  SoftLink<eEntity> picker_;
};

}  // namespace Entity
