/*
 * Runs a crewed gun through its three states, fire, move and trailing. Commands, parameters and
 * link changes end in SetState, which opens that state's places, switches the obstacle zones and
 * moves the crew between the place lists. Quants follow the chassis' speed and steering and
 * restart the push animations when they change, while interaction events start the fire and aim
 * animations. Place and animation lists are matched by index throughout. The counter running_,
 * shared with the queued marker orders, keeps aim animations from starting and crew queues from
 * being reset while fire or reload animations are pending.
 */
#include "actor/cannon_extender.h"

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/cannon_orders.h"
#include "actor/play_animation_order.h"
#include "actor/play_animations_order.h"
#include "actor/services.h"
#include "actor/vehicle_brain.h"
#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/service.h"
#include "core/tags.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "entity/extenders/extenders.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "math/mat34.h"
#include "mission/commands/services.h"
#include "order/order_flags.h"

namespace Entity {

namespace {

using eState = eCannonExtender::eState;

constexpr const char* kSource = "eCannonExtender";

// The same name is used by KindName, through which Of looks the extender up on an entity, so the
// two must stay equal.
const eExtenderRegistrar g_cannonKind("cannon", &MakeExtender<eCannonExtender>);

// The numbers also index the list array in ApplyPlaces (attack, move, trailing) and bound the
// range check in SetState, so a new state has to be added in all three places. The null name ends
// the table.
const DDA::eEnumEntry kStates[] = {{"fire", 0}, {"move", 1}, {"trailing", 2}, {nullptr, 0}};

// The crew's own orders end before an animation is queued: a looping aim
// or push animation would otherwise run on in front of it.
constexpr uint32_t kCrewReset = Actor::eBrain::ResetQueue | Actor::eBrain::ResetHeld;
// Queued behind what the crew member does, even while he sits in a place.
const Order::eOrderFlags kCrewOrder(Order::eOrderFlags::Queue | Order::eOrderFlags::Force);
// Resumed and looped: aim and push animations run until stopped.
constexpr uint32_t kLoopedAnimation = Bone::ANM_RESUME | Bone::ANM_LOOP;

constexpr int32_t kMotionPeriodMs = 200;
constexpr int32_t kPivotPeriodMs = 500;
constexpr float kLeastChange = 0.00001f;
constexpr float kRelativeChange = 0.02f;

DDA::eParamHints WrittenWhen(bool written) { return DDA::eParamHints(DDA::eParamHints::FlagWrite, written); }

// A name list under its name and an alias that is read, never written.
void ListParameter(const char* name, const char* alias, std::vector<eStringKey>* field) {
  DDA::Parameter<std::vector<eStringKey>>(name, field);
  if (alias) {
    // Both names fill the same field, but the alias carries a hint with writing off, so saved data
    // holds the list once, under its main name.
    const DDA::eParamHints hidden = WrittenWhen(false);
    DDA::Parameter<std::vector<eStringKey>>(alias, field, &hidden);
  }
}

// A new value replaces the kept one when it differs by more than the least
// change and, unless it is 0, by more than 2 % of the kept one.
bool Follow(float& kept, float value) {
  // The comparison is with the kept value and not with the last reading, so slow drift adds up
  // until it counts. With 5.0 kept the limit is 0.1: a reading of 5.06 is ignored, and a following
  // 5.12 is taken because it is 0.12 away from 5.0.
  const float change = std::fabs(value - kept);
  if (change <= kLeastChange) return false;
  if (value != 0.0f && change <= kRelativeChange * std::fabs(kept)) return false;
  kept = value;
  return true;
}

// The index is checked here, so the result of a failed place lookup can be passed in directly and
// gives null, just like an empty place.
eGameEntity* PlaceOccupant(const ePlacer& placer, int16_t index) {
  return placer.IsValidPlace(index) ? placer.GetPlaces()[static_cast<size_t>(index)].GetOccupant() : nullptr;
}

}  // namespace

eCannonExtender::eCannonExtender() {
  // The order of the names matters, because MoveCrew pairs the lists by index: with these defaults
  // the gunner becomes driver1 or seat1, and the commander driver2 or seat2.
  attackWorkers_.names = {eStringKey("gunner"), eStringKey("commander")};
  moveWorkers_.names = {eStringKey("driver1"), eStringKey("driver2")};
  trailingWorkers_.names = {eStringKey("seat1"), eStringKey("seat2")};
  for (const int32_t event : {int32_t{EventRefresh}, 2, 3, 5, int32_t{EventSkeleton}, int32_t{EventHuman},
                              int32_t{EventLink}, int32_t{EventActorFirst}, int32_t{EventActorSecond}}) {
    Subscribe(event, true);
  }
}

eCannonExtender::~eCannonExtender() = default;

const eTag& eCannonExtender::KindName() {
  static const eTag kName("cannon");
  return kName;
}

// Null comes back both for a null entity and for one that carries no cannon extender, so callers
// need a single test.
eCannonExtender* eCannonExtender::Of(const eGameEntity* entity) {
  return entity ? dynamic_cast<eCannonExtender*>(entity->FindExtender(KindName())) : nullptr;
}

// --- The extender -----------------------------------------------------------------------------

void eCannonExtender::DDA_Handle() {
  // The value is read into a local so that state_ still holds the old state when SetState runs.
  // SetState needs it to choose which crew list to empty and whether to fold the carriage's turn.
  eState state = state_;
  if (DDA::EnumParameterQuery("state", &state)) {
    DDA::SetEnum(state);
    if (state != state_) SetState(state);
  }
  DDA::SwitchParameter("disable", &disable_);
  DDA::Parameter<eTag>("rotate_bone", &rotateBone_);
  if (DDA::BeginGroup("animation")) {
    DDA::Parameter<eTag>("switch", &switchAnimation_);
    ListParameter("move", "drivers", &moveAnimations_);
    ListParameter("fire", "gunners", &fireAnimations_);
    ListParameter("aim", "aimers", &aimAnimations_);
    ListParameter("reload", nullptr, &reloadAnimations_);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("move")) {
    ListParameter("workers", nullptr, &moveWorkers_.names);
    DDA::Parameter<std::string>("obstacle", &moveObstacle_);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("attack")) {
    ListParameter("workers", nullptr, &attackWorkers_.names);
    DDA::Parameter<std::string>("obstacle", &attackObstacle_);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("trailing")) {
    ListParameter("workers", nullptr, &trailingWorkers_.names);
    DDA::EndGroup();
  }
}

tRef<eResource> eCannonExtender::New() const { return tRef<eResource>(new eCannonExtender(), kAdoptRef); }

eResource* eCannonExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eCannonExtender*>(&source);
  // A source of another extender type contributes only what the base class copies.
  if (!other) return this;
  moveAnimations_ = other->moveAnimations_;
  fireAnimations_ = other->fireAnimations_;
  aimAnimations_ = other->aimAnimations_;
  reloadAnimations_ = other->reloadAnimations_;
  switchAnimation_ = other->switchAnimation_;
  attackWorkers_ = other->attackWorkers_;
  moveWorkers_ = other->moveWorkers_;
  trailingWorkers_ = other->trailingWorkers_;
  attackObstacle_ = other->attackObstacle_;
  moveObstacle_ = other->moveObstacle_;
  // The state is copied as a plain value, without SetState, so no crew moves and no animation
  // plays. The copy's places and zones are brought in line when its own refresh event reaches
  // ApplyPlaces.
  state_ = other->state_;
  speed_ = other->speed_;
  turn_ = other->turn_;
  aimers_ = other->aimers_;
  lastQuant_ = other->lastQuant_;
  rotateBone_ = other->rotateBone_;
  disable_ = other->disable_;
  pivotCheck_ = other->pivotCheck_;
  pivotRevision_ = other->pivotRevision_;
  gunVolume_ = other->gunVolume_;
  mgunVolume_ = other->mgunVolume_;
  // The pivot is a bone of the source's model and the pending crew
  // animations are the source's: the copy finds its own pivot when its
  // skeleton is built and counts its own markers.
  return this;
}

void eCannonExtender::HandleEvent(const eExtenderEvent& event) {
  eGameEntity* owner = GetOwner();
  // The handlers called below use the owner without testing it, so this check has to stay in front
  // of them.
  if (!owner) return;
  switch (event.kind) {
    case EventRefresh:
      OnRefresh();
      break;
    case EventSkeleton:
      // The bone belongs to the current skeleton, so it is looked up again for each skeleton
      // event. Without a skeleton it becomes null, and OnQuant then skips the pivot check.
      pivot_ = owner->GetSkeleton() ? owner->GetSkeleton()->FindBone(eTag("pivot_front")) : nullptr;
      break;
    case EventQuant:
      OnQuant();
      break;
    case EventHuman: {
      // For this event the argument is an entity pointer, while for EventActorFirst it is a word
      // of bits. The reset ends whatever that person had queued or held, including a looped crew
      // animation.
      eActor* actor = Actor::FromEntity(reinterpret_cast<eEntity*>(event.argument));
      if (actor && actor->GetBrain()) actor->GetBrain()->Reset(kCrewReset);
      break;
    }
    case EventLink:
      OnLinkChanged();
      break;
    // The bit chooses the direction: an argument of 0x6 plays the reload animations at speed -1,
    // and 0x2 plays them at speed 1.
    case EventActorFirst:
      // The ammunition's state word: bit 2 while it is being loaded.
      PlayCrewAnimations(attackWorkers_, reloadAnimations_, (event.argument & 0x4) != 0);
      break;
    case EventActorSecond:
      if (!owner->HasFlag(eGameEntity::FlagSimulated)) ApplyObstacles();
      break;
    default:
      break;
  }
}

void eCannonExtender::OnInteraction(int32_t handler, const Interaction::eInfo& info) {
  (void)info;
  // This must come before the comparison with the fire handlers, because a gun without a "gun" or
  // "mgun" entry keeps kNoHandler in those fields and would match it.
  if (handler == kNoHandler) return;
  if (handler == gunVolume_ || handler == mgunVolume_) {
    PlayCrewAnimations(attackWorkers_, fireAnimations_, false);
    return;
  }
  eGameEntity* owner = GetOwner();
  const Interaction::eEntityInfo* table =
      owner && owner->GetGeneric() ? owner->GetGeneric()->interactionType : nullptr;
  if (!table) return;
  // aimers_ counts the aim pairs that have begun and not ended, and animations change only when it
  // leaves or reaches 0. After two begins and one end it is 1 and the crew goes on aiming; the
  // second end makes it 0 and stops them.
  const int32_t before = aimers_;
  for (const Interaction::eEntityInfo::eIKEntry& pair : table->GetIKEntries()) {
    if (handler == pair.begin) {
      ++aimers_;
    } else if (handler == pair.end && aimers_ > 0) {
      // An end that had no begin is ignored, which keeps the count from going below 0.
      --aimers_;
    }
  }
  if (before == 0 && aimers_ != 0) StartAimAnimations();
  if (before != 0 && aimers_ == 0) StopAimAnimations();
}

// --- The state --------------------------------------------------------------------------------

void eCannonExtender::SetState(eState state) {
  const auto value = static_cast<int32_t>(state);
  // The command binding casts any integer to the state type, so the range is checked here.
  // ApplyPlaces later uses the value as an array index.
  if (value < 0 || value > 2) {
    Error::WarningFmt(kSource, __LINE__, eFormat("Invalid cannon state %1%") << value);
    return;
  }
  const eState from = state_;
  state_ = state;
  eGameEntity* owner = GetOwner();
  // Before the entity is spawned only the value is kept. OnRefresh later applies the places and
  // the pose for it, without crew moves or a switch animation.
  if (!owner || !owner->HasState(eEntity::StateSpawned)) return;
  // A switch starts the gun's still period again, so that the vehicle brain
  // orders the fire state only 4 s after the gun came to rest.
  if (const eActor* actor = Actor::FromEntity(owner)) {
    if (Actor::eVehicleBrain* brain = Actor::GetVehicleBrain(*actor)) brain->RestartCannonTimer();
  }
  // The new state's places are enabled, and the others disabled, before MoveCrew sends anyone to
  // them.
  ApplyPlaces();
  Bone::eAnimationSystem& animations = owner->GetAnimationSystem();
  switch (state) {
    case eState::Trailing:
      MoveCrew(moveWorkers_, trailingWorkers_);
      break;
    case eState::Move:
      if (from == eState::Trailing) {
        MoveCrew(trailingWorkers_, moveWorkers_);
      } else if (from == eState::Fire) {
        // One animation serves both directions: speed 1 from fire to move, and -1 when going back
        // to fire. Its end is therefore the pose of a gun that is not deployed, which OnRefresh
        // sets directly.
        animations.Animate(switchAnimation_, Bone::ANM_START, 1.0f, 0);
        MoveCrew(attackWorkers_, moveWorkers_);
        FoldRotation();
      }
      break;
    case eState::Fire:
      // This has to run before MoveCrew, since it finds the crew through the move places, which
      // are empty once they have changed over.
      StopPushAnimations();
      animations.Animate(switchAnimation_, Bone::ANM_START, -1.0f, 0);
      MoveCrew(moveWorkers_, attackWorkers_);
      // Mode 3 is the lock that FoldRotation puts on the bone. A bone in another mode is left as
      // it is.
      if (auto* bone = dynamic_cast<eParametricBone*>(GetRotateBone())) {
        // The carriage traverses again.
        if (bone->GetIkMode() == 3) bone->SetIkMode(0);
      }
      break;
  }
}

bool eCannonExtender::IsSwitching() const {
  const eGameEntity* owner = GetOwner();
  // A gun without a switch animation never counts as switching, so its state changes are complete
  // at once.
  if (!owner || switchAnimation_.IsEmpty()) return false;
  const Bone::eAnimator* animator = owner->GetAnimationSystem().FindAnimator(switchAnimation_);
  return animator && animator->IsActive();
}

bool eCannonExtender::CanMove() const {
  // A gun in the fire state can pass this test too. Only the trailing state, the disable switch or
  // an empty list of move workers rules movement out.
  return !disable_ && state_ != eState::Trailing && !moveWorkers_.names.empty();
}

eBone* eCannonExtender::GetRotateBone() const {
  const eGameEntity* owner = GetOwner();
  eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
  return skeleton && !rotateBone_.IsEmpty() ? skeleton->FindBone(rotateBone_) : nullptr;
}

float eCannonExtender::PushAnimationSpeed(float speed, float direction, float turn, float side) {
  // At speed 0.02 going forward with turn 0.5, the first term is 1.0, so side 1 gives 1.5 and side
  // -1 gives 0.5: the two sides push at different rates in a turn. Speed 0.1 alone would give 5
  // and is cut to 2. A negative result plays the animation backwards.
  return std::clamp(speed * 50.0f * direction + turn * side, -2.0f, 2.0f);
}

void eCannonExtender::ApplyPlaces() {
  eGameEntity* owner = GetOwner();
  // The flag is on only in the fire state, and OnQuant reads it to decide whether turning the
  // pivot has to move the owner.
  owner->SetFlag(eGameEntity::FlagCannonObstacles, state_ == eState::Fire);
  ePlacer& placer = owner->GetPlacer();
  if (!placer.IsSharedEmpty()) {
    const ePlaceList* lists[] = {&attackWorkers_, &moveWorkers_, &trailingWorkers_};
    // The state's number is the index here, so the order of the array must match the enum: 0
    // attack, 1 move, 2 trailing.
    const ePlaceList& enabled = *lists[static_cast<size_t>(state_)];
    // Disabled first, so that a place named in two lists counts for the
    // state's.
    for (const ePlaceList* list : lists) {
      for (const eStringKey& name : list->names) {
        if (ePlacer::ePlace* place = placer.FindPlace(name)) place->Set(ePlacer::FlagDisabled, true);
      }
    }
    for (const eStringKey& name : enabled.names) {
      if (ePlacer::ePlace* place = placer.FindPlace(name)) place->Set(ePlacer::FlagDisabled, false);
    }
  }
  ApplyObstacles();
  // A trailing gun asks for no quants: it is towed, so its own motion needs no push animations.
  // Leaving that state turns them on again.
  SetQuantable(state_ != eState::Trailing);
}

void eCannonExtender::ApplyObstacles() {
  // Both lists are needed for a switch. If either is empty, the zones stay as they are.
  if (attackObstacle_.empty() || moveObstacle_.empty()) return;
  eGameEntity* owner = GetOwner();
  eTags attack;
  eTags move;
  attack.FromString(attackObstacle_, ' ');
  move.FromString(moveObstacle_, ' ');
  const bool deployed = state_ == eState::Fire;
  // Zones are switched off first and on second, so a zone named in both lists ends up enabled.
  owner->EnableZones(deployed ? move : attack, false);
  owner->EnableZones(deployed ? attack : move, true);
}

void eCannonExtender::MoveCrew(const ePlaceList& from, const ePlaceList& to) {
  eGameEntity* owner = GetOwner();
  if (from.names.size() != to.names.size()) {
    Error::WarningFmt(kSource, __LINE__,
                      eFormat("cannon crew lists %1% and %2% differ in length") << from.names.size() << to.names.size());
  }
  const ePlacer& placer = owner->GetPlacer();
  // Only pairs that exist in both lists are moved. With lists of 2 and 3 names the third place is
  // left out, after the warning above.
  const size_t count = std::min(from.names.size(), to.names.size());
  for (size_t i = 0; i < count; ++i) {
    const int16_t source = placer.FindPlaceIndexByTag(from.names[i]);
    const int16_t target = placer.FindPlaceIndexByTag(to.names[i]);
    // An unknown place name or an empty source place skips this pair only, and the rest of the
    // crew still moves.
    if (source < 0 || target < 0 || !PlaceOccupant(placer, source)) continue;
    (void)eBoarder::MoveBetweenPlaces(owner, source, owner, target);
  }
}

void eCannonExtender::FoldRotation() {
  // Only a revolute bone has a turn to hand over. With any other bone, or none, the entity keeps
  // its transform.
  auto* bone = dynamic_cast<eRevoluteBone*>(GetRotateBone());
  if (!bone) return;
  eGameEntity* owner = GetOwner();
  // The bone's world transform stays: the entity takes the turn over. With
  // E the entity's transform, W the bone's world transform turned and W0 at
  // rest, the new transform is E x W0^-1 x W.
  const Mat34 entity = owner->GetWorldMatrix();
  // This copy must be taken before the value is set to 0 and the rest transform after it, as their
  // difference is the turn to carry over. With the bone at 30 degrees, the bone goes back to 0 and
  // the entity turns by those 30 degrees, so the carriage still points the same way.
  const Mat34 turned = bone->GetWorldMatrix();
  bone->SetValueAndInvalidate(0.0f);
  // Stopping the bone keeps a turn still in progress from moving it away from 0 after the entity
  // has taken the angle over.
  bone->Stop();
  const Mat34 rest = bone->GetWorldMatrix();
  Mat34 inverseRest;
  if (!InvertMat34(inverseRest, rest)) return;
  Mat34 relative;
  MultiplyMat34(relative, inverseRest, turned);
  Mat34 folded;
  MultiplyMat34(folded, entity, relative);
  // Locked: the carriage does not traverse while the gun is limbered.
  bone->SetIkMode(3);
  // The entity moves last, when all matrices have been worked out from its old transform.
  owner->MoveOwner(folded);
}

// --- Events -----------------------------------------------------------------------------------

void eCannonExtender::OnRefresh() {
  eGameEntity* owner = GetOwner();
  const Interaction::eEntityInfo* table = owner->GetGeneric() ? owner->GetGeneric()->interactionType : nullptr;
  // Handlers are kept as bytes, so an index that does not fit becomes 255: both -1 and 300 give
  // 255, while 40 stays 40.
  const auto handler = [](int32_t index) { return static_cast<uint8_t>(index < 0 || index > 255 ? 255 : index); };
  gunVolume_ = table ? handler(table->FindNamed(Interaction::EventFire, eTag("gun"))) : kNoHandler;
  mgunVolume_ = table ? handler(table->FindNamed(Interaction::EventFire, eTag("mgun"))) : kNoHandler;
  // All handlers that OnInteraction reacts to are gathered here: the two fire events and both ends
  // of each aim pair.
  std::vector<uint8_t> handlers{gunVolume_, mgunVolume_};
  if (table) {
    for (const Interaction::eEntityInfo::eIKEntry& pair : table->GetIKEntries()) {
      handlers.push_back(pair.begin);
      handlers.push_back(pair.end);
    }
  }
  // Bound once to each interaction state, however often the entity is
  // refreshed: a second binding would run this extender twice for one
  // event.
  const bool any = std::any_of(handlers.begin(), handlers.end(), [](uint8_t index) { return index != kNoHandler; });
  Interaction::eEntityHandler* state = any ? owner->CreateInteractionHandler() : nullptr;
  // The bound state is remembered by its pointer, so a refresh that yields the same one binds
  // nothing, and a different one gets the full set.
  if (state && state != bound_) {
    bound_ = state;
    eInteractionCalls& rules = InteractionCalls();
    const uint8_t position = owner->GetExtenders().IndexOf(GetName());
    for (size_t i = 0; i < handlers.size(); ++i) {
      // The search covers only the entries before this one, so each handler is bound at its first
      // appearance. In 4, 4, 7, 9 the second 4 is found among the earlier entries and skipped.
      const auto seen = handlers.begin() + static_cast<ptrdiff_t>(i);
      if (handlers[i] == kNoHandler || std::find(handlers.begin(), seen, handlers[i]) != seen) continue;
      rules.bindExtender(state, handlers[i], position);
    }
  }

  ApplyPlaces();
  // A gun that is not deployed is put straight into the end pose of the switch animation, so it
  // does not play the change when it appears.
  if (state_ != eState::Fire) owner->GetAnimationSystem().SetFinalPose(switchAnimation_, 0);
  if (!moveWorkers_.names.empty()) {
    if (eActor* actor = Actor::FromEntity(owner); actor && actor->GetChassis()) {
      Actor::eChassisCalls& chassis = Actor::ChassisCalls();
      // The chassis takes its drivers from the same list that MoveCrew fills, so the crew that
      // pushes the gun is the crew that drives it.
      const std::vector<eTag> places(moveWorkers_.names.begin(), moveWorkers_.names.end());
      chassis.setDriverPlaceList(actor->GetChassis(), places);
      chassis.reserveDriverPlaces(actor->GetChassis());
    }
  }
  // The motion period starts now, so the first reading comes at least 200 ms after the refresh.
  lastQuant_ = Core::GetTime();
}

void eCannonExtender::OnQuant() {
  eGameEntity* owner = GetOwner();
  const int32_t now = Core::GetTime();
  if (now - lastQuant_ >= kMotionPeriodMs) {
    lastQuant_ = now;
    // The animations are restarted only when the speed or steering has really changed, because
    // each restart resets the crew's brains.
    if (ReadMotion()) RefreshPushAnimations();
  }
  // The period check stands first, so its timer goes on even while there is no pivot or the gun is
  // not deployed.
  if (Core::CheckPeriod(&pivotCheck_, kPivotPeriodMs) && pivot_ && owner->HasFlag(eGameEntity::FlagCannonObstacles)) {
    const uint16_t revision = pivot_->GetChangeCounter();
    // The counter is compared for inequality only, so it may wrap around. The owner is moved once
    // for a change, not at each check.
    if (revision != pivotRevision_) {
      pivotRevision_ = revision;
      owner->MoveTo(nullptr, nullptr);
    }
  }
  // While the switch animation runs, the bones are marked as changed on every quant and not just
  // once per period.
  if (IsSwitching() && owner->GetSkeleton()) owner->GetSkeleton()->MarkBonesChanged();
}

void eCannonExtender::OnLinkChanged() {
  const eGameEntity* owner = GetOwner();
  const eLinker& linker = owner->GetLinker();
  // A gun that is no longer linked goes to the move state, unless it has no move workers. Only a
  // hitched link makes it trail; other kinds of link leave the state alone.
  if (!owner->IsLinked()) {
    if (!moveWorkers_.names.empty() && state_ != eState::Move) SetState(eState::Move);
  } else if (linker.GetLinkKind() == eLinker::LinkHitched && state_ != eState::Trailing) {
    SetState(eState::Trailing);
  }
}

bool eCannonExtender::ReadMotion() {
  eActor* actor = Actor::FromEntity(GetOwner());
  eResource* chassis = actor ? actor->GetChassis() : nullptr;
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  // Without a vehicle chassis the kept speed and turn stay untouched and nothing is reported as
  // changed.
  if (!chassis || !calls.isVehicle(chassis)) return false;
  const Vec3 velocity = calls.velocity(chassis);
  const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
  // Both values are followed in statements of their own. Joined directly with ||, a change of
  // speed would skip the turn and leave it out of date.
  const bool speedChanged = Follow(speed_, speed);
  const bool turnChanged = Follow(turn_, calls.steering(chassis));
  return speedChanged || turnChanged;
}

// --- The crew's animations --------------------------------------------------------------------

eActor* eCannonExtender::Occupant(const eStringKey& place) const {
  // An unknown place and an empty one both end as a null occupant, so callers test only the
  // returned actor.
  const ePlacer& placer = GetOwner()->GetPlacer();
  return Actor::FromEntity(PlaceOccupant(placer, placer.FindPlaceIndexByTag(place)));
}

void eCannonExtender::RefreshPushAnimations() {
  eGameEntity* owner = GetOwner();
  eActor* gun = Actor::FromEntity(owner);
  eResource* chassis = gun ? gun->GetChassis() : nullptr;
  // A gun that stands still but is steered also counts as driving, so the crew animates while it
  // turns on the spot.
  const bool drives = chassis && Actor::ChassisCalls().canDrive(chassis) && (speed_ != 0.0f || turn_ != 0.0f);
  const Mat34& frame = owner->GetWorldMatrix();
  float direction = 1.0f;
  if (drives) {
    const Vec3 velocity = Actor::ChassisCalls().velocity(chassis);
    // speed_ is a length without a sign, so the direction comes from the velocity along the gun's
    // forward axis. Velocity (-2, 0, 0) with forward (1, 0, 0) gives -2, and so direction -1.
    direction = velocity.x * frame.R0.x + velocity.y * frame.R0.y + velocity.z * frame.R0.z < 0.0f ? -1.0f : 1.0f;
  }
  const ePlacer& placer = owner->GetPlacer();
  for (size_t i = 0; i < moveWorkers_.names.size(); ++i) {
    const int16_t index = placer.FindPlaceIndexByTag(moveWorkers_.names[i]);
    eActor* crew = Actor::FromEntity(PlaceOccupant(placer, index));
    if (!crew) continue;
    // The reset comes before the test for driving, so a gun that has come to rest ends the looped
    // push animation. While driving, it also clears the old animation, whose speed was fixed when
    // it was queued.
    if (crew->GetBrain()) crew->GetBrain()->Reset(kCrewReset);
    if (!drives || i >= moveAnimations_.size() || moveAnimations_[i].IsEmpty()) continue;
    // The side of the gun's axis the place is on: its bone's, else the
    // crew member's position; +y is the gun's left.
    const ePlacer::ePlace& place = placer.GetPlaces()[static_cast<size_t>(index)];
    const Vec3 at = place.linkBone ? place.linkBone->GetWorldMatrix().T : crew->GetWorldMatrix().T;
    // This is the distance from the gun's origin along its R1 axis: positive on the left, negative
    // on the right.
    const float across = (at.x - frame.T.x) * frame.R1.x + (at.y - frame.T.y) * frame.R1.y +
                         (at.z - frame.T.z) * frame.R1.z;
    // With the gun turning on the spot at turn 0.4, a man on the left gets side -1 and speed -0.4,
    // and one on the right 0.4, so they step in opposite directions.
    const float side = across > 0.0f ? -1.0f : 1.0f;
    const float speed = PushAnimationSpeed(speed_, direction, turn_, side);
    (void)crew->AddOrder(Order::NewPlayAnimation(moveAnimations_[i].GetText(), speed, kLoopedAnimation), kCrewOrder);
  }
}

void eCannonExtender::StopPushAnimations() {
  for (size_t i = 0; i < moveWorkers_.names.size() && i < moveAnimations_.size(); ++i) {
    if (moveAnimations_[i].IsEmpty()) continue;
    // Only the named animation is stopped. The crew member's brain is not reset, so his other
    // orders stay.
    if (eActor* crew = Occupant(moveWorkers_.names[i])) crew->GetAnimationSystem().Stop(moveAnimations_[i]);
  }
}

void eCannonExtender::PlayCrewAnimations(const ePlaceList& places, const std::vector<eStringKey>& names,
                                         bool backwards) {
  // Aim animations loop until stopped, so they are ended first; otherwise the orders queued below
  // would wait behind them.
  StopAimAnimations();
  // Pending before this call: the markers queued below count from now on.
  const bool pending = *running_ != 0;
  // Each crew member gets two orders, the animation and then a marker tied to running_. The marker
  // comes second so that it is reached only after the animation.
  for (size_t i = 0; i < places.names.size() && i < names.size(); ++i) {
    if (names[i].IsEmpty()) continue;
    eActor* crew = Occupant(places.names[i]);
    if (!crew) continue;
    // The queue is cleared only if no earlier fire or reload animation is pending. When one is,
    // the new animation lines up behind it, so a shot during a reload does not cut the reload off.
    if (!pending && crew->GetBrain()) crew->GetBrain()->Reset(kCrewReset);
    Order::ePlayAnimations::eDesc desc;
    desc.names = names[i].GetText();
    desc.speed = backwards ? -1.0f : 1.0f;
    (void)crew->AddOrder(Order::NewPlayAnimations(desc), kCrewOrder);
    (void)crew->AddOrder(tRef<Order::eOrder>(new Order::eAnimationCompleted(running_), kAdoptRef), kCrewOrder);
  }
}

void eCannonExtender::StartAimAnimations() {
  // Aiming does not start while fire or reload animations are pending, since a looped animation in
  // the same queue would hold up what comes after it.
  if (*running_ != 0) return;
  for (size_t i = 0; i < attackWorkers_.names.size() && i < aimAnimations_.size(); ++i) {
    if (aimAnimations_[i].IsEmpty()) continue;
    if (eActor* crew = Occupant(attackWorkers_.names[i])) {
      (void)crew->AddOrder(Order::NewPlayAnimation(aimAnimations_[i].GetText(), 1.0f, kLoopedAnimation), kCrewOrder);
    }
  }
}

// It may be called when no aim animation is running, as PlayCrewAnimations does before each fire
// or reload.
void eCannonExtender::StopAimAnimations() {
  for (size_t i = 0; i < attackWorkers_.names.size() && i < aimAnimations_.size(); ++i) {
    if (aimAnimations_[i].IsEmpty()) continue;
    if (eActor* crew = Occupant(attackWorkers_.names[i])) crew->GetAnimationSystem().Stop(aimAnimations_[i]);
  }
}

namespace {

// The entities' obstacle zones of a deployed gun turn with its carriage.
const Core::tBinding g_cannonBone(ActorCalls().getCannonBone, [](eGameEntity* entity) -> eBone* {
  const eCannonExtender* cannon = eCannonExtender::Of(entity);
  return cannon ? cannon->GetRotateBone() : nullptr;
});

// The commands' state of a unit's gun: -1 without one.
const Core::tBinding g_getCannonState(Helper::ActorControlCalls().getCannonState, [](const eGameEntity* entity) {
  const eCannonExtender* cannon = eCannonExtender::Of(entity);
  return cannon ? static_cast<int32_t>(cannon->GetState()) : int32_t{-1};
});
const Core::tBinding g_setCannonState(Helper::ActorControlCalls().setCannonState,
                                      [](eGameEntity* entity, int32_t state) {
                                        if (eCannonExtender* cannon = eCannonExtender::Of(entity)) {
                                          // The integer is passed on unchecked, as SetState
                                          // refuses values outside 0 to 2 with a warning. An
                                          // entity without a cannon is ignored.
                                          cannon->SetState(static_cast<eState>(state));
                                        }
                                      });

}  // namespace

}  // namespace Entity

// The table it refers to is in an unnamed namespace, so this definition has to stay in the same
// source file. The enumeration is built on the first call and shared afterwards.
const DDA::eEnumeration& DDA::eEnumTraits<Entity::eCannonExtender::eState>::Get() {
  static const DDA::eEnumeration enumeration{Entity::kStates, nullptr};
  return enumeration;
}
