#include "items/weapons/weaponry.h"

#include <algorithm>
#include <array>
#include <span>
#include <typeinfo>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "core/cache_prefetch.h"
#include "core/console.h"
#include "core/error.h"
#include "core/tags.h"
#include "entity/extenders/extenders.h"
#include "entity/game_entity/game_entity.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/stream.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/aimer.h"
#include "items/weapons/shooter.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"

namespace Actor {

using Weapon::ePlace;

namespace {

const Entity::eExtenderRegistrar g_weaponryKind("weaponry", &Entity::MakeExtender<eWeaponry>);

eSDLKeyword* g_weaponryKeywords = nullptr;
const eSDLKeyword g_place(g_weaponryKeywords, "Place", eWeaponry::kPlace);
const eSDLKeyword g_state(g_weaponryKeywords, "State", eWeaponry::kState);
const eSDLKeyword g_number(g_weaponryKeywords, "Number", eWeaponry::kNumber);
const eSDLKeyword g_current(g_weaponryKeywords, "Current", eWeaponry::kCurrent);

// Actor events of the weaponry.
constexpr int32_t kEventAllStopped = 20;
constexpr int32_t kEventPlaceChanged = 24;
constexpr int32_t kEventAmmoChanged = 25;

// The text a prepare request carries and is withdrawn by.
constexpr const char* kPrepareText = "none";

eTag LowerName(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.empty() ? eTag() : eTag(lower);
}

// Asks for the cache lines of the bytes from the object's start without
// waiting. The addresses are reckoned as integers: the bytes may run past
// the object, and a line past it costs nothing but the asking. Unrolled:
// the sizes are constants, and the loop cost as much as the asking.
inline void Prefetch(const void* object, size_t bytes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(object);
#pragma GCC unroll 16
  for (size_t offset = 0; offset < bytes; offset += 64) Core::PrefetchLine(reinterpret_cast<const void*>(start + offset));
}

}  // namespace

const eSDLKeyword* eWeaponry::GetKeywords() { return g_weaponryKeywords; }

eWeaponry::eWeaponry() {
  // Saved with the entity (its state blocks).
  Subscribe(2, true);
  Subscribe(EventRefresh, true);
  Subscribe(EventShutdown, true);
  Subscribe(EventQuant, true);
}

eWeaponry::~eWeaponry() {
  hand_.reset();
  for (const tRef<ePlace>& place : places_) {
    if (place->GetWeaponry() == this) place->Detach();
  }
  weapons_.clear();
  places_.clear();
}

eWeaponry* eWeaponry::Of(const eGameEntity* entity) {
  static const eTag kind("weaponry");
  Entity::eExtender* extender = entity ? entity->GetExtenders().Find(kind) : nullptr;
  // The extender of the kind is a weaponry itself, as a rule: the exact type
  // is cheaper to check than the cast.
  if (extender && typeid(*extender) == typeid(eWeaponry)) return static_cast<eWeaponry*>(extender);
  return dynamic_cast<eWeaponry*>(extender);
}

tRef<eResource> eWeaponry::New() const { return tRef<eResource>(new eWeaponry(), kAdoptRef); }

// --- The extender ---------------------------------------------------------------------------

void eWeaponry::OnAttach() { SetActor(GetOwner()); }

void eWeaponry::HandleEvent(const Entity::eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      SetActor(GetOwner());
      break;
    case EventShutdown:
      StopAll();
      break;
    case EventQuant:
      Update();
      break;
    default:
      break;
  }
}

void eWeaponry::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_weaponryKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kPlace:
      ReadPlace(reader);
      break;
    case kState:
      ReadState(reader);
      break;
    case kNumber: {
      ERROR_WARNING("Current weapon place with index is obsolete, resave.");
      const int32_t index = reader.GetInt();
      if (index >= 0 && static_cast<size_t>(index) < places_.size()) {
        current_ = index;
      } else {
        ERROR_WARNING("Current weapon place invalid");
        current_ = places_.empty() ? -1 : 0;
      }
      break;
    }
    case kCurrent:
      current_ = IndexOfPlace(FindPlace(LowerName(reader.GetString())));
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

void eWeaponry::ReadPlace(eSDLReader& reader) {
  const eTag name = LowerName(reader.GetString());
  ePlace* place = FindPlace(name);
  if (!place) {
    tRef<ePlace> made(new ePlace(name), kAdoptRef);
    if (places_.empty()) made->SetFlag(ePlace::FlagBasic, true);
    places_.push_back(made);
    if (current_ == -1) current_ = 0;
    place = made.Get();
    if (actor_) place->Attach(actor_, this);
  }
  place->LoadBlocks(reader);
}

void eWeaponry::ReadState(eSDLReader& reader) {
  ePlace* place = nullptr;
  if (reader.Peek(eSDLToken::String)) {
    const eTag name = LowerName(reader.GetString());
    place = places_.size() == 1 ? places_.front().Get() : FindPlace(name);
  } else if (!places_.empty()) {
    place = places_.front().Get();
  }
  if (place) {
    place->LoadBlocks(reader);
  } else {
    // A state of a place the description no longer has: its blocks go.
    (void)reader.SkipBlock(true);
  }
}

void eWeaponry::Write(eSDLWriter& writer, const eExtender* reference) {
  const auto* prototype = dynamic_cast<const eWeaponry*>(reference);
  writer.PushKeywordList(g_weaponryKeywords);
  // The block is read into a copy of the description, whose current place
  // stays unless a Current says otherwise: written whenever the current
  // place differs from it (from the first place without a description).
  // No place current (-1) is written as a name no place has.
  const int32_t described = prototype ? prototype->current_ : (places_.empty() ? -1 : 0);
  if (current_ != described) {
    const ePlace* current = GetCurrentPlace();
    writer.OpenBlock(kCurrent).WriteString(current ? current->GetName().GetText() : std::string())
        << eSDLWriter::EndBlock;
  }
  for (size_t i = 0; i < places_.size(); ++i) {
    writer.OpenBlock(kState);
    if (places_.size() > 1) writer.WriteString(places_[i]->GetName().GetText());
    const ePlace* base = prototype && i < prototype->places_.size() ? prototype->places_[i].Get() : nullptr;
    places_[i]->Write(writer, base);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

eResource* eWeaponry::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eWeaponry*>(&source);
  if (!other || other == this) return this;
  current_ = other->current_;
  for (const tRef<ePlace>& place : other->places_) {
    tRef<eResource> copy = place->New();
    if (copy) {
      copy->CopyFrom(*place, flags);
      places_.emplace_back(static_cast<ePlace*>(copy.Get()));
    } else {
      places_.push_back(place);
    }
  }
  if (GetOwner()) SetActor(GetOwner());
  RebuildWeapons();
  return this;
}

// --- Places ---------------------------------------------------------------------------------

void eWeaponry::SetActor(eGameEntity* actor) {
  actor_ = actor;
  for (const tRef<ePlace>& place : places_) {
    if (place->GetActor() != actor || place->GetWeaponry() != this) {
      place->Attach(actor, this);
    } else {
      place->RegisterCrews();
    }
  }
  RebuildWeapons();
}

ePlace* eWeaponry::FindPlace(const eTag& name) const {
  for (const tRef<ePlace>& place : places_) {
    if (place->GetName() == name) return place.Get();
  }
  return nullptr;
}

int32_t eWeaponry::IndexOfPlace(const ePlace* place) const {
  for (size_t i = 0; i < places_.size(); ++i) {
    if (places_[i].Get() == place) return static_cast<int32_t>(i);
  }
  return -1;
}

ePlace* eWeaponry::GetCurrentPlace() const {
  if (current_ < 0 || static_cast<size_t>(current_) >= places_.size()) return nullptr;
  return places_[static_cast<size_t>(current_)].Get();
}

void eWeaponry::SetCurrentPlace(int32_t index) {
  if (index == current_) return;
  previous_ = current_;
  current_ = index;
  if (actor_) {
    actor_->SendEvent(kEventAmmoChanged);
    actor_->SendEvent(kEventPlaceChanged);
  }
}

void eWeaponry::SetCurrentPlaceOf(const ePlace* place) { SetCurrentPlace(IndexOfPlace(place)); }

void eWeaponry::RestoreCurrent() {
  if (previous_ < 0 || static_cast<size_t>(previous_) >= places_.size()) return;
  SetCurrentPlace(previous_);
}

ePlace* eWeaponry::FindPlaceOfCrew(const eTag& crewPlace) const {
  for (const tRef<ePlace>& place : places_) {
    if (place->ListsCrewPlace(crewPlace)) return place.Get();
  }
  return nullptr;
}

// --- Weapons --------------------------------------------------------------------------------

eWeapon* eWeaponry::GetCurrentWeapon() const {
  if (const ePlace* place = GetCurrentPlace()) {
    if (place->GetWeapon()) return place->GetWeapon();
  }
  return weapons_.empty() ? nullptr : weapons_.front();
}

eWeapon* eWeaponry::FindWeaponFor(const eStuff* projectile) const {
  if (!projectile) return nullptr;
  for (eWeapon* weapon : weapons_) {
    const eStuff* stuff = weapon->GetStuff();
    if (stuff && !stuff->GetFillingTags().IsEmpty() && projectile->GetAllTags().ContainsAll(stuff->GetFillingTags())) {
      return weapon;
    }
  }
  return nullptr;
}

bool eWeaponry::IsAiming() const {
  const eWeapon* weapon = GetCurrentWeapon();
  return weapon && weapon->IsReadyToAim() && weapon->IsAiming();
}

void eWeaponry::RebuildWeapons() {
  ++changes_;
  if (updating_ != 0) {
    updating_ = -1;
    return;
  }
  weapons_.clear();
  for (const tRef<ePlace>& place : places_) {
    if (place->GetWeapon()) weapons_.push_back(place->GetWeapon());
  }
  RebuildHandWeapon();
  if (prepared_ && std::find(weapons_.begin(), weapons_.end(), prepared_) == weapons_.end()) prepared_ = nullptr;
}

void eWeaponry::RebuildHandWeapon() {
  static const eTag throwable("throwable");
  const eStuff* held = actor_ ? Inventory::GetRightHandStuff(actor_) : nullptr;
  if (held && !held->GetAllTags().Contains(throwable)) held = nullptr;
  if (hand_) hand_->Stop(true);
  if (!held) {
    if (hand_ && hand_->GetAimer()) hand_->GetAimer()->Reset(2);
    hand_.reset();
    return;
  }
  if (places_.empty()) return;
  if (!hand_) {
    const eStuff* thrower = Stuff::GetThrowerHand();
    if (!thrower) return;
    hand_ = std::make_unique<eWeapon>(places_.front().Get());
    hand_->Mount(new Inventory::eItem(eStuffObject{thrower, 1, nullptr, 0}), true);
    hand_->SetActor(actor_);
    hand_->SetupBones();
  }
  if (Inventory::eItem* item = hand_->GetItem()) item->Fill(held, 1);
  if (hand_->GetAimer()) hand_->GetAimer()->OnItemSet();
  weapons_.push_back(hand_.get());
}

void eWeaponry::CheckPlaces() {
  bool removed = false;
  for (const tRef<ePlace>& place : places_) removed = place->CheckLink() || removed;
  if (removed) RebuildWeapons();
}

void eWeaponry::StopAll() {
  for (eWeapon* weapon : weapons_) weapon->Stop(true);
}

void eWeaponry::StopAllAndNotify() {
  StopAll();
  if (actor_) actor_->SendEvent(kEventAllStopped);
}

void eWeaponry::StopBySource(int32_t source) {
  for (eWeapon* weapon : weapons_) {
    if (weapon->GetSource() == source) weapon->Stop(true);
  }
}

// Inlined: the update asks for every weapon every quant.
[[gnu::always_inline]] inline int32_t eWeaponry::StatusOf(eWeapon& weapon) const {
  if (!weapon.IsReadyToAim()) return StatusNotReady;
  if (!weapon.IsAiming()) return StatusNoTarget;
  return IsPrepared(&weapon) ? StatusAim : StatusNotPrepared;
}

void eWeaponry::Update() {
  // A copy: a weapon removed while the weapons run is only dropped from the
  // list by the rebuild that waits for the end of the update. The few
  // weapons of most weaponries are copied onto the stack, the update of
  // every actor every quant allocating nothing.
  // Every weapon's update reads its aimer and the bones at both ends of its
  // aim chain (the world transforms, a joint's value and limits), objects
  // apart in memory, each reached through the one before. Their lines are
  // asked for first, at the addresses the last update kept, so that they
  // arrive side by side instead of one miss after another.
  // Each object is asked for whole, its size from its type: the aimer, the
  // aim bone (its world transform) and the joint at the chain's root, of
  // whichever kind (its value and limits). Measured at 1,000 weapons the
  // read-ahead earns 6 % of the weaponry's quant, at 20,000 31 %.
  constexpr size_t kWeaponBytes = sizeof(eWeapon);
  constexpr size_t kAimerBytes = sizeof(Weapon::eAimer);
  constexpr size_t kBoneBytes = sizeof(eBone);
  constexpr size_t kJointBytes =
      std::max({sizeof(ePrizmaticBone), sizeof(eRevoluteBone), sizeof(eSocketBone), sizeof(ePlanarSocketBone)});
  for (size_t i = 0; i < readAheadCount_; ++i) {
    const eReadAhead& ahead = readAhead_[i];
    Prefetch(ahead.weapon, kWeaponBytes);
    if (ahead.aimer) Prefetch(ahead.aimer, kAimerBytes);
    if (ahead.aimBone) Prefetch(ahead.aimBone, kBoneBytes);
    if (ahead.chainRoot) Prefetch(ahead.chainRoot, kJointBytes);
    if (ahead.history) Prefetch(ahead.history, 64 * Weapon::eAimer::kHistoryLines);
  }
  constexpr size_t kStackWeapons = 8;
  std::array<eWeapon*, kStackWeapons> stackCopy;
  std::vector<eWeapon*> heapCopy;
  std::span<eWeapon* const> weapons;
  if (weapons_.size() <= kStackWeapons) {
    // A pointer or two: copied in place rather than by a call.
    const size_t count = weapons_.size();
    for (size_t i = 0; i < count; ++i) stackCopy[i] = weapons_[i];
    weapons = std::span<eWeapon* const>(stackCopy.data(), count);
  } else {
    heapCopy = weapons_;
    weapons = heapCopy;
  }
  // Weapons other than those kept (the first update, or the weapons
  // changed) are walked for their lines: only the aimer's first line is
  // read here, reading further would wait for another line before the next
  // weapon's are asked for.
  bool kept = readAheadCount_ == weapons.size();
  for (size_t i = 0; kept && i < weapons.size(); ++i) kept = readAhead_[i].weapon == weapons[i];
  if (!kept) {
    for (eWeapon* weapon : weapons) {
      if (const Weapon::eAimer* aimer = weapon->GetAimer()) {
        Prefetch(aimer, kAimerBytes);
        if (aimer->GetAimBone()) Prefetch(aimer->GetAimBone(), kBoneBytes);
        if (aimer->GetChainRoot()) Prefetch(aimer->GetChainRoot(), kJointBytes);
      }
    }
    // The histories' samples lie in blocks of their own; where is in the
    // aimers' second lines, asked for above.
    for (eWeapon* weapon : weapons) {
      if (const Weapon::eAimer* aimer = weapon->GetAimer()) aimer->PrefetchHistory();
    }
  }
  for (eWeapon* weapon : weapons) weapon->Update();
  updating_ = 1;
  readAheadCount_ = weapons.size() <= kReadAhead ? weapons.size() : 0;
  for (size_t i = 0; i < weapons.size(); ++i) {
    eWeapon* weapon = weapons[i];
    // Kept while the weapon is there to read: a weapon's update may remove
    // another weapon.
    if (i < readAheadCount_) {
      const Weapon::eAimer* aimer = weapon->GetAimer();
      readAhead_[i] = {weapon, aimer, aimer ? aimer->GetAimBone() : nullptr, aimer ? aimer->GetChainRoot() : nullptr,
                       aimer ? aimer->GetHistoryAhead() : nullptr};
    }
    ePlace* place = weapon->GetPlace();
    if (weapon->IsReadyToAim()) {
      if (weapon->IsAiming() && place && !place->ReserveGunners()) continue;
      int32_t status = StatusOf(*weapon);
      Weapon::eAimer* aimer = weapon->GetAimer();
      if (status == StatusAim) {
        status = aimer->Update();
        // A fire order of mode 0 still asks for its one round through its
        // stop count; a bare aim (the player's target) has neither.
        if ((status == Weapon::eAimer::StateAimed || status == Weapon::eAimer::StateAimedFlag) &&
            (weapon->GetMode() != eWeapon::ModeDefault || weapon->GetStopCount() != 0)) {
          weapon->SetFlag(eWeapon::Firing, true);
        }
      } else if (status == StatusNotPrepared) {
        if (weapon == GetCurrentWeapon()) SetPrepared(weapon);
      } else {
        if (weapon == prepared_) CancelPrepare();
        if (weapon->IsAiming() && place && place->Has(ePlace::FlagRestoreIkAfterAim)) aimer->Reset(0);
      }
      aimer->SetState(status);
      if (Weapon::eShooter* shooter = weapon->GetShooter()) {
        shooter->SetFiring(weapon->Has(eWeapon::Firing) && !aimer->IsFollowMode() &&
                           !aimer->IsLineOfFireBlocked(false));
      }
      if (!(weapon->GetStuff()->GetFlags() & eStuffWeapon::kFlagAutomatic)) weapon->SetFlag(eWeapon::Firing, false);
    }
    if (place) place->ReleaseGunners();
  }
  const bool rebuild = updating_ == -1;
  updating_ = 0;
  if (rebuild) RebuildWeapons();
}

void eWeaponry::SetManualFire(bool on) {
  if (places_.empty()) return;
  eWeapon* weapon = GetCurrentWeapon();
  const bool wasOn = (flags_ & FlagManualFire) != 0;
  flags_ = on ? (flags_ | FlagManualFire) : (flags_ & ~FlagManualFire);
  if (!weapon) return;
  ePlace* place = weapon->GetPlace();
  const bool empty = Weapon::AmmoCalls().getLoadedCount(weapon) <= 0;
  if (on) {
    if (actor_) Weapon::ActorCalls().setSquadTarget(actor_, weapon->GetTarget());
    if (place) (void)place->ReserveGunners();
    if (empty) Weapon::AmmoCalls().reload(weapon);
    Weapon::eAimer* aimer = weapon->GetAimer();
    if (aimer && !aimer->IsFollowMode() && !aimer->IsLineOfFireBlocked(false)) {
      weapon->SetFlag(eWeapon::Firing, true);
      if (weapon->GetShooter()) weapon->GetShooter()->SetFiring(true);
    }
  } else {
    if (place) place->ReleaseGunners();
    weapon->SetFlag(eWeapon::Firing, false);
    if (empty && wasOn) Weapon::AmmoCalls().reload(weapon);
  }
}

// --- The fire queue -------------------------------------------------------------------------

int32_t eWeaponry::FirstFreeFireSlot() const {
  for (int32_t slot = 0; slot < kFireSlots; ++slot) {
    if (!(queue_ & (1u << slot))) return slot;
  }
  return -1;
}

int32_t eWeaponry::TakeFireSlot() {
  const int32_t slot = FirstFreeFireSlot();
  if (slot >= 0) queue_ |= 1u << slot;
  return slot;
}

int32_t eWeaponry::TakeFireSlotAt(int32_t slot) {
  if (slot < 0 || slot >= kFireSlots || (queue_ & (1u << slot))) return TakeFireSlot();
  queue_ |= 1u << slot;
  return slot;
}

void eWeaponry::ReleaseFireSlot(int32_t slot) {
  if (slot >= 0 && slot < kFireSlots) queue_ &= ~(1u << slot);
}

// --- Prepare requests -----------------------------------------------------------------------

bool eWeaponry::IsPrepared(const eWeapon* weapon) const {
  const eStuffWeapon* stuff = weapon ? weapon->GetStuff() : nullptr;
  if (!stuff || stuff->GetStates().prepare.IsEmpty()) return true;
  return Weapon::ActorCalls().fsmRequest(actor_, 3, stuff->GetStates().prepare, kPrepareText);
}

void eWeaponry::RequestPrepare(const eWeapon* weapon, bool on) {
  const eStuffWeapon* stuff = weapon ? weapon->GetStuff() : nullptr;
  if (!stuff || !actor_) return;
  static const eTag none("none");
  const eTag& state = on ? stuff->GetStates().prepare : stuff->GetStates().unprepare;
  (void)Weapon::ActorCalls().fsmRequest(actor_, 1, state.IsEmpty() ? none : state, kPrepareText);
}

void eWeaponry::CancelPrepare() {
  if (!prepared_) return;
  if (actor_) Weapon::ActorCalls().fsmCancel(actor_, kPrepareText);
  prepared_ = nullptr;
}

void eWeaponry::SetPrepared(eWeapon* weapon) {
  if (prepared_ != weapon) CancelPrepare();
  prepared_ = weapon;
  RequestPrepare(weapon, true);
}

void eWeaponry::SaveBinary(IO::eStream& stream) const {
  static Core::eConsoleVariable* const level = Core::FindVariable("mp_syncLevel");
  const int32_t saveLevel = level ? level->GetInt() : 0;
  if (saveLevel == 1) return;
  stream.WriteInt(4, static_cast<uint32_t>(current_));
  stream.WriteInt(4, static_cast<uint32_t>(places_.size()));
  stream.WriteInt(4, static_cast<uint32_t>(weapons_.size()));
  stream.WriteInt(4, flags_);
  if (saveLevel == 2) return;
  for (const eWeapon* weapon : weapons_) weapon->SaveBinary(stream);
}

}  // namespace Actor
