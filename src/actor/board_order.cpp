/*
 * Puts an actor into a place on a target entity, through two orders that share the refusal rules.
 * eBoard walks to an entry with a bind, takes the door and place in its own name, then hands the
 * actor to the target's boarder. eMoveToPlace reserves first, walks to the place's own point and
 * occupies it directly. Both wait at the end while the right hand is busy, and both keep
 * FlagActive set until they succeed, so that a stop before then gives back what was reserved.
 */
#include "actor/board_order.h"

#include "actor/actor.h"
#include "actor/bind_for_board.h"
#include "actor/bind_position.h"
#include "actor/fsm.h"
#include "actor/talk.h"
#include "bone/bone.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "items/manager.h"
#include "mission/commands/services.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_board(eBoard::kClassName, &Create<eBoard>);
const eRegistration g_moveToPlace(eMoveToPlace::kClassName, &Create<eMoveToPlace>);

// The mission's "board" command.
const Core::tBinding g_newBoard(Helper::OrderMakerCalls().newBoard, [](eGameEntity* vehicle, const eTag& place) {
  return eBoard::Create(vehicle, place).Detach();
});

const eTag& BoardBeginRequest() {
  static const eTag name("board-begin");
  return name;
}

bool HasTag(const eGameEntity& entity, const char* text) { return entity.GetTags().Contains(eTag(text)); }

eGameEntity* AsGameEntity(eEntity* entity) {
  // The cast is valid only once the kind bit has been checked; null and other kinds give null.
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

}  // namespace

// --- What both orders share ------------------------------------------------------------------

eBoardBase::~eBoardBase() { graphOwner_.Set(nullptr); }

void eBoardBase::Load(eSDLReader& reader) {
  target_.ReadSDL(reader);
  // Save writes the target alone, so the place and entry come back empty and the state returns to
  // the approach.
  place_ = eTag();
  entry_ = eTag();
  state_ = StateApproaching;
}

void eBoardBase::Save(eSDLWriter& writer) const { target_.WriteSDL(writer); }

bool eBoardBase::IsRefusedByCrew(eActor& actor, eGameEntity& target) {
  // Targets tagged as vehicles skip the crew test altogether, whoever is aboard.
  if (HasTag(target, "vehicle")) return false;
  for (const Entity::ePlacer::ePlace& place : target.GetPlacer().GetPlaces()) {
    const eEntity* occupant = place.occupant.Get();
    // Empty places and occupants that are not both human and actor do not count; the check also
    // makes the cast below valid.
    if (!occupant || !(occupant->GetKind() & eEntity::KindHuman) || !(occupant->GetKind() & eEntity::KindActor)) {
      continue;
    }
    const auto* soldier = static_cast<const eActor*>(static_cast<const eGameEntity*>(occupant));
    // The scene's relation answers 2 for allies as well as for the same
    // player; only the same player's soldiers share a building.
    if (soldier->GetPlayer() != actor.GetPlayer()) {
      // A side effect of the test: each refusing call raises the event again, so ask once and then
      // fail, as both Step methods do.
      Actor::RaiseTalkEvent(&actor, Actor::eTalkEvent{17, 0});
      return true;
    }
  }
  return false;
}

bool eBoardBase::IsRefused(eActor& actor, eGameEntity& target) {
  if (target.GetKind() & eEntity::KindActor) {
    // Comes before the crew test, so a refusal here raises no talk event.
    if (!static_cast<const eActor&>(target).CanBeBoardedByUnit(&actor)) return true;
  }
  return IsRefusedByCrew(actor, target);
}

// --- eBoard ------------------------------------------------------------------------------------

tRef<eOrder> eBoard::Create(eGameEntity* target, const eTag& place) {
  tRef<eBoard> order(new eBoard(), kAdoptRef);
  order->target_.SetEntity(target, eTag());
  order->place_ = place;
  return order;
}

// The stop can come in any state, even after the target or the door's owner is gone, so each part
// is looked up and tested on its own.
void eBoard::ReleaseAll(eActor& actor) {
  if (Actor::eFsm* fsm = actor.GetFsm()) fsm->ReleaseRequest(BoardBeginRequest());
  if (eGameEntity* owner = AsGameEntity(graphOwner_.Get())) {
    if (!owner->GetBoarder().IsSharedEmpty()) owner->GetBoarder().ReleaseDoorOf(&actor);
  }
  if (eGameEntity* target = target_.GetEntity()) target->GetBoarder().CancelReservation(&actor);
}

int32_t eBoard::Start(eActor& actor, eGameEntity& target) {
  Entity::ePlacer& placer = target.GetPlacer();
  Entity::eBoarder& boarder = target.GetBoarder();
  const int16_t wanted = placer.FindPlaceIndex(place_, true, true);
  int16_t index = Entity::ePlacer::kNone;
  // Only a check at this point: the place is reserved later, so another actor may still get it
  // during the walk.
  if (boarder.CheckBoardPlace(index, &actor, wanted) < 0) return Failed;
  // A soldier aboard already changes places.
  const int16_t held = placer.FindPlaceIndexOf(actor.GetId());
  // Changing places ends the order in its first step, before a child or the active flag is set.
  if (held >= 0) {
    (void)placer.SwapOccupants(held, index);
    return Done;
  }
  entry_ = eTag();
  state_ = StateApproaching;
  SetFlag(FlagActive, true);
  tRef<eOrder> bind = eBindForBoard::Create(&target, place_);
  // Only this first bind gets retries; the one Approach creates to test the position does not.
  bind->SetRetries(kApproachRetries);
  SetChild(std::move(bind));
  return Running;
}

// Returns Running both while walking and on arrival; Step tells them apart by state_, which
// becomes StateAtEntry only on arrival.
int32_t eBoard::Approach(eActor& actor, eGameEntity& target) {
  if (eOrder* child = GetChild()) {
    const int32_t result = child->Update();
    // Whether the walk succeeded or failed is ignored here, since the fresh bind below judges by
    // where the actor stands.
    if (result == Running) return Running;
  }
  // The approach ended: a fresh bind tells whether the actor stands at a
  // reserved entry now.
  SetChild(eBindForBoard::Create(&target, place_));
  auto* bind = static_cast<eBindForBoard*>(GetChild());
  const int32_t result = bind->Update();
  // If the fresh bind is still running it stays as the child, and the next step goes on with it as
  // the new approach.
  if (result != Done) return result;
  const int32_t chosen = bind->GetChosenCandidate();
  // An index out of range leaves entry_ empty, as Start set it.
  if (chosen >= 0 && static_cast<size_t>(chosen) < bind->GetEntries().size()) {
    entry_ = bind->GetEntries()[static_cast<size_t>(chosen)];
  }
  // Has to be read before the child is dropped, because the bind goes with it.
  graphOwner_.Set(bind->GetGraphOwner());
  // Its stop releases the door and the place, which are taken again here.
  SetChild({});
  // Taken again in the same step as the release, which leaves no step in between with the place
  // free.
  int16_t index = Entity::ePlacer::kNone;
  (void)target.GetBoarder().ReserveBoardPlace(index, &actor, place_);
  if (eGameEntity* owner = AsGameEntity(graphOwner_.Get())) {
    if (!owner->GetBoarder().IsSharedEmpty()) (void)owner->GetBoarder().ClaimDoor(&actor, entry_);
  }
  if (HasTag(target, "cannon") && !target.IsLinked()) target.MoveTo(nullptr, nullptr);
  state_ = StateAtEntry;
  return Running;
}

int32_t eBoard::Step(int32_t phase) {
  eActor* actor = GetActor();
  eGameEntity* target = target_.GetEntity();
  if (phase == 2) {
    if (actor) ReleaseAll(*actor);
    return Done;
  }
  if (phase != 0 && phase != 1) return Failed;
  if (!actor || !target) return Failed;
  if (phase == 0) {
    const int32_t started = Start(*actor, *target);
    if (started != Running) return started;
  }
  if (state_ == StateApproaching) {
    const int32_t result = Approach(*actor, *target);
    // On arrival the code goes on below, so an actor with a free hand can board in the very step
    // in which the approach ends.
    if (result != Running || state_ == StateApproaching) return result;
  }
  if (state_ != StateAtEntry) return Running;
  // Waits as long as the hand is busy, keeping the door and the place meanwhile.
  if (Inventory::IsRightHandBusy(actor)) return Running;
  // Refused: the active flag stays, so the stop releases the request, the
  // door and the place.
  if (IsRefused(*actor, *target)) return Failed;
  // Without this the stop would run ReleaseAll and take the door and place away from the boarding
  // that has just begun.
  SetFlag(FlagActive, false);
  // The reservations belong to the walk from now on.
  target->GetBoarder().BoardFromDoor(actor, entry_);
  return Done;
}

// --- eMoveToPlace ----------------------------------------------------------------------------

tRef<eOrder> eMoveToPlace::Create(eGameEntity* target, const eTag& place) {
  tRef<eMoveToPlace> order(new eMoveToPlace(), kAdoptRef);
  order->target_.SetEntity(target, eTag());
  order->place_ = place;
  return order;
}

Vec3 eMoveToPlace::PlacePoint(eGameEntity& target) const {
  Entity::ePlacer::ePlace* place = target.GetPlacer().GetPlace(index_);
  // Read from the bone on each call, so the point follows a target that moves; a place without a
  // bone falls back to the target's position.
  if (place && place->linkBone) return place->linkBone->GetWorldMatrix().T;
  return target.GetPosition();
}

int32_t eMoveToPlace::Step(int32_t phase) {
  eActor* actor = GetActor();
  eGameEntity* target = target_.GetEntity();
  if (phase == 2) {
    if (target && actor) target->GetBoarder().CancelReservation(actor);
    return Done;
  }
  if (phase != 0 && phase != 1) return Failed;
  if (!actor || !target) return Failed;
  if (phase == 0) {
    int16_t index = Entity::ePlacer::kNone;
    // A failed reservation returns before the active flag is set, since there is nothing to give
    // back yet.
    if (target->GetBoarder().ReserveBoardPlace(index, actor, place_) < 0) return Failed;
    index_ = index;
    entry_ = eTag();
    state_ = StateApproaching;
    SetFlag(FlagActive, true);
    // The bind gets the point as it is now and does not follow the target; the distance test after
    // the walk uses the current point.
    SetChild(eBindPosition::Create(PlacePoint(*target)));
  }
  if (state_ == StateApproaching) {
    if (eOrder* child = GetChild()) {
      // Any end of the walk counts, even a failed one: the distance below decides whether the
      // actor is near enough.
      if (child->Update() == Running) return Running;
      SetChild({});
    }
    const Vec3 at = actor->GetChassisPosition();
    const Vec3 point = PlacePoint(*target);
    const float dx = at.x - point.x;
    const float dy = at.y - point.y;
    // Compares squares to save the root. A target that moved off during the walk fails the order
    // here.
    if (dx * dx + dy * dy >= kMaxDistance * kMaxDistance) return Failed;
    state_ = StateAtEntry;
  }
  if (state_ != StateAtEntry) return Running;
  if (Inventory::IsRightHandBusy(actor)) return Running;
  if (IsRefused(*actor, *target)) return Failed;
  // A place that cannot be taken after all fails with the reservation
  // still to release.
  if (!target->GetPlacer().TakePlace(actor, index_)) return Failed;
  // The actor occupies the place now, so the stop must no longer cancel its reservation.
  SetFlag(FlagActive, false);
  return Done;
}

}  // namespace Order
