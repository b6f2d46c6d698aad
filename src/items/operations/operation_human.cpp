/*
 * Steps a human through taking, swapping, storing and dropping what the hands hold. Composite
 * operations look at the hands and start children: TakeToRight goes through PrepareForItem, which
 * swaps or stores, and FreeHands through PutFromRight. Those that move an item by request, such as
 * UnmountRight and SwapHands, reserve their places, repeat the Request each pass until it is
 * granted, and only then move it. In between finishPending_ is set, so an early end reaches
 * OnFinish, which frees the places and cancels the request.
 */
#include "items/operations/operation_human.h"

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/game_time.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "items/box.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/stuff.h"

namespace Inventory {

// An item without stuff or with an amount of 0 counts as no item. A true answer also means that
// the item and its stuff are not null, which PrepareForItem relies on.
bool HoldsItem(const eHolder* holder) {
  const eItem* item = holder ? holder->GetItem() : nullptr;
  return item && item->GetStuff() && item->GetAmount() > 0;
}

const eLocation& NoLocation() {
  static const eLocation nowhere;
  return nowhere;
}

bool IsBusy(const eHolder* holder) { return holder && !holder->Reservations().empty(); }

const eStuff* StuffAt(const eLocation& location) {
  const eItem* item = location.GetItem();
  return item ? item->GetStuff() : nullptr;
}

bool HasTag(const eStuff* stuff, const eTag& tag) { return stuff && stuff->GetAllTags().Contains(tag); }

bool HasTag(const eStuff* stuff, const char* tag) { return HasTag(stuff, eTag(tag)); }

eHolder* eOperationOwner::LeftHand() const { return GetLeftHand(GetOwner()); }

eHolder* eOperationOwner::RightHand() const { return GetRightHand(GetOwner()); }

bool eOperationOwner::Request(int32_t kind, const eTag& state, int32_t value, const char* text) const {
  eGameEntity* owner = GetOwner();
  // With no owner there is no one to wait for, so the answer is true and the operation goes on.
  // False means not granted yet: the steps return with their state unchanged and ask again on the
  // next pass.
  if (!owner) return true;
  return OperationOwnerCalls().request(owner, kind, state, value, text);
}

void eOperationOwner::Cancel(const char* text) const {
  if (eGameEntity* owner = GetOwner()) OperationOwnerCalls().cancel(owner, text);
}

// Reads the right hand at the moment of the call, so call it after the item has moved. With no
// stuff in the hand, or stuff without a forHold state, the state asked for is hold-nothing.
void eOperationOwner::RequestHold(const char* text) const {
  static const eTag nothing("hold-nothing");
  const eStuff* stuff = GetRightHandStuff(GetOwner());
  const Stuff::eFsmKind* kind = stuff ? stuff->GetInventoryParams().fsm : nullptr;
  const eTag& hold = kind && !kind->forHold.IsEmpty() ? kind->forHold : nothing;
  (void)Request(0, hold, 1, text);
}

bool eOperationOwner::IsSwimming() const {
  const eGameEntity* owner = GetOwner();
  return owner && OperationOwnerCalls().movementType(owner) == 3;
}

bool eOperationOwner::IsDeadOrSenseless() const {
  const eGameEntity* owner = GetOwner();
  if (!owner || !(owner->GetKind() & eEntity::KindActor)) return false;
  return Entity::ActorCalls().isDead(owner) || OperationOwnerCalls().isSenseless(owner);
}

bool eOperationOwner::IsActor() const {
  const eGameEntity* owner = GetOwner();
  return owner && (owner->GetKind() & eEntity::KindActor);
}

bool eOperationOwner::IsHuman() const {
  static const eTag human("human");
  const eGameEntity* owner = GetOwner();
  return owner && owner->GetGeneric() && owner->GetGeneric()->props.Contains(human);
}

void eOperationOwner::Talk(int32_t event) const {
  if (eGameEntity* owner = GetOwner()) Actor::Weapon::ShotActorCalls().raiseTalkEvent(owner, event);
}

namespace {

using namespace RequestText;

eLocation HolderLocation(eHolder* holder) {
  eLocation location;
  location.InitHolder(holder);
  return location;
}

// A stuff of a weapon the owner keeps in the left hand while the right
// takes a one-hand item.
bool IsKeptWeapon(const eStuff* stuff) {
  static const eTag weapon("weapon");
  static const eTag nokeep("nokeep");
  return HasTag(stuff, weapon) && !HasTag(stuff, nokeep);
}

bool IsOneHandItem(const eStuff* stuff) {
  static const eTag small("smallitemin1hand");
  static const eTag one("itemin1hand");
  static const eTag weapon("weapon");
  static const eTag nokeep("nokeep");
  // Weapons and nokeep stuff are excluded even when tagged for one hand: itemin1hand together with
  // weapon answers false. No stuff also answers false.
  return (HasTag(stuff, small) || HasTag(stuff, one)) && !HasTag(stuff, weapon) && !HasTag(stuff, nokeep);
}

// --- PutFromRight -------------------------------------------------------------------------
// Stores the right hand's item, then moves a left-hand item over.
class ePutFromRight : public tOperation<ePutFromRight, eOperationHuman> {
 public:
  const char* GetName() const override { return "PutFromRight"; }
  bool IsExclusive() const override { return true; }

 protected:
  void Step() override {
    if (state_ == kStart) {
      StartChild("_PutFromRight", source_, target_);
      state_ = 0;
      return;
    }
    if (HoldsItem(LeftHand())) StartChild("SwapHands", NoLocation(), NoLocation());
    Finish();
  }
};

// --- _PutFromRight ------------------------------------------------------------------------
class ePutFromRightOnly : public tOperation<ePutFromRightOnly, eOperationHuman> {
 public:
  const char* GetName() const override { return "_PutFromRight"; }
  bool IsExclusive() const override { return true; }

 protected:
  void Step() override {
    source_.InitHolder(RightHand());
    if (source_.IsEmpty() || source_.IsReserved()) return Finish();
    const eStuff* stuff = StuffAt(source_);
    // Hand-only stuff is dropped instead of stored. Starting the child and finishing in one step
    // is enough, as RunSteps still runs the child to its end.
    StartChild(stuff && stuff->IsHandOnly() ? "DropFromHand" : "UnmountRight", source_, target_);
    Finish();
  }
};

// --- UnmountRight -------------------------------------------------------------------------
// Puts the right hand's item back into the box once the state machine has
// played its unmount state.
class eUnmountRight : public tOperation<eUnmountRight, eOperationHuman> {
 public:
  const char* GetName() const override { return "UnmountRight"; }
  void Query(eOperationQuery& query) override {
    if (query.first == 1) query.second = 1;
  }

 protected:
  bool ByFsm() const {
    static const eTag key("put_by_fsm");
    const std::string* value = GetParam(key);
    // Decided by the first character: "1" or "yes" is true, while "0", "01", empty text or a
    // missing key is false.
    return value && !value->empty() && (*value)[0] != '0';
  }
  void Step() override {
    if (state_ == kStart) {
      source_.InitHolder(RightHand());
      if (source_.IsEmpty() || source_.IsReserved()) return Finish();
      ReserveSource();
      // Set together with the reservation: from here on an early Finish or an Abort gives the hand
      // back through OnFinish.
      finishPending_ = true;
      state_ = 0;
      return;
    }
    if (source_.IsEmpty()) return Finish();
    const eStuff* stuff = StuffAt(source_);
    const eTag& unmount = stuff->GetInventoryParams().fsm ? stuff->GetInventoryParams().fsm->forUnmount : eTag::Empty();
    const bool byFsm = ByFsm();
    // put_by_fsm changes the request: value 2 under kNone instead of 0 under kUnmount.
    // Cancel(kUnmount) does not cover a request made under kNone, and no hold state is requested
    // afterwards.
    if (!Request(1, unmount, byFsm ? 2 : 0, byFsm ? kNone : kUnmount)) return;
    // Cleared before RequestHold because OnFinish would cancel kUnmount, and with it the hold
    // request made under the same text. The other operations here keep this order for their own
    // texts.
    finishPending_ = false;
    ReleaseSource();
    if (eItem* item = source_.GetItem()) item->AttachToBox();
    if (!byFsm) RequestHold(kUnmount);
    Finish();
  }
  void OnFinish() override {
    ReleaseSource();
    Cancel(kUnmount);
  }
};

// --- SwapHands ----------------------------------------------------------------------------
// Moves the one held item to the other hand.
class eSwapHands : public tOperation<eSwapHands, eOperationHuman> {
 public:
  const char* GetName() const override { return "SwapHands"; }
  bool IsExclusive() const override { return true; }

 protected:
  void Step() override {
    if (state_ == kStart) {
      eHolder* left = LeftHand();
      eHolder* right = RightHand();
      const bool inLeft = HoldsItem(left);
      const bool inRight = HoldsItem(right);
      // Equal answers mean that both hands are empty or both are full, and neither case leaves one
      // item and one free hand. With left true and right false, the left hand becomes the source
      // and the right the target.
      if (inLeft == inRight || IsBusy(left) || IsBusy(right)) return Finish();
      source_ = HolderLocation(inLeft ? left : right);
      target_ = HolderLocation(inLeft ? right : left);
      ReserveSource();
      ReserveTarget();
      finishPending_ = true;
      state_ = 0;
      return;
    }
    if (source_.IsEmpty()) return Finish();
    static const eTag switchWeapon("switch-weapon");
    if (!Request(1, switchWeapon, 0, kChange)) return;
    finishPending_ = false;
    ReleaseSource();
    ReleaseTarget();
    if (eItem* item = source_.GetItem()) item->AttachToHolder(target_.GetHolder());
    RequestHold(kChange);
    Finish();
  }
  void OnFinish() override {
    ReleaseSource();
    ReleaseTarget();
    Cancel(kChange);
  }
};

// --- TakeToRight --------------------------------------------------------------------------
// Takes the source item into the right hand, freeing it first.
class eTakeToRight : public tOperation<eTakeToRight, eOperationHuman> {
 public:
  const char* GetName() const override { return "TakeToRight"; }
  bool IsExclusive() const override { return true; }
  // The human animation's mount moment shows the item in the hand.
  void Query(eOperationQuery& query) override {
    if (query.first != 0) return;
    eHolder* hand = target_.GetHolder();
    eItem* item = source_.GetItem();
    if (hand && item) hand->RefreshItem(item, true);
  }

 protected:
  void Step() override {
    switch (state_) {
      case kStart: {
        target_.InitHolder(RightHand());
        eHolder* left = LeftHand();
        if (source_.IsEmpty() || source_.IsReserved() || target_.IsReserved() || IsBusy(left)) return Finish();
        if (IsSwimming()) {
          Talk(17);
          return Finish();
        }
        // The wanted item is already in the left hand: PutFromRight stores what the right holds,
        // and its closing SwapHands brings this item over.
        if (left && source_.GetItem() == left->GetItem()) {
          StartChild("PutFromRight", NoLocation(), NoLocation());
          return Finish();
        }
        // Reserving waits until this child is done: PrepareForItem and SwapHands give up when the
        // right hand is busy, so a reservation made here would stop them.
        StartChild("PrepareForItem", source_, NoLocation());
        state_ = 2;
        return;
      }
      case 2: {
        // Checked again because the child may have taken many passes, during which the item could
        // have gone or been claimed by another operation.
        if (source_.IsEmpty() || source_.IsReserved()) return Finish();
        if (eGameEntity* owner = GetOwner()) {
          owner->SendEvent(39, reinterpret_cast<intptr_t>(&StuffAt(source_)->GetAllTags()));
        }
        ReserveSource();
        ReserveTarget();
        finishPending_ = true;
        state_ = 0;
        return;
      }
      default: {
        static const eTag board("board");
        if (source_.IsEmpty()) return Finish();
        // An owner whose state has the board tag ends the take here. finishPending_ is still set,
        // so OnFinish frees both places and cancels the mount request.
        if (GetOwner() && OperationOwnerCalls().stateHasTag(GetOwner(), board)) return Finish();
        const eStuff* stuff = StuffAt(source_);
        const eTag& mount = stuff->GetInventoryParams().fsm ? stuff->GetInventoryParams().fsm->forMount : eTag::Empty();
        if (!Request(1, mount, 0, kMount)) return;
        finishPending_ = false;
        ReleaseSource();
        ReleaseTarget();
        if (eItem* item = source_.GetItem()) item->AttachToHolder(target_.GetHolder());
        RequestHold(kMount);
        static const eTag lock("lock_item_change");
        // The key's presence is enough; its value is not read. The lock ends 20000 after the
        // current time: at 5000 it is set to 25000.
        if (GetParam(lock) && GetOwner()) {
          OperationOwnerCalls().lockItemChange(GetOwner(), Core::GetTime() + 20000);
        }
        return Finish();
      }
    }
  }
  void OnFinish() override {
    ReleaseSource();
    ReleaseTarget();
    Cancel(kMount);
  }
};

// --- PrepareForItem -----------------------------------------------------------------------
// Frees the right hand for the source item: a kept weapon goes to the left
// hand when the new item needs one hand only, anything else is stored.
class ePrepareForItem : public tOperation<ePrepareForItem, eOperationHuman> {
 public:
  const char* GetName() const override { return "PrepareForItem"; }

 protected:
  void Step() override {
    eHolder* left = LeftHand();
    eHolder* right = RightHand();
    const eStuff* incoming = StuffAt(source_);
    switch (state_) {
      case kStart:
        if (source_.IsEmpty() || !HoldsItem(right) || IsBusy(left) || IsBusy(right)) return Finish();
        // HoldsItem(right) has just been checked, so the chain down to GetStuff is not null.
        // Weapon stuff on the right, an empty left hand and incoming itemin1hand stuff give a
        // swap, and the weapon stays in hand, provided neither stuff is tagged nokeep.
        if (!HoldsItem(left) && IsKeptWeapon(right->GetItem()->GetStuff()) && IsOneHandItem(incoming)) {
          StartChild("SwapHands", NoLocation(), NoLocation());
          return Finish();
        }
        StartChild("_PutFromRight", NoLocation(), NoLocation());
        state_ = 2;
        return;
      case 2:
        if (source_.IsEmpty() || !HoldsItem(left)) return Finish();
        // A kept weapon may stay in the left hand beside a one-hand item. Otherwise the left item
        // goes over to the right hand and state 0 stores it from there, because _PutFromRight
        // works on the right hand only.
        if (IsKeptWeapon(left->GetItem()->GetStuff()) && IsOneHandItem(incoming)) return Finish();
        StartChild("SwapHands", NoLocation(), NoLocation());
        state_ = 0;
        return;
      default:
        if (HoldsItem(right)) StartChild("_PutFromRight", NoLocation(), NoLocation());
        return Finish();
    }
  }
};

// --- FreeHands ----------------------------------------------------------------------------
class eFreeHands : public tOperation<eFreeHands, eOperationHuman> {
 public:
  const char* GetName() const override { return "FreeHands"; }
  bool IsExclusive() const override { return true; }

 protected:
  void Step() override {
    if (state_ == kStart) {
      // PutFromRight deals with the right hand's item and then moves a left-hand item over, so one
      // more _PutFromRight in state 2 is needed for that one. With something in each hand, the
      // right is stored first, then the left.
      StartChild("PutFromRight", NoLocation(), NoLocation());
      state_ = 2;
      return;
    }
    if (HoldsItem(RightHand())) StartChild("_PutFromRight", NoLocation(), NoLocation());
    Finish();
  }
};

// --- _DropFromHand ------------------------------------------------------------------------
// Drops the source item once the state machine has played its drop state.
class eDropFromHandOnly : public tOperation<eDropFromHandOnly, eOperationHuman> {
 public:
  const char* GetName() const override { return "_DropFromHand"; }

 protected:
  void Step() override {
    switch (state_) {
      case kStart:
        ReserveSource();
        finishPending_ = true;
        state_ = 2;
        return;
      case 2: {
        if (source_.IsEmpty()) return Finish();
        static const eTag groundDrop("ground-drop");
        if (!Request(1, groundDrop, 0, kDrop)) return;
        const bool fromHand = source_.IsInHand();
        eItem* item = source_.GetItem();
        eGameEntity* owner = GetOwner();
        eGameEntity* entity = item ? item->DropOut(owner) : nullptr;
        if (entity && entity->IsLinked()) {
          entity->GetLinker().Unlink();
          entity->SendEvent(38);
        } else if (entity && owner && owner->GetSkeleton()) {
          static const eTag rightBone("right_hand");
          static const eTag leftBone("left_hand");
          if (eBone* bone = owner->GetSkeleton()->FindBone(fromHand ? rightBone : leftBone)) {
            const Mat34& at = bone->GetWorldMatrix();
            const Vec3 position = at.T;
            const Vec3 facing = at.R0;
            entity->MoveTo(&position, &facing);
          }
        }
        // The change to 0 makes RunSteps step again in the same pass, so the release below follows
        // the drop at once.
        state_ = 0;
        return;
      }
      default:
        finishPending_ = false;
        ReleaseSource();
        RequestHold(kDrop);
        return Finish();
    }
  }
  void OnFinish() override {
    ReleaseSource();
    Cancel(kDrop);
  }
};

// --- DropFromHand -------------------------------------------------------------------------
class eDropFromHand : public tOperation<eDropFromHand, eOperationHuman> {
 public:
  const char* GetName() const override { return "DropFromHand"; }
  bool IsExclusive() const override { return true; }

 protected:
  void Step() override {
    if (state_ == kStart) {
      if (source_.IsEmpty() || source_.IsReserved()) return Finish();
      // Such an owner is not asked to play the drop state: the item goes into the world at once
      // and no hand swap follows.
      if (IsDeadOrSenseless()) {
        (void)DropToWorld(source_.GetItem(), GetOwner(), false);
        return Finish();
      }
      StartChild("_DropFromHand", source_, target_);
      state_ = 0;
      return;
    }
    // After a drop from the right hand, a left-hand item moves into the emptied hand. If the drop
    // was from the left, that hand is empty and nothing is swapped.
    if (HoldsItem(LeftHand()) && !HoldsItem(RightHand())) StartChild("SwapHands", NoLocation(), NoLocation());
    Finish();
  }
};

// These static objects fill the registry as they are constructed. StartChild looks names up only
// when a step runs, so their order does not matter, but a name passed to it must match a
// registered GetName, apart from case, or CreateOperation raises an error.
const tOperationRegistrar<ePutFromRight> g_putFromRight;
const tOperationRegistrar<ePutFromRightOnly> g_putFromRightOnly;
const tOperationRegistrar<eUnmountRight> g_unmountRight;
const tOperationRegistrar<eSwapHands> g_swapHands;
const tOperationRegistrar<eTakeToRight> g_takeToRight;
const tOperationRegistrar<ePrepareForItem> g_prepareForItem;
const tOperationRegistrar<eFreeHands> g_freeHands;
const tOperationRegistrar<eDropFromHandOnly> g_dropFromHandOnly;
const tOperationRegistrar<eDropFromHand> g_dropFromHand;

}  // namespace

}  // namespace Inventory
