/*
 * Brings an actor to a door from which a reserved place in the target can be reached, and shares
 * the doors with other units. BuildCandidates reserves the place, finds its doors and stores one
 * free spot per usable door, with the door name at the same index in entries_. MakeApproach queues
 * at the door of the cheapest route, and MakeTurn claims the door before the actor moves up to it.
 * Release undoes the claim, the queueing and the reservation. The door calls go through
 * graphOwner_, the entity whose boarder holds the doors, which may differ from the target.
 */
#include "actor/bind_for_board.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/path_task.h"
#include "actor/route.h"
#include "actor/services.h"
#include "actor/wait_order.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_bindForBoard(eBindForBoard::kClassName, &Create<eBindForBoard>);

// Rings of spots tried in front of a door.
constexpr int kRings = 4;
constexpr float kPi = 3.14159265358979323846f;

// The kind flag is tested before the cast, since the link can hold any entity; null gives null.
eGameEntity* BoardingEntityOf(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

}  // namespace

tRef<eOrder> eBindForBoard::Create(eGameEntity* target, const eTag& place) {
  tRef<eBindForBoard> order(new eBindForBoard(), kAdoptRef);
  order->target_.SetEntity(target, eTag());
  order->place_ = place;
  return order;
}

eBindForBoard::~eBindForBoard() { graphOwner_.Set(nullptr); }

Entity::eBoarder* eBindForBoard::DoorBoarder() const {
  eGameEntity* owner = BoardingEntityOf(graphOwner_.Get());
  return owner && !owner->GetBoarder().IsSharedEmpty() ? &owner->GetBoarder() : nullptr;
}

bool eBindForBoard::IsTargetLost() const {
  const eGameEntity* entity = TargetEntity();
  // The base test has to stay on the left: the right side dereferences the entity without a check
  // of its own.
  return eBind::IsTargetLost() || entity->GetBoarder().IsSharedEmpty();
}

void eBindForBoard::PrepareRadius() {
  const eActor* actor = GetActor();
  eGameEntity* entity = TargetEntity();
  radius_ = 3.0f * ((entity ? entity->GetRadius() : 0.0f) + (actor ? actor->GetRadius() : 0.0f));
  // A first guess at the door owner, the root of the target's boarding graph; BuildCandidates
  // replaces it with the holder of the doors found.
  graphOwner_.Set(entity && !entity->GetBoarder().IsSharedEmpty() ? entity->GetBoarder().GetRootBoarder().GetOwner()
                                                                  : nullptr);
}

void eBindForBoard::Release() {
  eActor* actor = GetActor();
  if (!actor) return;
  if (Entity::eBoarder* doors = DoorBoarder()) {
    doors->ReleaseDoorOf(actor);
    doors->DequeueFromDoors(actor);
  }
  if (eGameEntity* entity = TargetEntity()) entity->GetBoarder().CancelReservation(actor);
}

void eBindForBoard::BuildCandidates() {
  // Release comes first because it finds the old doors through graphOwner_, which is set anew
  // below. Each rebuild thus gives up the former claim, queue and reservation before it reserves
  // again.
  Release();
  candidates_.clear();
  entries_.clear();
  eActor* actor = GetActor();
  eGameEntity* entity = TargetEntity();
  if (!actor || !entity) return;
  Entity::eBoarder& boarder = entity->GetBoarder();
  int16_t place = Entity::ePlacer::kNone;
  if (boarder.ReserveBoardPlace(place, actor, place_) == Entity::ePlacer::kNone) return;
  eGameEntity* holder = nullptr;
  std::vector<Entity::eBoarder::eDoor*> doors;
  if (!boarder.FindEntryDoors(place, holder, doors) || !holder) return;
  graphOwner_.Set(holder);
  eSkeleton* skeleton = holder->GetSkeleton();
  if (!skeleton) return;
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  for (const Entity::eBoarder::eDoor* door : doors) {
    eBone* bone = skeleton->FindBone(door->name);
    if (!bone) continue;
    const Mat34& world = bone->GetWorldMatrix();
    // Out of the door: against the bone's x axis.
    Vec2 out(-world.R0.x, -world.R0.y);
    const float length = std::sqrt(out.LengthSquared());
    if (length > 0.0f) out = Vec2(out.x / length, out.y / length);
    const Vec2 at(world.T.x, world.T.y);
    bool placed = false;
    // Rings are tried from the door outwards and the first free spot ends the search. Ring 0 is
    // the door position itself.
    for (int k = 0; k < kRings && !placed; ++k) {
      const float ring = static_cast<float>(k) * unit.radius;
      const int spots = 2 * k + 1;
      for (int j = 0; j < spots; ++j) {
        // The angle is measured from the outward direction. Ring 2 has five spots at -90, -45, 0,
        // 45 and 90 degrees, two unit radii out. Ring 0 divides by 1 instead of 0, and its angle
        // has no effect as its radius is 0.
        const float degrees = -90.0f + 180.0f * static_cast<float>(j) / static_cast<float>(k > 0 ? 2 * k : 1);
        const float angle = degrees * kPi / 180.0f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const Vec2 spot(at.x + (out.x * c - out.y * s) * ring, at.y + (out.x * s + out.y * c) * ring);
        if (pather.isBlocked(unit, spot)) continue;
        candidates_.push_back(spot);
        // Pushed together with the spot, so that both lists keep the same length and index.
        entries_.push_back(door->name);
        placed = true;
        break;
      }
    }
  }
}

bool eBindForBoard::IsCandidateReached(size_t candidate) {
  const eActor* actor = GetActor();
  // With an actor radius of 10 this is 42 units, so the actor may count as arrived while still
  // well off the spot; MakeTurn covers the rest.
  return IsActorWithin(candidate, (actor ? actor->GetRadius() : 0.0f) + 32.0f);
}

tRef<eOrder> eBindForBoard::MakeApproach() {
  eActor* actor = GetActor();
  Entity::eBoarder* doors = DoorBoarder();
  if (!actor || !doors) return {};
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  const Vec3 from = actor->GetChassisPosition();
  Actor::eRoute best;
  float bestCost = 1e38f;
  size_t chosen = candidates_.size();
  for (size_t i = 0; i < candidates_.size(); ++i) {
    Actor::eRoute route;
    Actor::ePathTask task = Actor::ePathTask::ToPoint(candidates_[i]);
    task.goalFlag = 0;
    // Equal costs keep the earlier door. The index chosen stays at the list's size as long as no
    // route is found.
    if (!pather.findPath(unit, task, from, route) || !(route.cost < bestCost)) continue;
    best = route;
    bestCost = route.cost;
    chosen = i;
  }
  if (chosen == candidates_.size()) return {};
  // Queued only once the choice is final, so the doors passed over get no entry from this actor.
  doors->EnqueueAtDoor(actor, entries_[chosen]);
  return eMove::Create(best, 0);
}

tRef<eOrder> eBindForBoard::MakeTurn(size_t candidate) {
  eActor* actor = GetActor();
  Entity::eBoarder* doors = DoorBoarder();
  if (!actor || !doors || candidate >= entries_.size()) return {};
  // The claim comes before any step towards the door. The random part of the wait spreads out the
  // retries of units that were refused together.
  if (!doors->ClaimDoor(actor, entries_[candidate])) {
    // Another unit uses the door: wait a moment and plan again.
    return eWait::Create(0.2f + 0.5f * Core::RandomUnit());
  }
  const Vec2 at = ActorPosition();
  const Vec2& spot = candidates_[candidate];
  // The test is per axis, a square of 2 by 2 units round the spot, not a circle.
  if (std::fabs(at.x - spot.x) <= 1.0f && std::fabs(at.y - spot.y) <= 1.0f) return eBind::MakeTurn(candidate);
  Actor::ePathfindingCalls& pather = Actor::PathfindingCalls();
  const Actor::ePatherUnit unit = pather.makeUnit(*actor, 0);
  const Vec3 from = actor->GetChassisPosition();
  Actor::eRoute route;
  // Points are stored goal first, so the actor's own position comes last. The spot has no height
  // and takes the actor's.
  route.points = {Vec3(spot.x, spot.y, from.z), from};
  route.found = true;
  route.cost = route.Length();
  route.unit = unit;
  return eMove::Create(route, eMove::MoveDirect);
}

void eBindForBoard::Load(eSDLReader& reader) {
  eBind::Load(reader);
  // Read after the base part, in the order Save writes them.
  place_ = eTag(reader.GetString());
}

void eBindForBoard::Save(eSDLWriter& writer) const {
  eBind::Save(writer);
  writer.WriteString(place_.GetText());
}

}  // namespace Order
