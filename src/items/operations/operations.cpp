// The operations that do not go through the hands themselves (they start
// those that do): using an item, exchanging it with another entity, putting
// a mounted item back, emptying the left hand, dropping an item on the
// ground, and picking one up from the ground.
#include <cstdint>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "entity/entity_names.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "items/grid_box.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/operations/operation_human.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/ammo.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"

namespace Inventory {

namespace {

using namespace RequestText;

Entity::eStuffExtender* PickedItemHolder(eGameEntity* entity) {
  return entity ? dynamic_cast<Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1)) : nullptr;
}

bool IsHumanOwner(const eGameEntity* entity) {
  static const eTag human("human");
  return entity && entity->GetGeneric() && entity->GetGeneric()->props.Contains(human);
}

// Mounts the item in the holder when the holder exists, is not busy and
// holds nothing.
void MountIfFree(eItem* item, eHolder* holder) {
  if (item && holder && !IsBusy(holder) && !HoldsItem(holder)) item->AttachToHolder(holder);
}

// --- UseItem ------------------------------------------------------------------------------
// What "using" an item means depends on what it is: ammunition reloads a
// weapon from it, a bandage or a skin gives the soldier an order, a helmet
// or a vest is put on, anything with a world shape is taken into the hand,
// and the rest goes onto a weapon place that accepts it.
class eUseItem : public tOperation<eUseItem, eOperationOwner> {
 public:
  const char* GetName() const override { return "UseItem"; }
  bool IsExclusive() const override { return true; }

 protected:
  void Step() override {
    Finish();
    eItem* item = source_.GetItem();
    eGameEntity* actor = source_.GetOwner();
    if (!item || !item->GetStuff() || !actor || !(actor->GetKind() & eEntity::KindActor)) return;
    owner_.Set(actor);
    const eStuff* stuff = item->GetStuff();
    static const eTag ammo("ammo");
    if (HasTag(stuff, ammo)) {
      ReloadFrom(*actor, *stuff);
      return;
    }
    if (IsHumanOwner(actor)) {
      static const eTag bandage("bandage");
      static const eTag skin("skin");
      static const eTag head("head");
      static const eTag body("body");
      if (HasTag(stuff, bandage)) {
        OperationOwnerCalls().orderHeal(actor);
        return;
      }
      if (HasTag(stuff, skin)) {
        OperationOwnerCalls().orderPutOn(actor, source_);
        return;
      }
      if (HasTag(stuff, head) || HasTag(stuff, body)) {
        MountIfFree(item, GetManager(actor).FindHolder(HasTag(stuff, head) ? head : body));
        return;
      }
      if (!stuff->GetEntityName().empty()) {
        StartChild("TakeToRight", source_, NoLocation());
        return;
      }
    }
    if (item->GetAmount() == 1) MountOnPlace(*actor, *item);
  }

 private:
  void ReloadFrom(eGameEntity& actor, const eStuff& ammunition) {
    Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&actor);
    if (!weaponry) return;
    for (Actor::eWeapon* weapon : weaponry->GetWeapons()) {
      const eStuff* weaponStuff = weapon ? weapon->GetStuff() : nullptr;
      if (!weaponStuff || weaponStuff->GetFillingTags().IsEmpty()) continue;
      if (!ammunition.GetAllTags().ContainsAll(weaponStuff->GetFillingTags())) continue;
      (void)weapon->GetAmmo().Reload(&source_);
      return;
    }
  }

  void MountOnPlace(eGameEntity& actor, eItem& item) {
    Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(&actor);
    if (!weaponry) return;
    eManager& manager = GetManager(&actor);
    for (const tRef<Actor::Weapon::ePlace>& place : weaponry->GetPlaces()) {
      eHolder* holder = place ? manager.FindHolder(place->GetName()) : nullptr;
      if (!holder || IsBusy(holder) || holder->GetMask().IsEmpty()) continue;
      if (!item.GetStuff()->GetAllTags().ContainsAll(holder->GetMask())) continue;
      if (eItem* current = holder->GetItem()) current->AttachToBox();
      if (!holder->GetItem()) item.AttachToHolder(holder);
      return;
    }
  }
};

// --- Xchange ------------------------------------------------------------------------------
// Moves an item to another location, perhaps of another entity: a mounted
// item is put away or dropped first; a hand-only item a soldier receives is
// put before him and picked up.
class eXchange : public tOperation<eXchange, eOperationOwner> {
 public:
  const char* GetName() const override { return "Xchange"; }
  ~eXchange() override { dropped_.Set(nullptr); }

 protected:
  void Step() override {
    if (state_ == kStart) {
      if (source_.IsEmpty() || source_.IsReserved()) return Finish();
      eItem* item = source_.GetItem();
      if (source_.GetOwner() != target_.GetOwner() && item->IsMounted()) {
        if (source_.IsInHand()) {
          eGameEntity* from = source_.GetOwner();
          const bool helpless = from && (from->GetKind() & eEntity::KindActor) &&
                                (Entity::ActorCalls().isDead(from) || OperationOwnerCalls().isSenseless(from));
          if (helpless && !item->GetStuff()->IsHandOnly()) {
            item->AttachToBox();
          } else if (helpless) {
            dropped_.Set(DropItemAt(source_));
          } else {
            dropped_.Set(item->GetEntity());
            StartChild("DropToGround", source_, NoLocation());
          }
        } else {
          StartChild("Unmount", source_, NoLocation());
        }
      }
      state_ = 2;
      return;
    }
    if (eGameEntity* dropped = dropped_.Get()) source_.InitEntity(dropped);
    eGameEntity* receiver = target_.GetOwner();
    const eStuff* stuff = StuffAt(source_);
    if (!source_.IsEmpty() && !source_.IsReserved() && stuff->IsHandOnly() && IsHumanOwner(receiver) &&
        target_.GetKind() == eLocation::KindBox) {
      eItem* item = source_.GetItem();
      eItem* given = item->GetAmount() == 1 ? item : item->Split(1);
      if (eGameEntity* entity = DropToWorld(given, receiver, true)) {
        eOperationCall call("PickupToRight");
        call.SetOwner(receiver);
        call.Source().InitEntity(entity);
        (void)call.Run();
      } else if (given != item) {
        // Nothing shows the unit in the world: it goes back onto its stack.
        item->SetAmount(item->GetAmount() + given->GetAmount());
        delete given;
      }
    } else {
      MoveItem(source_, target_);
    }
    Finish();
  }

 private:
  // The world entity of the item this operation sent into the world.
  SoftLink<eGameEntity> dropped_;
};

// --- Unmount ------------------------------------------------------------------------------
class eUnmount : public tOperation<eUnmount, eOperationOwner> {
 public:
  const char* GetName() const override { return "Unmount"; }

 protected:
  void Step() override {
    Finish();
    if (source_.IsEmpty()) return;
    if (source_.IsInRightHand()) {
      StartChild("PutFromRight", source_, target_);
    } else if (source_.IsInLeftHand()) {
      StartChild("PutFromLeft", source_, target_);
    } else if (eItem* item = source_.GetItem()) {
      item->AttachToBox();
    }
  }
};

// --- PutFromLeft --------------------------------------------------------------------------
// Empties both hands: the right one first, then what came over from the left.
class ePutFromLeft : public tOperation<ePutFromLeft, eOperationOwner> {
 public:
  const char* GetName() const override { return "PutFromLeft"; }
  bool IsExclusive() const override { return true; }

 protected:
  void Step() override {
    if (state_ == kStart) {
      if (IsBusy(RightHand())) return Finish();
      StartChild("PutFromRight", NoLocation(), NoLocation());
      state_ = 2;
      return;
    }
    StartChild("PutFromRight", NoLocation(), NoLocation());
    Finish();
  }
};

// --- DropToGround -------------------------------------------------------------------------
class eDropToGround : public tOperation<eDropToGround, eOperationOwner> {
 public:
  const char* GetName() const override { return "DropToGround"; }

 protected:
  void Step() override {
    Finish();
    if (source_.IsEmpty() || source_.IsReserved()) return;
    if (source_.IsInHand()) {
      StartChild("DropFromHand", source_, target_);
    } else {
      (void)DropToWorld(source_.GetItem(), source_.GetOwner(), false);
    }
  }
};

// --- PickupToRight ------------------------------------------------------------------------
// Picks an item entity up from the ground into the box and, as a rule, the
// right hand, once the state machine has played its pick-up state.
class ePickupToRight : public tOperation<ePickupToRight, eOperationHuman> {
 public:
  const char* GetName() const override { return "PickupToRight"; }
  bool IsExclusive() const override { return true; }

  // The heaviest load a soldier picks up: what he carries, the item's mass
  // and what the item itself carries.
  static constexpr float kMaxLoad = 110.0f;

 protected:
  void Step() override {
    eGameEntity* owner = GetOwner();
    eGameEntity* entity = source_.GetOwner();
    eGridBox* box = GetManager(owner).GetBox();
    switch (state_) {
      case kStart: {
        if (source_.IsEmpty() || !entity || !owner) return Finish();
        if (IsSwimming()) {
          Talk(17);
          return Finish();
        }
        if (owner->GetCarriedMass() + entity->GetMass() > kMaxLoad) {
          Talk(21);
          return Finish();
        }
        eCell cell = eCell::None();
        if (!box || box->FindPlace(*source_.GetItem(), cell, true) <= 0) {
          Talk(22);
          return Finish();
        }
        StartChild("PrepareForItem", source_, NoLocation());
        state_ = 2;
        return;
      }
      case 2: {
        if (!entity || !owner) return Finish();
        Entity::eStuffExtender* holder = PickedItemHolder(entity);
        if (holder && holder->GetPicker() && holder->GetPicker() != owner) {
          ERROR_WARNING_FMT(eFormat("Actor %1% cannot pickup entity %2%")
                            << Entity::GetDebugName(owner) << Entity::GetDebugName(entity));
          return Finish();
        }
        if (holder) holder->SetPicker(owner);
        picked_.Set(entity);
        finishPending_ = true;
        if (const eStuff* stuff = StuffAt(source_)) {
          owner->SendEvent(40, reinterpret_cast<intptr_t>(&stuff->GetAllTags()));
        }
        state_ = 0;
        return;
      }
      default:
        break;
    }
    if (source_.IsEmpty() || !entity || !owner) {
      RequestHold(kPick);
      return Finish();
    }
    const eStuff* stuff = StuffAt(source_);
    const eTag& pick = stuff->GetInventoryParams().fsm ? stuff->GetInventoryParams().fsm->forPick : eTag::Empty();
    if (!Request(1, pick, 0, kPick)) return;
    ClearPicker();
    entity->StopSimulation();
    eCell cell = eCell::None();
    eItem* item = source_.GetItem();
    if (box && item && box->FindPlace(*item, cell, true) > 0) {
      if (!box->GetPlan().empty()) box->ApplyRepack();
      // The box takes the item from the ground: its stuff holder lets go
      // first, so that a merged item deleted by the box is held by nobody.
      if (Entity::eStuffExtender* holder = PickedItemHolder(entity)) (void)holder->ReleaseItem();
      source_.InitEmpty();
      eLocation into;
      into.InitBoxCell(box, cell, item->GetAmount());
      const bool merged = into.PutOrWarn(item);
      if (!merged && item->GetBox() == box) Mount(*item);
    }
    RequestHold(kPick);
    if (HoldsItem(LeftHand()) && !HoldsItem(RightHand())) StartChild("SwapHands", NoLocation(), NoLocation());
    Finish();
  }

  void OnFinish() override {
    ClearPicker();
    Cancel(kPick);
  }

 private:
  void ClearPicker() {
    Entity::eStuffExtender* holder = PickedItemHolder(picked_.Get());
    if (holder && holder->GetPicker() == GetOwner()) holder->SetPicker(nullptr);
    picked_.Set(nullptr);
  }

  void Mount(eItem& item) {
    static const eTag head("head");
    static const eTag body("body");
    static const eTag ammo("ammo");
    static const eTag bandage("bandage");
    const eStuff* stuff = item.GetStuff();
    if (HasTag(stuff, ammo) || HasTag(stuff, bandage)) return;
    eManager& manager = GetManager(GetOwner());
    if (HasTag(stuff, head)) {
      MountIfFree(&item, manager.FindHolder(head));
    } else if (HasTag(stuff, body)) {
      MountIfFree(&item, manager.FindHolder(body));
    } else {
      MountIfFree(&item, RightHand());
    }
  }

  SoftLink<eGameEntity> picked_;
};

const tOperationRegistrar<eUseItem> g_useItem;
const tOperationRegistrar<eXchange> g_xchange;
const tOperationRegistrar<eUnmount> g_unmount;
const tOperationRegistrar<ePutFromLeft> g_putFromLeft;
const tOperationRegistrar<eDropToGround> g_dropToGround;
const tOperationRegistrar<ePickupToRight> g_pickupToRight;

// The inventory manager makes its operations here.
const Core::tBinding g_createOperation(OperationCalls().create, &CreateOperation);

}  // namespace

void BindOperations() { OperationCalls().create.Bind(&CreateOperation); }

}  // namespace Inventory
