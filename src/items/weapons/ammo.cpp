/*
 * Moves rounds between an actor's box and the weapon item, and times the recovery after a shot and
 * the recharge of a load or unload. The loaded stuff and count live in the item; this object holds
 * one deadline shared by all those waits, the flags, and the rounds on their way in. Reload and
 * Unload only begin the work. Update must be called repeatedly to finish it, once the weapon's
 * state is reached and the deadline has passed, and then gives the chargers back.
 */
#include "items/weapons/ammo.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "device/sound/sound_front_end.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/shooter.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"

namespace Actor::Weapon {

namespace {

// Write opens its blocks by these numbers, while Read compares the lower-case words themselves, so
// a renamed keyword must change in both places.
enum : int32_t { kRecovering = 1, kLoading = 2 };
eSDLKeyword* g_ammoKeywords = nullptr;
const eSDLKeyword g_recovering(g_ammoKeywords, "Recovering", kRecovering);
const eSDLKeyword g_loading(g_ammoKeywords, "Loading", kLoading);

// The milliseconds from now until the deadline (negative once passed), on
// the 32-bit circle of the game time.
int32_t Left(int32_t deadline) {
  // Subtracting as unsigned lets the clock wrap: with the time at 2147483646 and the deadline at
  // -2147483646 the result is 4, not an overflow.
  return static_cast<int32_t>(static_cast<uint32_t>(deadline) - static_cast<uint32_t>(Core::GetTime()));
}

Inventory::eItem* ItemOf(const eWeapon* weapon) { return weapon ? weapon->GetItem() : nullptr; }

// An empty filter matches nothing, so a weapon without filling tags does not accept just any item.
bool Matches(const Inventory::eItem* item, const eTags& filter) {
  return item && item->GetStuff() && !filter.IsEmpty() && item->GetStuff()->GetAllTags().ContainsAll(filter);
}

// The first item of the actor's box whose stuff holds the tags, or null.
const eStuff* FirstInBox(eGameEntity* actor, const eTags& filter) {
  if (!actor || filter.IsEmpty()) return nullptr;
  Inventory::eLocation box;
  box.InitBox(Inventory::GetBox(actor));
  if (!box.FindInBox(filter)) return nullptr;
  const Inventory::eItem* item = box.GetItem();
  return item ? item->GetStuff() : nullptr;
}

}  // namespace

eAmmo::eAmmo(eWeapon* weapon) : weapon_(weapon) {}

eAmmo::~eAmmo() {
  // Reads the weapon's place, so the weapon must still exist when its ammo is destroyed.
  if (flags_ & ChargersReserved) (void)ReserveCharger(true);
}

eAmmo& eAmmo::SharedEmpty() {
  // Created on first use and never deleted. With no weapon it reads as unloaded, refuses Reload
  // and Unload, and Update returns at once.
  static eAmmo* empty = new eAmmo(nullptr);
  return *empty;
}

const eStuff* eAmmo::GetLoadedStuff() const {
  const Inventory::eItem* item = ItemOf(weapon_);
  return item ? item->GetData().filling : nullptr;
}

int32_t eAmmo::GetLoadedCount() const {
  const Inventory::eItem* item = ItemOf(weapon_);
  return item ? item->GetData().fillingAmount : 0;
}

bool eAmmo::CanReload() const {
  if (!weapon_) return false;
  const eStuffWeapon* stuff = weapon_->GetStuff();
  return !stuff || (stuff->GetFlags() & eStuffWeapon::kFlagAmmoLocked) == 0;
}

// --- Shots ----------------------------------------------------------------------------------

void eAmmo::ConsumeRound() {
  // A positive count also proves that the item exists, which is why it is used below without a
  // check.
  if (!weapon_ || GetLoadedCount() <= 0) return;
  const bool forced = weapon_->Has(eWeapon::ForcedFire);
  const eStuffWeapon* stuff = weapon_->GetStuff();
  const bool automatic = stuff && (stuff->GetFlags() & eStuffWeapon::kFlagAutomatic) != 0;
  Inventory::eItem* item = ItemOf(weapon_);
  // An ordered fire spends nothing.
  if (!forced) item->SetFillingAmount(item->GetData().fillingAmount - 1);
  // Only a forced shot of a weapon that is not automatic skips the recovery; a forced automatic
  // one still waits between shots.
  if (!(forced && !automatic) && stuff) {
    deadline_ = Core::DeadlineAfter(Core::SecondsToMs(stuff->GetParams().recoveryTime));
  }
  Notify();
}

// --- Loading --------------------------------------------------------------------------------

int32_t eAmmo::TakeRounds(const eStuff* stuff, int32_t need, const Inventory::eLocation* source) const {
  eGameEntity* actor = weapon_->GetActor();
  Inventory::eItem* part = nullptr;
  if (source) {
    // Only what lies at the location given.
    Inventory::eLocation from(*source);
    // The limit is set on a copy, which leaves the caller's location as it was.
    from.SetAmount(need);
    if (from.GetKind() != Inventory::eLocation::KindBox && from.GetKind() != Inventory::eLocation::KindItem) return 0;
    part = from.DetachItem();
  } else {
    Inventory::eLocation box;
    box.InitBox(Inventory::GetBox(actor));
    part = box.TakeUnits(stuff, need);
  }
  if (!part) return 0;
  // The part may hold less than was asked for: with a need of 20 and a part of 12, 12 are taken.
  const int32_t taken = std::min(part->GetAmount(), need);
  // From here on the rounds exist only as a count, carried in loading_ until FinishLoading puts
  // them into the weapon.
  part->Destroy();
  delete part;
  return taken;
}

bool eAmmo::Reload(const Inventory::eLocation* source) {
  if (!CanReload() || IsBusy()) return false;
  const eStuffWeapon* weaponStuff = weapon_->GetStuff();
  const int32_t loaded = GetLoadedCount();
  const int32_t capacity = weaponStuff ? weaponStuff->GetFillingCapacity() : 0;
  // Also stops a weapon without stuff, whose capacity is 0, before the stuff is dereferenced
  // below.
  if (loaded >= capacity) return false;
  eGameEntity* actor = weapon_->GetActor();
  const eTags& ammoTags = weaponStuff->GetFillingTags();

  // The candidate: more of what is loaded, else the first matching rounds.
  const eStuff* candidate = loaded > 0 ? GetLoadedStuff() : nullptr;
  const int32_t need = capacity - loaded;
  if (source) {
    const Inventory::eItem* there = source->GetItem();
    const bool same = candidate && Matches(there, candidate->GetIdentityTags());
    // The loaded kind is kept if the source holds it; otherwise the source's own stuff is used if
    // it fits the weapon, and failing that there is no candidate.
    candidate = same ? candidate : (Matches(there, ammoTags) ? there->GetStuff() : nullptr);
  } else if (!candidate || !FirstInBox(actor, candidate->GetIdentityTags())) {
    candidate = FirstInBox(actor, ammoTags);
  }

  bool found = false;
  int32_t count = 0;
  // The chargers are reserved before any rounds are taken, so a refusal costs the actor nothing.
  if (ReserveCharger(false)) {
    if (Entity::CrewCalls().isUserControlled(actor)) {
      if (candidate) {
        count = TakeRounds(candidate, need, source);
        found = count > 0;
      }
    } else {
      // An actor the user does not control loads without spending: it gets the whole need, even
      // with no matching rounds in its box.
      if (!candidate) candidate = Stuff::Get(ammoTags);
      found = candidate != nullptr;
      count = found ? need : 0;
    }
    if (count != 0) StartLoading(candidate, count, true);
  }
  // No load began, so the reservation must not stay behind.
  if (!(flags_ & Loading)) (void)ReserveCharger(true);
  return found && (flags_ & Loading) != 0;
}

bool eAmmo::Unload() {
  if (!CanReload() || IsBusy()) return false;
  if (GetLoadedCount() > 0) {
    if (!ReserveCharger(false)) {
      (void)ReserveCharger(true);
      return false;
    }
    // Set ahead of StartLoading, so the events sent there go out with the unload already marked.
    SetFlag(Unloading, true);
    StartLoading(nullptr, 0, false);
    return true;
  }
  Notify();
  return true;
}

// Shared start of loads and unloads. The reached flags are cleared so that Update waits for the
// weapon's state anew; without `store` the rounds in loading_ stay untouched.
void eAmmo::StartLoading(const eStuff* stuff, int32_t count, bool store) {
  SetFlag(UnloadReached | ReloadReached, false);
  eGameEntity* actor = weapon_->GetActor();
  const eStuffWeapon* weaponStuff = weapon_->GetStuff();
  if (actor && weaponStuff && !weaponStuff->GetReloadSound().empty()) {
    (void)Device::Sound::Play(weaponStuff->GetReloadSound(), actor->GetPosition(), actor);
  }
  if (actor) actor->SendEvent(kEventLoading, reinterpret_cast<intptr_t>(weapon_));
  // Replaces a recovery that is still running, since there is only one deadline.
  deadline_ = Core::DeadlineAfter(Core::SecondsToMs(weaponStuff ? weaponStuff->GetParams().rechargeTime : 0.0f));
  SetFlag(ItemInUse, true);
  Notify();
  if (!store) return;
  loading_ = eStuffObject{stuff, count, nullptr, 0};
  SetFlag(Loading, true);
}

void eAmmo::FinishUnloading() {
  eGameEntity* actor = weapon_->GetActor();
  Inventory::eItem* item = ItemOf(weapon_);
  // Only a user-controlled actor gets the rounds back; for others they vanish, just as Reload
  // gives them rounds without taking any.
  if (item && actor && Entity::CrewCalls().isUserControlled(actor) && GetLoadedCount() > 0) {
    auto* rounds = new Inventory::eItem(eStuffObject{GetLoadedStuff(), GetLoadedCount(), nullptr, 0});
    Inventory::eLocation inventory;
    inventory.InitBox(Inventory::GetBox(actor));
    if (Inventory::eItem* rest = inventory.Put(rounds)) {
      // What does not fit goes to the ground.
      Inventory::eOperationCall drop("DropToGround");
      drop.SetOwner(actor);
      drop.Source().InitItem(rest);
      (void)drop.Run();
    }
  }
  // Emptied only after the rounds above were made from the item's stuff and count.
  if (item) item->SetFillingAmount(0);
  SetFlag(Unloading | ItemInUse, false);
  RefreshFilling();
  Notify();
}

void eAmmo::FinishLoading() {
  SetFlag(Loading | ItemInUse, false);
  if (Inventory::eItem* item = ItemOf(weapon_)) {
    // Adds to what the weapon still holds: 5 loaded and 25 on their way give 30.
    item->Fill(loading_.stuff, GetLoadedCount() + loading_.amount);
  }
  loading_ = eStuffObject();
  RefreshFilling();
  Notify();
}

// --- Every quant ----------------------------------------------------------------------------

bool eAmmo::StateReached(bool unload) const {
  eGameEntity* actor = weapon_->GetActor();
  const eStuffWeapon* stuff = weapon_->GetStuff();
  // With no actor, stuff or named state there is nothing to wait for, and the deadline alone
  // decides.
  if (!actor || !stuff) return true;
  const eTag& state = unload ? stuff->GetStates().unload : stuff->GetStates().reload;
  if (state.IsEmpty()) return true;
  return ActorCalls().fsmRequest(actor, 1, state, "none");
}

void eAmmo::Update() {
  if (!weapon_) return;
  if (flags_ & RefreshView) {
    SetFlag(RefreshView, false);
    RefreshFilling();
  }
  if (flags_ & PendingLoad) {
    SetFlag(PendingLoad, false);
    if (deadline_ != 0) {
      // A saved game's reload goes on with the time it had left, without
      // beginning again (no second sound, no second notice).
      SetFlag(UnloadReached | ReloadReached, false);
      SetFlag(Loading | ItemInUse, true);
      Notify();
    } else {
      const eStuffObject pending = loading_;
      StartLoading(pending.stuff, pending.amount, true);
    }
  }
  const bool passed = deadline_ != 0 && Left(deadline_) <= 0;
  if (flags_ & Unloading) {
    if (!(flags_ & UnloadReached) && StateReached(true)) SetFlag(UnloadReached, true);
    // Returning here keeps a passed deadline standing while the state is awaited. Were it cleared
    // below, `passed` would stay false and the unload would never finish.
    if (!(flags_ & UnloadReached) || !passed) return;
    FinishUnloading();
  } else if (flags_ & Loading) {
    if (!(flags_ & ReloadReached) && StateReached(false)) SetFlag(ReloadReached, true);
    if (!(flags_ & ReloadReached) || !passed) return;
    FinishLoading();
  }
  // Tested afresh instead of through `passed`, because finishing sends events in between that
  // could begin another wait.
  if (deadline_ != 0 && Left(deadline_) <= 0) {
    deadline_ = 0;
    (void)ReserveCharger(true);
    Notify();
  }
}

int32_t eAmmo::GetWaitDuration() const {
  if (deadline_ == 0 || !weapon_ || !weapon_->GetStuff()) return 0;
  const auto& params = weapon_->GetStuff()->GetParams();
  // The full length of the current wait, not the time left.
  return Core::SecondsToMs(IsBusy() ? params.rechargeTime : params.recoveryTime);
}

bool eAmmo::ReserveCharger(bool release) {
  ePlace* place = weapon_ ? weapon_->GetPlace() : nullptr;
  if (release) {
    SetFlag(ChargersReserved, false);
    // Releases at the place whether or not the flag was set, so callers need not check first.
    if (place) place->ReleaseChargers();
    return true;
  }
  // A repeated reservation succeeds without asking the place again; a weapon with no place
  // succeeds too.
  if (flags_ & ChargersReserved) return true;
  if (place && !place->ReserveChargers()) return false;
  SetFlag(ChargersReserved, true);
  return true;
}

// --- The view and the actor -----------------------------------------------------------------

void eAmmo::RefreshFilling() {
  const Inventory::eItem* item = ItemOf(weapon_);
  if (!item) return;
  // The filling shows on the item's own entity if it has one, else on the actor's skeleton.
  eGameEntity* shown = item->GetEntity() ? item->GetEntity() : weapon_->GetActor();
  eSkeleton* skeleton = shown ? shown->GetSkeleton() : nullptr;
  if (!skeleton) return;
  const eShooter* shooter = weapon_->GetShooter();
  item->GetData().ShowFilling(skeleton, shooter ? shooter->GetShotCount() : 0);
}

void eAmmo::Notify() const {
  if (eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr) actor->SendEvent(kEventChanged);
}

// --- Saving ---------------------------------------------------------------------------------

void eAmmo::Read(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "recovering") {
      // Time is saved as seconds left and becomes a deadline on the present clock, so the two
      // sessions' clocks need not agree.
      deadline_ = Core::DeadlineAfter(Core::SecondsToMs(reader.GetFloat()));
    } else if (word == "loading") {
      loading_.Read(reader);
      // Only marked here; the next Update resumes the load with the time read, or starts it over
      // if none was.
      SetFlag(PendingLoad, true);
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

bool eAmmo::HasState() const {
  // Must agree with the conditions in Write. A load still pending counts, so saving again before
  // the first Update does not lose its rounds.
  return (deadline_ != 0 && Left(deadline_) > 0) || ((flags_ & (Loading | PendingLoad)) && loading_.stuff);
}

void eAmmo::Write(eSDLWriter& writer) const {
  writer.PushKeywordList(g_ammoKeywords);
  const int32_t left = Left(deadline_);
  // An unload under way saves just its time left: its rounds are still in the item, and once read
  // back it is a plain wait.
  if (deadline_ != 0 && left > 0) {
    writer.OpenBlock(kRecovering);
    writer.Stream().WriteFloat(Core::MsToSeconds(left));
    writer << eSDLWriter::EndBlock;
  }
  if ((flags_ & (Loading | PendingLoad)) && loading_.stuff) {
    writer.OpenBlock(kLoading);
    loading_.Write(writer);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

}  // namespace Actor::Weapon
