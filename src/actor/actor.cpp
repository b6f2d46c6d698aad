// The actor's construction, copy, keys, player, orders, parts and the
// operatable state. Per-quant work is in actor_quant.cpp, events and
// signals in actor_events.cpp, visibility in actor_visibility.cpp and
// selection in actor_selection.cpp.
#include "actor/actor.h"

#include <cstring>

#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "actor/squad.h"
#include "actor/vitality.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "entity/class_registry.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "items/stuff.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "scene/id_registries.h"
#include "scene/play/difficulty.h"
#include "view/sprite_view.h"

namespace {

tRef<eEntity> CreateActor() { return tRef<eEntity>(new eActor(), kAdoptRef); }
// Constructing this object during static initialization ties the class name "actor" to
// CreateActor, so nothing in the file calls the function directly.
const Entity::eClassRegistration g_actorClass("actor", &CreateActor);

// The difficulty kind of a weapon's bursts, and the burst factor of vehicles.
constexpr int32_t kBurstKind = 6;
constexpr float kVehicleBurstFactor = 1.5f;
// The difficulty kind that vehicles apply to their bullet weapons.
constexpr int32_t kVehicleWeaponKind = 11;

// The tag is built on the first call and then shared by ModifyParameter and ApplyModifiers, so it
// does not depend on the order of static initialization.
const eTag& VehicleTag() {
  static const eTag tag("vehicle");
  return tag;
}

bool IsValidPlayer(int32_t player) { return (player >= 0 && player < eActor::kPlayers) || player == eActor::kNoPlayer; }

}  // namespace

eActor::eActor() { SetKind(KindGameEntity | KindActor); }

// The parts are released by hand, the brain first and the cover last. Left to the member
// destructors, they would go in reverse order of declaration, the chassis first and the state
// machine last, with back pointers to the actor still set.
eActor::~eActor() {
  selectionMarker_.Reset();
  components_.SetOwner(nullptr);
  if (brain_) {
    // A squad must not keep an actor that is gone.
    if (Actor::eSquad* squad = brain_->GetSquad()) squad->RemoveMember(this);
    // The brain is counted and may outlive this handle, or may already have been given to another
    // actor; its back pointer is cleared only while it still names this one.
    if (brain_->GetActor() == this) brain_->SetActor(nullptr);
    brain_.Reset();
  }
  fsm_.Reset();
  chassis_.Reset();
  sensor_.Reset();
  cover_.Reset();
}

tRef<eResource> eActor::New() const { return tRef<eResource>(new eActor(), kAdoptRef); }

eResource* eActor::GetSensor() const { return sensor_ ? sensor_.Get() : Actor::SensorCalls().emptySensor(); }

// The entity's part is copied first, and a source that is not an actor gives only that. The
// player, the MID, the visibility records and the selection marker are not taken from the source
// here.
eResource* eActor::CopyFrom(const eResource& source, uint32_t flags) {
  eGameEntity::CopyFrom(source, flags);
  const auto* prototype = dynamic_cast<const eActor*>(&source);
  if (!prototype) return this;
  constexpr uint32_t kCopied = StatePatherMask | StateAutoOperatable;
  // Only the path network index and the auto-operatable bit come from the source; the other bits
  // stay this actor's own. With 0x20100 here (selected, operatable) and 0x1403 in the source, the
  // result is 0x21103: the source's deletion mark 0x400 is left behind.
  state_ = (state_ & ~kCopied) | (prototype->state_ & kCopied);
  ables_ = prototype->ables_;
  targetClass_ = prototype->targetClass_;
  targetClassTags_ = prototype->targetClassTags_;
  targetSelector_ = prototype->targetSelector_;
  components_.CopyFrom(prototype->components_);
  componentsChanged_ = prototype->componentsChanged_;
  // The owner is set after the list is copied, so that the components answer to this actor and not
  // to the one copied.
  components_.SetOwner(this);
  if (prototype->chassis_ && !Actor::ChassisCalls().hasManager(this)) {
    chassis_ = Actor::ChassisCalls().instance(prototype->chassis_.Get(), this);
  }
  if (prototype->HasRealFsm()) {
    // The machine of the actor's own description, not of the one copied.
    const auto* own = dynamic_cast<const eActor*>(Entity::Raw::GetPrototype(GetDescName()));
    // The source's machine serves as the fallback when the description is not found, is not an
    // actor or has no loaded machine.
    const eActor* from = own && own->HasRealFsm() ? own : prototype;
    tRef<eResource> copy = from->fsm_->Instance(eResource::CopyFlag);
    fsm_ = tRef<Actor::eFsm>(static_cast<Actor::eFsm*>(copy.Get()));
  }
  if (prototype->sensor_) sensor_ = Actor::SensorCalls().instance(prototype->sensor_.Get(), this);
  if (prototype->cover_) cover_ = Actor::CoverCalls().instance(prototype->cover_.Get(), this);
  if (prototype->brain_) {
    tRef<eResource> copy = prototype->brain_->Instance(eResource::CopyFlag);
    // SetBrain is used instead of a plain assignment because it also points the copied brain at
    // this actor.
    SetBrain(tRef<Actor::eBrain>(static_cast<Actor::eBrain*>(copy.Get())));
  }
  return this;
}

// --- Player ------------------------------------------------------------------------------------------

void eActor::ChangePlayerChecked(int32_t player) {
  // The test must come before the cast to eight bits: 256 would turn into player 0 and -1 into
  // 255, both of which SetPlayer accepts.
  if (!IsValidPlayer(player)) {
    Error::WarningFmt("eActor", __LINE__, eFormat("Invalid player %1% for \"%2%\"") << player
                                                                                   << Entity::GetDebugName(this));
    return;
  }
  ChangePlayer(static_cast<uint8_t>(player));
}

uint8_t eActor::ChangePlayer(uint8_t player) {
  if (player != player_) SetPlayer(player);
  return player_;
}

// Unlike ChangePlayer, this does not compare the new player with the old one, so a direct call
// with the same player still resets the brain, leaves the squad and stops the weapons.
void eActor::SetPlayer(uint8_t player) {
  if (!IsValidPlayer(player)) {
    Error::WarningFmt("eActor", __LINE__, eFormat("Invalid player %1% for \"%2%\"") << static_cast<int32_t>(player)
                                                                                   << Entity::GetDebugName(this));
    return;
  }
  if (player != kNoPlayer) Actor::SensorCalls().ensurePlayerRecord(player);
  // The first assignment, from 255 to a side, only stores the player. Leaving a side, even for
  // 255, also clears what the sensor gathered for it, takes the actor out of its squad, tells the
  // receivers and stops the weapons.
  if (player_ != kNoPlayer) {
    if (brain_) {
      brain_->Reset(Actor::eBrain::ResetSensor);
      if (Actor::eSquad* squad = brain_->GetSquad()) squad->RemoveMember(this);
    } else if (sensor_) {
      Actor::SensorCalls().reset(sensor_.Get());
    }
    // The squad is left while the old player is still stored, and the news goes out after the new
    // one is, so a receiver that calls GetPlayer reads the new side.
    player_ = player;
    Entity::ItemCalls().notifyReceivers(this, 1);
    SendEvent(EventInterfaceChanged);
    if (Actor::eWeaponry* weaponry = GetWeaponry()) weaponry->StopAll();
  } else {
    player_ = player;
  }
  // The mask player follows each accepted change, which overwrites a value set through
  // SetMaskPlayer.
  maskPlayer_ = player;
  UpdateFogState();
  // The modifiers are computed with the actor as an argument, so they are applied again once its
  // player is settled.
  ApplyModifiers();
}

// --- Orders ----------------------------------------------------------------------------------------

tRef<Order::eOrder> eActor::AddOrder(tRef<Order::eOrder> order, const Order::eOrderFlags& flags) {
  if (!order) return nullptr;
  // The order was handed over by value, so a refusal stops and releases it before returning null;
  // the caller must test the result.
  const auto refuse = [&order] {
    Order::StopAndRelease(order);
    return tRef<Order::eOrder>();
  };
  if (!brain_ || (Actor::GetVitalityState(*this) & Actor::VitalityIncapable)) return refuse();
  // An actor linked by a place does not count as linked here and takes orders without the Force
  // flag.
  const bool linked = IsLinkedActor() && GetLinkKind() != Entity::eLinker::LinkPlace;
  // Force lifts only the refusal for linked actors; a hidden actor refuses a forced order too.
  if (HasState(StateHidden) || (linked && !flags.Has(Order::eOrderFlags::Force))) {
    Error::WarningFmt("eActor", 807, eFormat("Attempt add order %1% to linked or inactive entity \"%2%\"")
                                         << order->GetClassName() << Entity::GetDebugName(this));
    return refuse();
  }
  if (!flags.Has(Order::eOrderFlags::Queue | Order::eOrderFlags::Now)) {
    Error::WarningFmt("eActorBrain", __LINE__,
                      eFormat("Order %1% given without queue or now flag") << order->GetClassName());
    return refuse();
  }
  brain_->AddOrder(order, flags);
  return order;
}

bool eActor::QueryActiveOrder(Order::eOrderQuery& query) {
  Order::eOrder* active = brain_ ? brain_->GetActiveOrder() : nullptr;
  return active && active->Query(query);
}

bool eActor::IsUserControlled() const { return brain_ && brain_->GetControl() == Actor::ControlUser; }

bool eActor::IsAIControlled() const { return brain_ && brain_->GetControl() == Actor::ControlAI; }

// --- Operatable ---------------------------------------------------------------------------------

bool eActor::CanAct() const {
  if (!brain_) return false;
  if (Actor::GetVitalityState(*this) & Actor::VitalityIncapable) return false;
  const Entity::ePlacer& placer = GetPlacer();
  // With a managed crew one occupied place is enough, and the auto-operatable bit is not
  // consulted: an empty crew means no, even with the bit set.
  if (placer.IsCrewManaged()) {
    for (const Entity::ePlacer::ePlace& place : placer.GetPlaces()) {
      if (place.GetOccupant()) return true;
    }
    return false;
  }
  return HasActorState(StateAutoOperatable);
}

void eActor::UpdateOperatable() {
  const bool can = CanAct();
  if (can == HasActorState(StateOperatable)) return;
  // The bit is stored before the event is sent, so a handler that reads it sees the new answer.
  SetActorState(StateOperatable, can);
  SendEvent(EventOperatableChanged);
}

void eActor::MarkDeleted(bool on) {
  SetActorState(StateMarkDeleted, on);
  // The mark descends through the whole chain of linked actors. A child that is not an actor is
  // skipped, and what is linked to that child is not reached through it.
  for (eGameEntity* child : GetLinker().GetChildren()) {
    if (eActor* actor = Actor::FromEntity(child)) actor->MarkDeleted(on);
  }
}

void eActor::ChangeActorState(uint32_t bits, bool on) {
  if (bits & StateMarkDeleted) MarkDeleted(on);
  const bool selected = HasActorState(StateSelected);
  // The deletion mark is taken out because MarkDeleted has already set it here and on the linked
  // actors; the remaining bits change on this actor alone.
  SetActorState(bits & ~StateMarkDeleted, on);
  if (selected != HasActorState(StateSelected)) NotifySelection();
}

bool eActor::GetMovingDirection(Vec3& direction) const {
  // On false the caller's direction is left untouched.
  if (!chassis_ || !(Actor::ChassisCalls().motionWord(chassis_.Get()) & 0x3u)) return false;
  direction = GetWorldMatrix().R0;
  return true;
}

void eActor::SetTaggedFlag(const eTag& name, bool on) {
  // Find gives a negative index for a name that is not registered, and such a name is ignored
  // without a warning.
  const int flag = Actor::eAbles::Find(name);
  if (flag >= 0) ables_.Set(flag, on);
}

// The actor sends its own news (a change of side or of the operatable
// state, later a death or a revival) with bit 0 itself, so it adds nothing
// to what its entity sends.
uint32_t eActor::GetDeliveryBits(uint32_t bits) const { return bits; }

// --- Parts ---------------------------------------------------------------------------------------

void eActor::SetBrain(tRef<Actor::eBrain> brain) {
  // The old brain is detached before the new one is attached, so passing the same brain again
  // still ends with it pointing here. A null brain leaves the actor without one.
  if (brain_ && brain_->GetActor() == this) brain_->SetActor(nullptr);
  brain_ = std::move(brain);
  if (brain_) brain_->SetActor(this);
}

bool eActor::HasRealFsm() const { return fsm_ && fsm_->IsLoaded(); }

Actor::eWeaponry* eActor::GetWeaponry() const { return Actor::eWeaponry::Of(this); }

bool eActor::HasWeaponPlaces() const {
  const Actor::eWeaponry* weaponry = GetWeaponry();
  return weaponry && !weaponry->GetPlaces().empty();
}

// The handle is not tested here; GetChassisPosition calls this only when there is a chassis.
Vec3 eActor::GetRealChassisPosition() const { return Actor::ChassisCalls().getPosition(chassis_.Get()); }

// The shared empty chassis has no owner, so it never works.
bool eActor::IsChassisWorking() const { return chassis_ && Actor::ChassisCalls().isWorking(chassis_.Get()); }

// Without a chassis the answer is yes, the opposite of IsChassisWorking.
bool eActor::CanChassisTakeDriver() const {
  return !chassis_ || Actor::ChassisCalls().canTakeDriver(chassis_.Get());
}

std::string eActor::GetMovementModeName() const {
  return chassis_ ? Actor::ChassisCalls().getMovementModeName(chassis_.Get()) : std::string("none");
}

bool eActor::IsLinkedActor() const { return GetLinker().GetParent() != nullptr; }

int32_t eActor::GetLinkKind() const { return GetLinker().GetLinkKind(); }

void eActor::ResetMotion() {
  if (chassis_) Actor::ChassisCalls().resetTarget(chassis_.Get());
}

void eActor::Constrain(Mat34& out, const Vec3* position, const Vec3* direction) {
  // A chassis replaces the game entity's constraint entirely; the two are not combined.
  if (chassis_) {
    Actor::ChassisCalls().constrain(chassis_.Get(), out, position, direction);
    return;
  }
  eGameEntity::Constrain(out, position, direction);
}

void eActor::OnTransformChanged(int change, int flag) {
  eGameEntity::OnTransformChanged(change, flag);
  // A change that came from the chassis itself is not told back to it.
  if (chassis_ && flag != 1) Actor::ChassisCalls().ownerMoved(chassis_.Get(), change);
}

// --- Difficulty -------------------------------------------------------------------------------

void eActor::ModifyParameter(int32_t kind, float& value) const {
  Scene::Difficulty::Modify(kind, this, value);
  // The vehicle factor multiplies what the difficulty left: a burst of 2 that the difficulty
  // brings to 1.6 ends at 2.4 for a vehicle.
  if (kind == kBurstKind && GetTags().Contains(VehicleTag())) value *= kVehicleBurstFactor;
}

void eActor::ApplyModifiers() {
  eGameEntity::ApplyModifiers();
  if (!GetTags().Contains(VehicleTag())) return;
  const Actor::eWeaponry* weaponry = GetWeaponry();
  if (!weaponry) return;
  static const eTag kBullet("bullet");
  for (Actor::eWeapon* weapon : weaponry->GetWeapons()) {
    const eStuff* stuff = weapon ? weapon->GetStuff() : nullptr;
    if (!stuff || !stuff->GetAllTags().Contains(kBullet)) continue;
    // Each weapon starts again from 1 and the result is set, not multiplied in, so repeated calls,
    // such as one per change of player, do not pile up.
    float factor = 1.0f;
    Scene::Difficulty::Modify(kVehicleWeaponKind, this, factor);
    weapon->SetAccuracyFactor(factor);
  }
}
