/*
 * Reads and writes one weapon place, keeps the weapon mounted there, hangs the item's entity on a
 * bone of the actor and asks the actor's placer for gunners and chargers. A mounted weapon first
 * gets its actor, then the weaponry's list is rebuilt, the item is linked and the weapon's bones
 * are set up, in that order, because linking adds bones to the actor's skeleton. Removal unlinks
 * before it deletes. A weapon can be read before an actor is known; attaching the actor then
 * completes the mounting and registers the crews.
 */
#include "items/weapons/weapon_place.h"

#include <algorithm>

#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/item.h"
#include "items/stuff_object.h"
#include "items/services.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/shooter.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"

namespace Actor::Weapon {

namespace {

// The head that the keywords below are constructed with. Null is a constant initialiser, so it is
// in place before the first of their constructors runs.
eSDLKeyword* g_placeKeywords = nullptr;
const eSDLKeyword g_rotate(g_placeKeywords, "Rotate", ePlace::kRotate);
const eSDLKeyword g_foresight(g_placeKeywords, "Foresight", ePlace::kForesight);
const eSDLKeyword g_shooter(g_placeKeywords, "Shooter", ePlace::kShooter);
const eSDLKeyword g_restoreIk(g_placeKeywords, "RestoreIKAfterAim", ePlace::kRestoreIkAfterAim);
const eSDLKeyword g_sequentialAim(g_placeKeywords, "SequentialAim", ePlace::kSequentialAim);
const eSDLKeyword g_weapon(g_placeKeywords, "Weapon", ePlace::kWeapon);
const eSDLKeyword g_ammo(g_placeKeywords, "Ammo", ePlace::kAmmo);
const eSDLKeyword g_linkBone(g_placeKeywords, "LinkBone", ePlace::kLinkBone);
const eSDLKeyword g_linkAnimation(g_placeKeywords, "LinkAnimation", ePlace::kLinkAnimation);
const eSDLKeyword g_barrels(g_placeKeywords, "Barrels", ePlace::kBarrels);
const eSDLKeyword g_gunner(g_placeKeywords, "Gunner", ePlace::kGunner);
const eSDLKeyword g_charger(g_placeKeywords, "Charger", ePlace::kCharger);
const eSDLKeyword g_basic(g_placeKeywords, "Basic", ePlace::kBasic);
const eSDLKeyword g_type(g_placeKeywords, "Type", ePlace::kType);
const eSDLKeyword g_fire(g_placeKeywords, "Fire", ePlace::kFire);
const eSDLKeyword g_burst(g_placeKeywords, "Burst", ePlace::kBurst);
const eSDLKeyword g_aim(g_placeKeywords, "Aim", ePlace::kAim);

// Crew priorities the placer compares: gunners before chargers.
constexpr int16_t kGunnerPriority = 3;
constexpr int16_t kChargerPriority = 2;

// Names are lower-cased, so "FxSight" and "fxsight" give the same tag. The lambda takes an
// unsigned char because tolower is undefined for negative values. Empty text gives the default
// tag, which the IsEmpty tests further down rely on.
eTag ReadName(eSDLReader& reader) {
  std::string text = reader.GetString();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.empty() ? eTag() : eTag(text);
}

bool Lists(const std::vector<eTag>& names, const eTag& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const eSDLKeyword* ePlace::GetKeywords() { return g_placeKeywords; }

// A place starts with the placer's standard gunner and charger names, so it can ask for a crew
// even when its block names none.
ePlace::ePlace(const eTag& name) : name_(name) {
  gunners_.places.push_back(Entity::ePlacer::GunnerName());
  chargers_.places.push_back(Entity::ePlacer::ChargerName());
}

ePlace::~ePlace() {
  // The weapon goes first: its destructor stops the fire, and this place still holds its placer
  // and its other members at that point.
  weapon_.reset();
  ReleaseCrews();
}

tRef<eResource> ePlace::New() const { return tRef<eResource>(new ePlace(), kAdoptRef); }

// --- Reading --------------------------------------------------------------------------------

void ePlace::Read(int32_t phase, eSDLReader& reader) {
  // Only the block phase has keywords of the place's own; the other phases belong to the base
  // class.
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_placeKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The list is popped before the base class reads, so that the place's keywords are not in
    // force there and each push has its pop.
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kRotate:
      SetFlag(FlagRotate, true);
      break;
    case kForesight:
      foresight_ = ReadName(reader);
      break;
    case kShooter:
      shooter_ = ReadName(reader);
      break;
    case kRestoreIkAfterAim:
      SetFlag(FlagRestoreIkAfterAim, true);
      break;
    case kSequentialAim:
      // Only the lowest bit counts: 1 and 3 turn the flag on, 0 and 2 turn it off.
      SetFlag(FlagSequentialAim, (reader.GetInt() & 1) != 0);
      break;
    case kWeapon:
      ReadWeapon(reader);
      break;
    case kAmmo:
      // Forcing gives the weapon ammunition of its own, so the block is not read into the shared
      // empty one. A Weapon block must come before this one, since reading it deletes the weapon
      // and the ammunition with it.
      GetOrCreateWeapon().GetAmmo(true).Read(reader);
      break;
    case kLinkBone:
      linkBone_ = ReadName(reader);
      break;
    case kLinkAnimation:
      linkAnimation_ = ReadName(reader);
      break;
    case kBarrels:
      barrels_ = reader.GetInt();
      break;
    case kGunner:
      Entity::ePlacer::ReadPlaceNames(gunners_.places, reader);
      break;
    case kCharger:
      Entity::ePlacer::ReadPlaceNames(chargers_.places, reader);
      break;
    case kBasic:
      SetFlag(FlagBasic, reader.GetBool());
      break;
    case kType:
      type_ = ReadName(reader);
      break;
    // The fire of a weapon the place no longer has goes.
    case kFire:
      if (eWeapon* weapon = LiveWeapon()) {
        weapon->ReadFire(reader);
      } else {
        (void)reader.SkipBlock(true);
      }
      break;
    case kBurst:
      if (eWeapon* weapon = LiveWeapon()) {
        weapon->ReadBurst(reader);
      } else {
        (void)reader.SkipBlock(true);
      }
      break;
    case kAim:
      if (eWeapon* weapon = LiveWeapon()) {
        weapon->ReadAim(reader);
      } else {
        (void)reader.SkipBlock(true);
      }
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

void ePlace::ReadWeapon(eSDLReader& reader) {
  // The old weapon goes before anything is read, so an empty block means "no weapon here" and
  // removes one that was copied from the prototype. A block whose stuff is not found ends the same
  // way.
  DeleteWeapon();
  if (reader.Peek(eSDLToken::BlockEnd)) return;
  eStuffObject data;
  data.Read(reader);
  if (!data.stuff) return;
  auto* item = new Inventory::eItem(data);
  // The weapon owns this item and deletes it with itself. Without an actor the mounting stops
  // here, and Attach does the rest.
  GetOrCreateWeapon().Mount(item, true);
  if (actor_) OnWeaponMounted();
}

// A weapon object alone is not enough: GetOrCreateWeapon can make one that has no item yet.
eWeapon* ePlace::LiveWeapon() const { return weapon_ && weapon_->GetItem() ? weapon_.get() : nullptr; }

// --- Writing --------------------------------------------------------------------------------

void ePlace::Write(eSDLWriter& writer, const ePlace* prototype) const {
  const eWeapon* base = prototype ? prototype->GetWeapon() : nullptr;
  const Inventory::eItem* baseItem = base ? base->GetItem() : nullptr;
  writer.PushKeywordList(g_placeKeywords);
  if (weapon_ && weapon_->GetItem()) {
    const Inventory::eItem* item = weapon_->GetItem();
    // An item the weapon does not own is left out, and so is one equal to the prototype's, which a
    // copy of the prototype already brings.
    if (weapon_->Has(eWeapon::OwnsItem) && (!baseItem || !baseItem->GetData().Equals(item->GetData()))) {
      writer.OpenBlock(kWeapon);
      item->GetData().Write(writer);
      writer << eSDLWriter::EndBlock;
    }
    const eAmmo& ammo = weapon_->GetAmmo();
    // The shared empty ammunition does not name this weapon as its own, so the comparison keeps it
    // out of the file.
    if (ammo.GetWeapon() == weapon_.get() && ammo.HasState()) {
      writer.OpenBlock(kAmmo);
      ammo.Write(writer);
      writer << eSDLWriter::EndBlock;
    }
  } else if (!weapon_ || !weapon_->GetItem()) {
    // The prototype has an item and this place has none: the empty block makes ReadWeapon delete
    // the copied weapon, which would otherwise come back on loading.
    if (baseItem) writer.OpenBlock(kWeapon) << eSDLWriter::EndBlock;
  }
  // Only a game saved during play (not the editor's undo records) keeps the
  // weapon's fire: without it the loaded weapon would stop aiming, and the
  // order that fires it would end.
  const bool inPlay = (Entity::SceneCalls().getSaveOptions() & Entity::eSceneCalls::kSaveInstanceState) &&
                      Entity::SceneCalls().isPlayRunning();
  // Written after the Weapon block, because on reading the fire blocks are skipped unless a weapon
  // with an item is already there.
  if (inPlay && LiveWeapon()) weapon_->WriteLive(writer);
  writer.PopKeywordList();
}

eResource* ePlace::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const ePlace*>(&source);
  // Copying a place onto itself must stop here, as DeleteWeapon below would destroy the weapon
  // about to be copied.
  if (!other || other == this) return this;
  name_ = other->name_;
  type_ = other->type_;
  foresight_ = other->foresight_;
  shooter_ = other->shooter_;
  linkBone_ = other->linkBone_;
  linkAnimation_ = other->linkAnimation_;
  flags_ = other->flags_;
  barrels_ = other->barrels_;
  // Only the names are copied, not the whole request: its id tells the placer which request
  // belongs to this place.
  gunners_.places = other->gunners_.places;
  chargers_.places = other->chargers_.places;
  DeleteWeapon();
  // Only an owned item is duplicated; one handed over by an inventory stays with the source alone.
  // The copy is not linked here, which is left to Attach.
  if (other->weapon_ && other->weapon_->Has(eWeapon::OwnsItem) && other->weapon_->GetItem()) {
    GetOrCreateWeapon().MountCopy(*other->weapon_);
  }
  return this;
}

// --- The actor ------------------------------------------------------------------------------

void ePlace::Attach(eGameEntity* actor, eWeaponry* weaponry) {
  // The crews are given back only when the actor changes. Attaching the same actor again keeps
  // them, and RegisterCrews then returns at once because the placer is still held.
  if (actor_ != actor) ReleaseCrews();
  actor_ = actor;
  weaponry_ = weaponry;
  if (weapon_ && weapon_->GetItem()) OnWeaponMounted();
  RegisterCrews();
}

void ePlace::Detach() {
  ReleaseCrews();
  actor_ = nullptr;
  weaponry_ = nullptr;
}

// A held placer whose owner is gone counts as none, so the reserve and release functions below
// treat it like a place without a crew.
Entity::ePlacer* ePlace::Placer() const {
  if (placer_ && placer_->GetOwner()) return placer_.Get();
  return nullptr;
}

void ePlace::RegisterCrews() {
  if (!actor_ || placer_) return;
  Entity::ePlacer& placer = actor_->GetPlacer();
  // Nothing is registered with the shared empty placer and placer_ stays null: reserving then
  // succeeds at once, and the next Attach tries to register again.
  if (placer.IsSharedEmpty()) return;
  placer_ = tRef<Entity::ePlacer>(&placer);
  (void)placer.RegisterCrew(gunners_, kGunnerPriority);
  (void)placer.RegisterCrew(chargers_, kChargerPriority);
}

void ePlace::ReleaseCrews() {
  // A placer whose owner is gone has nothing left to hand out.
  if (Entity::ePlacer* placer = Placer()) {
    placer->RemoveCrewRequest(gunners_);
    placer->RemoveCrewRequest(chargers_);
  }
  placer_.Reset();
  state_ &= static_cast<uint8_t>(~StateGunnersReserved);
}

void ePlace::StopWeapon() {
  if (weapon_) weapon_->Stop(true);
}

bool ePlace::ReserveGunners() {
  // The mark is set even when the request fails, since ReleaseGunners uses it to tell whether a
  // reservation came after the last release. Without a placer the answer is true, so a weapon
  // without a crew is not held up.
  state_ |= StateGunnersReserved;
  Entity::ePlacer* placer = Placer();
  return !placer || placer->SetCrewRequest(gunners_, false);
}

void ePlace::ReleaseGunners() {
  // The first release after a reservation only clears the mark; a second one with no reservation
  // between them drops the request. So reserve, release, reserve keeps the gunners, while reserve,
  // release, release lets them go.
  if (!(state_ & StateGunnersReserved)) {
    if (Entity::ePlacer* placer = Placer()) {
      const auto& held = placer->GetCrewRequests();
      const bool stored = std::any_of(held.begin(), held.end(),
                                      [this](const Entity::ePlacer::eCrewRequest& r) { return r.id == gunners_.id; });
      if (stored) placer->RemoveCrewRequest(gunners_);
    }
  }
  state_ &= static_cast<uint8_t>(~StateGunnersReserved);
}

bool ePlace::ReserveChargers() {
  Entity::ePlacer* placer = Placer();
  return !placer || placer->SetCrewRequest(chargers_, false);
}

// Chargers have no such delay: a stored request is dropped on the first call.
void ePlace::ReleaseChargers() {
  Entity::ePlacer* placer = Placer();
  if (!placer) return;
  const auto& held = placer->GetCrewRequests();
  const bool stored = std::any_of(held.begin(), held.end(),
                                  [this](const Entity::ePlacer::eCrewRequest& r) { return r.id == chargers_.id; });
  if (stored) placer->RemoveCrewRequest(chargers_);
}

// One occupied gunner place is enough here, whereas AreGunnersReady wants the crew complete. Names
// the actor's placer does not know have a negative index and are passed over.
bool ePlace::HasGunner() const {
  if (!actor_) return false;
  const Entity::ePlacer& placer = actor_->GetPlacer();
  return std::any_of(gunners_.places.begin(), gunners_.places.end(), [&placer](const eTag& name) {
    const int16_t index = placer.FindPlaceIndexByTag(name);
    return index >= 0 && placer.GetPlaces()[static_cast<size_t>(index)].GetOccupant() != nullptr;
  });
}

bool ePlace::AreGunnersReady() const {
  if (!actor_) return true;
  return actor_->GetPlacer().IsCrewComplete(gunners_.places);
}

// Unknown names count as clear, and so does an empty list, since all_of is true for no elements.
bool ePlace::AreGunnerSeatsClear() const {
  if (!actor_) return true;
  const Entity::ePlacer& placer = actor_->GetPlacer();
  return std::all_of(gunners_.places.begin(), gunners_.places.end(), [&placer](const eTag& name) {
    const int16_t index = placer.FindPlaceIndexByTag(name);
    return index < 0 || placer.GetPlaces()[static_cast<size_t>(index)].IsFree();
  });
}

bool ePlace::HideGunner() const { return HasGunner() && Has(FlagRotate); }

bool ePlace::ListsCrewPlace(const eTag& place) const {
  return Lists(gunners_.places, place) || Lists(chargers_.places, place);
}

// Without an actor the flag alone decides; with one, cover state 1 keeps the place from turning.
bool ePlace::IsTurning() const { return Has(FlagRotate) && (!actor_ || ActorCalls().getCoverState(actor_) != 1); }

// --- The weapon -----------------------------------------------------------------------------

eWeapon& ePlace::GetOrCreateWeapon() {
  if (!weapon_) {
    weapon_ = std::make_unique<eWeapon>(this);
    if (actor_) weapon_->SetActor(actor_);
  }
  return *weapon_;
}

void ePlace::DeleteWeapon() {
  if (!weapon_) return;
  // Moving the pointer out first makes weapon_ null while the weapon's destructor runs, so code
  // that asks this place meanwhile finds no weapon. The rebuild has to follow, because the
  // weaponry's list may still point at the deleted one.
  std::unique_ptr<eWeapon> gone = std::move(weapon_);
  gone.reset();
  if (weaponry_) weaponry_->RebuildWeapons();
}

void ePlace::OnItemMounted(Inventory::eItem* item) {
  // The item stays the property of whoever handed it over, so Write and CopyFrom pass it by and
  // deleting the weapon leaves it alive.
  GetOrCreateWeapon().Mount(item, false);
  OnWeaponMounted();
  // A unit on a side loads what it was handed.
  constexpr uint32_t kSideFlag = 0x100;
  // Reload is asked for only when nothing is loaded, so rounds already in the weapon are left
  // alone.
  if (weapon_ && actor_ && AmmoCalls().getLoadedCount(weapon_.get()) <= 0 &&
      (Entity::ActorCalls().getActorFlags(actor_) & kSideFlag) != 0) {
    AmmoCalls().reload(weapon_.get());
  }
}

void ePlace::OnWeaponMounted() {
  if (!weapon_) return;
  weapon_->SetActor(actor_);
  if (weaponry_) weaponry_->RebuildWeapons();
  // Linking must come before SetupBones: it puts the copies of the item's sight and muzzle bones
  // into the actor's skeleton, where the aimer and the shooter look for them.
  SetLinked(weapon_->GetItem(), true);
  weapon_->SetupBones();
  if (actor_) actor_->SendEvent(22);
}

void ePlace::OnWeaponRemoved(Inventory::eItem* item) {
  // Unlinking comes first because it needs the item, its entity and the weapon's aimer, and an
  // owned item is deleted together with the weapon.
  SetLinked(item ? item : (weapon_ ? weapon_->GetItem() : nullptr), false);
  DeleteWeapon();
  if (actor_) actor_->SendEvent(22);
}

// --- Linking the item -----------------------------------------------------------------------

void ePlace::SetLinked(Inventory::eItem* item, bool on, const eTag& bone) {
  // A call for the state the place is already in does nothing, so repeated linking cannot add a
  // second set of copied bones.
  if (on == IsLinked()) return;
  if (on) {
    Link(item, bone.IsEmpty() ? linkBone_ : bone);
  } else {
    Unlink(item);
  }
}

namespace {

// The actor's bone of that name, or null.
eBone* ActorBone(const eGameEntity* actor, const eTag& name) {
  eSkeleton* skeleton = actor && !name.IsEmpty() ? actor->GetSkeleton() : nullptr;
  return skeleton ? skeleton->FindBone(name) : nullptr;
}

}  // namespace

void ePlace::Link(Inventory::eItem* item, const eTag& boneName) {
  // A description's prototype shows no item in the world: its instances do.
  if (!item || !actor_ || actor_->HasState(eEntity::StatePrototype)) return;
  eBone* bone = ActorBone(actor_, boneName);
  // Leaving here keeps StateLinked clear, so a later SetLinked can try again once the skeleton has
  // the bone.
  if (!bone) return;
  eGameEntity* entity = item->ShowInWorld(actor_);
  if (!entity) return;
  // An item the weapon owns is part of the actor: its entity is not saved
  // on its own while it hangs on the bone.
  clearedStoreable_ = weapon_ && weapon_->Has(eWeapon::OwnsItem) && entity->HasState(eEntity::StateStoreable);
  // The flag is cleared only if it was set, and clearedStoreable_ remembers that, so Unlink
  // restores it just for an entity that had it before.
  if (clearedStoreable_) entity->SetState(eEntity::StateStoreable, false);
  Entity::eLinkRequest request;
  request.entity = entity;
  request.parentBone = bone;
  request.kind = Entity::eLinker::LinkHeld;
  request.linkData = this;
  Entity::eLinker::Link(request);
  // The bone actually used is kept, since the caller may have named another than linkBone_ and
  // Unlink has to look for the same one.
  linkedBone_ = boneName;
  state_ |= StateLinked;

  // The aimer and the shooter look for the sight and the muzzle bones in the
  // actor's skeleton: copies of the item's go under the link bone, so the
  // item's own skeleton stays whole.
  static const eTag shell("fxshell");
  static const eTag shot("fxshot");
  const eStuffWeapon* stuff = weapon_ ? weapon_->GetStuff() : nullptr;
  const eTag sight = stuff ? stuff->GetForesight() : eTag();
  if (eSkeleton* skeleton = entity->GetSkeleton()) {
    // At most three bones are copied; a weapon without a foresight name gives an empty tag, which
    // is skipped like a bone the item lacks.
    for (const eTag& name : {sight, shell, shot}) {
      eBone* source = name.IsEmpty() ? nullptr : skeleton->FindBone(name);
      if (!source) continue;
      tRef<eResource> made = source->New();
      made->CopyFrom(*source, eResource::CopyFlag);
      auto* copy = dynamic_cast<eBone*>(made.Get());
      if (!copy) continue;
      // When the place has a foresight name of its own, the copied sight takes it. The item's bone
      // keeps its old name.
      if (name == sight && !foresight_.IsEmpty()) copy->SetTag(foresight_);
      copy->AttachTo(bone);
      // Unlink detaches exactly the bones in this list, so each attached copy has to be entered.
      linkedBones_.emplace_back(copy);
    }
  }

  if (actor_) {
    actor_->SendEvent(eEntity::EventRefresh);
    if (!linkAnimation_.IsEmpty()) (void)actor_->GetAnimationSystem().SetFinalPose(linkAnimation_, 0);
  }
  if (eSkeleton* skeleton = entity->GetSkeleton()) item->GetData().ShowFilling(skeleton, 0);
  static const eTag linkWeapon("link_weapon");
  Interaction::eInfo info(actor_);
  info.SetStuff(item->GetStuff());
  info.SetName(name_);
  // Raised last, when the item already hangs on the bone and the place counts as linked.
  info.Raise(linkWeapon);
}

void ePlace::Unlink(Inventory::eItem* item) {
  // The mark goes before the early return below, so the place counts as unlinked even when the
  // item or its entity no longer exists.
  state_ &= static_cast<uint8_t>(~StateLinked);
  // If the actor's skeleton no longer has the link bone, there is nothing to detach from and the
  // copies are simply dropped from the list.
  if (ActorBone(actor_, linkedBone_) && !linkedBones_.empty()) {
    // The chain lock is lifted while the copied bones are still part of the skeleton.
    if (weapon_ && weapon_->GetAimer()) weapon_->GetAimer()->LockChain(false);
    // The copies go; the item's skeleton kept its own bones.
    for (const tRef<eBone>& copy : linkedBones_) (void)copy->Detach();
  }
  linkedBones_.clear();
  linkedBone_ = eTag();
  if (actor_) actor_->SendEvent(eEntity::EventRefresh);
  eGameEntity* entity = item ? item->GetEntity() : nullptr;
  // A null item, or one without an entity, ends here; the place's own bookkeeping is done by now.
  if (!entity) return;
  if (clearedStoreable_) entity->SetState(eEntity::StateStoreable, true);
  clearedStoreable_ = false;
  entity->GetLinker().Unlink();
  entity->SendEvent(eEntity::EventRefresh);
}

// True means that the weapon was dropped during this call, so a caller must not go on using a
// pointer to it. False means that there was no weapon, or that its bones were set up anew.
bool ePlace::CheckLink() {
  if (!weapon_) return false;
  const bool live = actor_ && actor_->HasState(eEntity::StateSpawned) &&
                    !actor_->HasState(eEntity::StateRemoved | eEntity::StateShutDown);
  // A weapon is dropped only in scene mode 1, for a live actor, and when a link bone is named but
  // absent from the skeleton. A place that names no link bone keeps its weapon.
  if (SceneCalls().getSceneMode() == 1 && !linkBone_.IsEmpty() && live && !ActorBone(actor_, linkBone_)) {
    SetLinked(weapon_->GetItem(), false);
    DeleteWeapon();
    actor_->SendEvent(22);
    return true;
  }
  weapon_->SetupBones();
  return false;
}

}  // namespace Actor::Weapon
