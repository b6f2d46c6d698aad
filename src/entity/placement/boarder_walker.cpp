// Walkers: one soldier moving along the boarding graph of the root holder.
//
// A walk runs through its route edge by edge. Each edge is a small state
// machine stepped once per quant; a step runs the action of the current
// state and, when the action moved on to another state, that state's action
// at once, so an edge without animations and speed is crossed within one
// quant:
//
//   0 plan: the next vertex on the cheapest route, the edge to it, hang on
//     the start bone; 1 wait until the hands are free and the state machine
//     takes "board-begin"; 2 the holder's base animation, the begin
//     animation (3 waits for it); 4 the loop animation or the state machine's
//     walk; 5 move to the end bone; 6 the end animation (7 waits for it);
//     8 the standing state, taking the items back (9 waits for them);
//     10 arrived, or on to the next edge.
//
// Routes are found afresh for every edge (FindPath: a first-in first-out
// relaxation over the small graph, with the cost and predecessor kept in the
// vertices). The walkers live in the root boarder's list, which each quant
// builds anew rather than changing it while it is stepped.
#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/string_helpers.h"
#include "entity/entity_names.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/services.h"

namespace {

// Tested against getActorFlags of the holder in Finish: a holder that carries this bit keeps its
// own control mode and player when a soldier arrives.
constexpr uint32_t kWalkerSideFlag = 0x100;
// An actor flag, like the one above; the two state bits below belong to the separate word read by
// getActorState, so the two sets must not be mixed.
constexpr uint32_t kSelectedFlag = 1u << 17;
constexpr uint32_t kCapturedState = 1u << 11;
constexpr uint32_t kOperatableState = 1u << 8;
constexpr int32_t kUserControl = 1;
constexpr int32_t kArrivedCode = 1159;
constexpr int32_t kTookOverCode = 1991;
// Serves as a length and as a fraction: in Move an edge shorter than this counts as already
// crossed, and progress within this distance of 1 counts as complete.
constexpr float kShortest = 0.00001f;
constexpr uint32_t kFinalPoseHold = 0x400;

// Gives null both when the reference no longer leads to an entity and when the entity lacks the
// game entity kind bit, which is what makes the cast valid. Callers take null as "this walker has
// nobody left to move".
eGameEntity* Soldier(const Entity::eBoarder::eWalker& walker) {
  eEntity* entity = walker.actor.Get();
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

bool IsActorEntity(const eEntity* entity) { return entity && (entity->GetKind() & eEntity::KindActor); }

// A null entity or one without generic data simply lacks the property, so callers need no check of
// their own.
bool HasProp(const eGameEntity* entity, const eTag& prop) {
  const eGameEntity::eGeneric* generic = entity ? entity->GetGeneric() : nullptr;
  return generic && generic->props.Contains(prop);
}

// Keeps 24 random bits and scales them by 1/2^24, so the result runs from 0 up to
// 16777215/16777216 and never reaches 1. A float holds 24 bits exactly, so no value is rounded up
// to 1.
float WalkerRandomFraction() { return static_cast<float>(Core::Random() & 0xFFFFFF) * (1.0f / 16777216.0f); }

// The rotation rows of one facing along the horizontal direction.
void FaceAlong(eGameEntity& soldier, const Vec3& direction) {
  Mat34& world = soldier.WorldMatrix();
  // The position is saved and put back around the basis call, so only the facing changes here
  // whatever that call writes to the translation.
  const Vec3 at = world.T;
  Entity::BuildUprightBasis(world, direction, Vec3::UnitZ);
  world.T = at;
}

}  // namespace

namespace Entity {

// --- Routes -----------------------------------------------------------------------------------

int32_t eBoarder::FindPath(int32_t start, int32_t target, const eTag* chain) {
  // The result is the first vertex to step to, not the whole route: -1 for a bad index or no
  // route, and start itself when the walker is already there. Cost and predecessor live in the
  // shared vertices, so each search overwrites the last one.
  if (!IsVertex(start) || !IsVertex(target)) return -1;
  if (start == target) return start;
  for (eVertex& vertex : graph_) {
    // A negative cost marks a vertex not reached yet; real costs start at 0.
    vertex.cost = -1.0f;
    vertex.predecessor = -1;
  }
  graph_[static_cast<size_t>(start)].cost = 0.0f;
  std::deque<int32_t> queue{start};
  while (!queue.empty()) {
    const int32_t at = queue.front();
    queue.pop_front();
    if (at == target) {
      // Follows predecessors back until the vertex whose predecessor is start. With the route 2,
      // 5, 7 from start 2, it goes from 7 to 5 and returns 5. Start keeps cost 0, which no
      // positive cost can undercut, so it never gets a predecessor and the loop ends there.
      int32_t step = target;
      while (graph_[static_cast<size_t>(step)].predecessor != start)
        step = graph_[static_cast<size_t>(step)].predecessor;
      return step;
    }
    const eVertex& v = graph_[static_cast<size_t>(at)];
    for (auto edge = v.edges.rbegin(); edge != v.edges.rend(); ++edge) {
      // With a chain given, only edges of that same chain can be used, so a target reachable only
      // over other edges gives -1.
      if (chain && !(edge->chain == *chain)) continue;
      eVertex& w = graph_[static_cast<size_t>(edge->target)];
      // Every edge costs 1 plus the present distance between its bones: two vertices 3 units apart
      // cost 4. If either vertex has no bone, the edge costs just 1.
      float cost = v.cost + 1.0f;
      if (v.bone && w.bone)
        cost += std::sqrt(Vec3::DistanceSquared(v.bone->GetWorldMatrix().T, w.bone->GetWorldMatrix().T));
      // The comparison is strict, so of two equally cheap ways the one found first stays. A vertex
      // whose cost drops is queued again so that the gain reaches its neighbours.
      if (w.cost < 0.0f || w.cost > cost) {
        w.cost = cost;
        w.predecessor = at;
        queue.push_back(edge->target);
      }
    }
  }
  return -1;
}

// --- Starting and stopping walks ------------------------------------------------------------------

void eBoarder::StartWalk(eGameEntity* actor, int32_t from, int32_t to, const eTag* chain, const eOrderRef& exitOrder) {
  if (!actor || !owner_ || !IsVertex(from) || !IsVertex(to)) return;
  // Read before the flag is cleared below, because the walker carries the selection along and
  // Finish may hand it to the holder.
  const bool selected = (ActorCalls().getActorFlags(actor) & kSelectedFlag) != 0;
  if (selected && HasProp(owner_, TypeTags().vehicle)) ActorCalls().setActorFlags(actor, kSelectedFlag, false);
  eLinkRequest request;
  request.entity = actor;
  request.parentBone = &owner_->GetOrCreateSkeleton();
  request.kind = eLinker::LinkBoarding;
  eLinker::Link(request);
  if (exitOrder) OrderCalls().bindOrder(exitOrder.Get(), actor);
  eWalker walker;
  walker.actor.Set(actor);
  walker.from = from;
  walker.to = to;
  walker.exitOrder = exitOrder;
  walker.selected = selected;
  if (chain && !chain->IsEmpty()) {
    walker.chained = true;
    walker.chain = *chain;
  }
  // The first step may already complete the walk, in which case nothing is stored. Callers compare
  // the list size before and after to learn which of the two happened.
  if (Step(walker)) walkers_.push_back(std::move(walker));
  owner_->UpdateQuantable();
}

void eBoarder::WalkFromDoor(eGameEntity* actor, const eTag& name, int32_t to) {
  eBoarder& root = GetRootBoarder();
  eDoor* door = root.FindDoor(name);
  if (!door) return;
  // Restarts the auto-release period, so Quant counts it from this soldier's entry.
  if (door->autoRelease != 0) door->claimTime = Core::GetTime();
  // Copied rather than referenced, so the tag does not depend on the door entry while StartWalk
  // runs.
  const eTag chain = door->chain;
  const size_t walking = root.walkers_.size();
  root.StartWalk(actor, root.FindVertexOfDoor(*door), to, &chain, eOrderRef());
  // Only a list that has grown has this walk at its back; without the size check, the name could
  // land on another soldier's walker. RestoreWalkers uses the door name to find the chain again.
  if (root.walkers_.size() > walking && !chain.IsEmpty()) root.walkers_.back().chainDoor = name;
}

// Picks the place first and the route second: without a place for the actor, or without a vertex
// for that place, no walk starts. The vertex is handed to the root, whose graph the walk runs on.
void eBoarder::BoardFromDoor(eGameEntity* actor, const eTag& door) {
  if (!owner_) return;
  const int16_t place = FindBoardPlace(actor);
  if (place < 0) return;
  ePlacer::ePlace* seat = owner_->GetPlacer().GetPlace(place);
  if (seat->Has(ePlacer::FlagNoCollect)) seat->reservation = nullptr;
  const int32_t to = FindVertexOfPlace(place);
  if (to >= 0) WalkFromDoor(actor, door, to);
}

void eBoarder::WalkToDoor(eGameEntity* actor, int32_t place, const eTag& name, const eOrderRef& exitOrder) {
  eBoarder& root = GetRootBoarder();
  eDoor* door = root.FindDoor(name);
  if (!door) return;
  // A door without an auto-release time is held by the soldier until he is
  // out; waiting at a held door is the callers' business.
  if (door->autoRelease == 0) (void)root.ClaimDoor(actor, name);
  const eTag chain = door->chain;
  const size_t walking = root.walkers_.size();
  root.StartWalk(actor, FindVertexOfPlace(place), root.FindVertexOfDoor(*door), &chain, exitOrder);
  if (root.walkers_.size() > walking && !chain.IsEmpty()) root.walkers_.back().chainDoor = name;
}

// Moves the occupant of one place to a place of another holder on foot. Both holders must hang
// under the same root boarder, since a walk stays within one graph. True means the move was set
// going, not that the soldier has arrived.
bool eBoarder::MoveBetweenPlaces(eGameEntity* sourceHolder, int32_t source, eGameEntity* targetHolder, int32_t target) {
  if (source < 0) {
    ERROR_WARNING_FMT(eFormat("Boarder move failed: invalid source place(%1% -> %2%)")
                      << GetDebugName(sourceHolder) << GetDebugName(targetHolder));
    return false;
  }
  if (target < 0) {
    ERROR_WARNING_FMT(eFormat("Boarder move failed: invalid destination place(%1% -> %2%)")
                      << GetDebugName(sourceHolder) << GetDebugName(targetHolder));
    return false;
  }
  if (!sourceHolder || !targetHolder) return false;
  eBoarder& from = sourceHolder->GetBoarder();
  eBoarder& to = targetHolder->GetBoarder();
  if (from.IsSharedEmpty() || to.IsSharedEmpty() || &from.GetRootBoarder() != &to.GetRootBoarder()) return false;
  ePlacer& placer = sourceHolder->GetPlacer();
  if (!placer.CheckPlace(source, "MoveBetweenPlaces") ||
      !targetHolder->GetPlacer().CheckPlace(target, "MoveBetweenPlaces")) {
    return false;
  }
  // The reference is taken before the place is freed, because the place is what gives access to
  // the soldier.
  tRef<eGameEntity> soldier(placer.GetPlaces()[static_cast<size_t>(source)].GetOccupant());
  if (!soldier || !IsActorEntity(soldier.Get())) return false;
  const int32_t start = from.FindVertexOfPlace(source);
  const int32_t end = to.FindVertexOfPlace(target);
  (void)placer.FreePlace(source);
  // The target is reserved before the walk starts: the first step can already reach Finish, which
  // seats the soldier through TakeReservedPlace.
  to.ReservePlace(soldier.Get(), target);
  from.GetRootBoarder().StartWalk(soldier.Get(), start, end, nullptr, eOrderRef());
  return true;
}

// Takes the whole list out before aborting anything, so a walk started from within AbortWalker
// lands in the emptied walkers_ and cannot disturb the loop.
void eBoarder::StopWalker(eGameEntity* actor) {
  std::vector<eWalker> kept;
  std::vector<eWalker> walking = std::move(walkers_);
  walkers_.clear();
  for (eWalker& walker : walking) {
    if (walker.actor.Get() == actor) {
      AbortWalker(walker);
    } else {
      kept.push_back(std::move(walker));
    }
  }
  // Walks started while aborting stay after the others.
  for (eWalker& walker : walkers_) kept.push_back(std::move(walker));
  walkers_ = std::move(kept);
  if (owner_) owner_->UpdateQuantable();
}

// Undoes what a walk holds: animation, link, door claims and the reserved place, then puts the
// soldier in his standing state. It leaves the list alone; removing the walker is up to the
// caller.
void eBoarder::AbortWalker(eWalker& walker) {
  eGameEntity* soldier = Soldier(walker);
  if (!soldier) return;
  StopAnimation(walker);
  soldier->GetLinker().Unlink();
  ReleaseDoorOf(soldier);
  if (IsVertex(walker.to)) {
    // The destination can be another boarder than this one, with doors and reservations of its
    // own, so both are told to let go.
    if (eBoarder* destination = graph_[static_cast<size_t>(walker.to)].boarder) {
      destination->ReleaseDoorOf(soldier);
      destination->CancelReservation(soldier);
    }
  }
  OrderCalls().forceState(soldier, GetStandingState(soldier));
}

// --- The step -----------------------------------------------------------------------------------

void eBoarder::Quant() {
  const int32_t now = Core::GetTime();
  for (eDoor& door : doors_) {
    // Done before the early return, so doors free themselves even when nobody walks. A door
    // claimed at 5000 with an auto-release of 2000 loses its user at the first quant from 7000 on;
    // a value of 0 never expires here.
    if (door.user && door.autoRelease != 0 && now - door.claimTime >= door.autoRelease) door.user.Set(nullptr);
  }
  if (walkers_.empty()) return;
  std::vector<eWalker> walking = std::move(walkers_);
  walkers_.clear();
  std::vector<eWalker> kept;
  // Walkers hold plain vertex and edge indices, which mean nothing after a rebuild; comparing the
  // counter before each step notices one made by an earlier walker in the same quant.
  const uint32_t generation = graphGeneration_;
  for (eWalker& walker : walking) {
    // A step that rebuilt the graph leaves the rest with stale vertices:
    // they stop as a rebuild stops them.
    if (generation != graphGeneration_) {
      if (eGameEntity* soldier = Soldier(walker)) {
        soldier->GetLinker().Unlink();
        OrderCalls().forceState(soldier, GetStandingState(soldier));
      }
      continue;
    }
    if (Step(walker)) kept.push_back(std::move(walker));
  }
  // Walks started during the steps above were put in walkers_; they go after the kept ones and get
  // their next step in the following quant.
  for (eWalker& walker : walkers_) kept.push_back(std::move(walker));
  walkers_ = std::move(kept);
  if (walkers_.empty() && owner_) owner_->UpdateQuantable();
}

// Without a valid edge the default part stands in, so callers dereference the result unchecked.
// The range check also covers the pass after state 10, when from has moved on but edge still holds
// the index from the previous vertex.
const eBoarder::ePart* eBoarder::PartOf(const eWalker& walker) const {
  if (!IsVertex(walker.from) || walker.edge < 0) return &DefaultPart();
  const std::vector<eEdge>& edges = graph_[static_cast<size_t>(walker.from)].edges;
  if (static_cast<size_t>(walker.edge) >= edges.size()) return &DefaultPart();
  return edges[static_cast<size_t>(walker.edge)].part;
}

void eBoarder::Play(eWalker& walker, eGameEntity* soldier, const eSlot& slot, bool loop, float speed) {
  Bone::eAnimationSystem& system = soldier->GetAnimationSystem();
  // The system and the tag are remembered because IsAnimationDone and StopAnimation later look the
  // animation up through them.
  walker.animations = &system;
  walker.animation = eTag(slot.animation);
  walker.speed = speed;
  const uint32_t flags = Bone::ANM_START | (loop ? Bone::ANM_LOOP : 0);
  // The new animator is ticked once right here instead of waiting for its next regular tick.
  if (Bone::eAnimator* animator = system.Animate(walker.animation, flags, slot.rate, 0)) (void)animator->Tick();
}

bool eBoarder::IsAnimationDone(const eWalker& walker) const {
  if (!walker.animations || walker.animation.IsEmpty()) return true;
  const Bone::eAnimator* animator = walker.animations->FindAnimator(walker.animation);
  // An animator that cannot be found counts as finished, so an animation that never started does
  // not leave the walker waiting in state 3 or 7.
  return !animator || !animator->IsActive();
}

void eBoarder::StopAnimation(eWalker& walker) {
  // The soldier is checked because the stored pointer leads to his own animation system, which
  // must not be touched once he is gone.
  if (walker.animations && !walker.animation.IsEmpty() && Soldier(walker))
    (void)walker.animations->Stop(walker.animation);
}

// Hangs the soldier on the bone of one end of the edge. The part may swap ends: a begin slot with
// LinkModeEnd uses the next vertex, an end slot with LinkModeBegin the from vertex. If that vertex
// has no bone, his present link stays.
void eBoarder::LinkAtBone(eWalker& walker, eGameEntity* soldier, bool startSide) {
  const ePart& part = *PartOf(walker);
  const int32_t vertex = startSide ? (part.begin.mode == LinkModeEnd ? walker.next : walker.from)
                                   : (part.end.mode == LinkModeBegin ? walker.from : walker.next);
  if (!IsVertex(vertex)) return;
  eBone* bone = graph_[static_cast<size_t>(vertex)].bone;
  if (!bone) return;
  eLinkRequest request;
  request.entity = soldier;
  request.parentBone = bone;
  request.kind = eLinker::LinkBoarding;
  request.noFollow = walker.keepPose;
  eLinker::Link(request);
  // State 4 turns following off for the free movement, so it is turned on again with each new
  // link.
  soldier->GetLinker().SetFollowing(true);
}

void eBoarder::StartLoop(eWalker& walker, eGameEntity* soldier) {
  const ePart& part = *PartOf(walker);
  // This part is recognised by address, not by content. With it the soldier's own state machine
  // and chassis provide gait and speed; the "walker" request made here is ended in state 5 of
  // Step.
  if (&part == &FsmPart()) {
    if (ChassisCalls().isMoving(soldier)) ChassisCalls().stop(soldier);
    walker.speed = ChassisCalls().getSpeed(soldier);
    OrderCalls().forceState(soldier, "walk");
    OrderCalls().applyState(soldier);
    (void)OrderCalls().request(soldier, 3, "move", 0, "walker");
    return;
  }
  // Set even when there is no loop animation, since Move needs the speed; at 0 the edge is passed
  // without movement.
  walker.speed = part.speed;
  if (!part.loop.animation.empty()) Play(walker, soldier, part.loop, true, part.speed);
}

// Advances the soldier along the straight line between the two bones and returns true once the end
// is reached. An edge with a missing bone, almost no length or no positive speed is done at once.
bool eBoarder::Move(eWalker& walker, eGameEntity* soldier) {
  if (!IsVertex(walker.from) || !IsVertex(walker.next)) return true;
  eBone* fromBone = graph_[static_cast<size_t>(walker.from)].bone;
  eBone* nextBone = graph_[static_cast<size_t>(walker.next)].bone;
  if (!fromBone || !nextBone) return true;
  // Both ends are read afresh each quant and only the fraction alpha is kept, so the soldier stays
  // on the line while the holder itself moves.
  const Vec3 a = fromBone->GetWorldMatrix().T;
  const Vec3 b = nextBone->GetWorldMatrix().T;
  const Vec3 ab(b.x - a.x, b.y - a.y, b.z - a.z);
  const float d = ab.Length();
  if (d < kShortest || !(walker.speed > 0.0f)) return true;
  const auto quant = static_cast<float>(Core::GetQuantControl().GetQuantStep());
  // Progress is a fraction of the edge: at speed 2 with a quant step of 0.1, an edge 4 units long
  // gains 0.2 / 4 = 0.05 per quant and takes 20 quants.
  walker.alpha += quant * walker.speed / d;
  const float t = std::min(walker.alpha, 1.0f);
  soldier->WorldMatrix().T = Vec3(a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t);
  int changed = eEntity::ChangedPosition;
  const ePart& part = *PartOf(walker);
  if (&part == &FsmPart()) {
    Vec3 facing = ChassisCalls().getDirection(soldier);
    const float wanted = std::atan2(ab.y, ab.x);
    // The raw difference can pass half a turn, so the loops below bring it within plus or minus
    // pi. Facing -170 degrees and wanting 170 gives 340, which becomes -20: the short way round.
    float turn = wanted - std::atan2(facing.y, facing.x);
    while (turn > std::numbers::pi_v<float>) turn -= 2.0f * std::numbers::pi_v<float>;
    while (turn < -std::numbers::pi_v<float>) turn += 2.0f * std::numbers::pi_v<float>;
    // Caps the turn for this quant: at a turn rate of 3 and a step of 0.1, he turns by at most 0.3
    // radians and goes on turning in later quants.
    const float limit = ChassisCalls().getTurnRate(soldier) * quant;
    turn = std::clamp(turn, -limit, limit);
    const float angle = std::atan2(facing.y, facing.x) + turn;
    facing = Vec3(std::cos(angle), std::sin(angle), 0.0f);
    ChassisCalls().setDirection(soldier, facing);
    FaceAlong(*soldier, facing);
    changed |= eEntity::ChangedRotation;
  } else if (part.flags & PartFixOrientation) {
    Vec3 along = ab;
    // An edge leading down is reversed, so the soldier faces the same way going down as going up
    // it. For (1, 0, -3) this gives (-1, 0, 3), and the facing becomes (-1, 0, 0).
    if (along.z < 0.0f) along = Vec3(-along.x, -along.y, -along.z);
    along.z = 0.0f;
    // A vertical edge has no horizontal direction left, so the first axis of the start bone is
    // used instead.
    if (along.Length() < kShortest) along = fromBone->GetWorldMatrix().R0;
    FaceAlong(*soldier, along);
    changed |= eEntity::ChangedRotation;
  }
  // The matrix was written directly, so the entity has to be told which parts of its transform
  // changed.
  soldier->OnTransformChanged(changed, 0);
  return walker.alpha >= 1.0f - kShortest;
}

// Returns true while the walk goes on and false when the caller must drop the walker. The loop
// repeats as long as an action changes the state; the first action that leaves it unchanged is
// waiting for something, and ends the quant.
bool eBoarder::Step(eWalker& walker) {
  // A route crosses every vertex at most once an edge; anything longer is a
  // graph that changed under the walker.
  const size_t budget = 16 + graph_.size() * 12;
  for (size_t i = 0; i < budget; ++i) {
    eGameEntity* soldier = Soldier(walker);
    if (!soldier) return false;
    if (!IsVertex(walker.from) || !IsVertex(walker.to)) {
      soldier->GetLinker().Unlink();
      return false;
    }
    const int32_t state = walker.state;
    const ePart& part = *PartOf(walker);
    switch (state) {
      case 1:
        // The order matters: "board-begin" is requested only after the item operation is done.
        // Until both succeed, the state stays 1 and both are tried again each quant.
        if (InventoryCalls().isDone(soldier, walker.itemOperation) &&
            OrderCalls().request(soldier, 1, "board-begin", 2, "none")) {
          walker.state = 2;
        }
        break;
      case 2: {
        OrderCalls().forceState(soldier, "boarding");
        eBoarder* declaring = graph_[static_cast<size_t>(walker.from)].boarder;
        // The holder is the owner of the boarder that declares the start vertex, which may be a
        // part below the root; the root's owner stands in when the vertex has none.
        eGameEntity* holder = declaring ? declaring->owner_ : owner_;
        if (holder && !part.base.animation.empty()) {
          (void)holder->GetAnimationSystem().Animate(eTag(part.base.animation), Bone::ANM_START, part.base.rate, 0);
        }
        const eVertex& next = graph_[static_cast<size_t>(walker.next)];
        if (next.kind == NodeDoor) {
          BoardingRulesCalls().run(soldier, eBoardingRulesCalls::SlotDoor, holder,
                                   next.bone ? next.bone->GetTag().GetText() : std::string());
        }
        if (holder && IsActorEntity(holder) && HasProp(holder, TypeTags().vehicle) &&
            !ChassisCalls().canBoard(holder)) {
          // A vehicle that cannot be boarded now gets no begin animation or movement: the soldier
          // is linked straight to the far end and goes on to state 8.
          LinkAtBone(walker, soldier, false);
          walker.state = 8;
          // The delay lies from 2 up to just under 3, because the random fraction stays below 1.
          SetDoorReleaseDelay(soldier, 2.0f + WalkerRandomFraction());
        } else if (!part.begin.animation.empty() && graph_[static_cast<size_t>(walker.from)].bone) {
          Play(walker, soldier, part.begin, false, part.speed);
          walker.state = 3;
        } else {
          walker.state = 4;
        }
        break;
      }
      case 3:
        if (IsAnimationDone(walker)) walker.state = 4;
        break;
      case 4:
        walker.state = 5;
        // Must precede the movement: from here on Move writes the soldier's position itself, so he
        // must not be following the bone.
        soldier->GetLinker().SetFollowing(false);
        StartLoop(walker, soldier);
        break;
      case 5:
        if (!Move(walker, soldier)) break;
        // Ends whatever StartLoop began for this part, either the state machine's request or the
        // loop animation.
        if (&part == &FsmPart()) {
          OrderCalls().endRequest(soldier, "walker");
        } else {
          StopAnimation(walker);
        }
        // Makes the link at the end bone, and the start link of the next edge, use noFollow. It is
        // set only after real movement without a fixed orientation.
        if (walker.speed > 0.0f && !(part.flags & PartFixOrientation)) walker.keepPose = true;
        LinkAtBone(walker, soldier, false);
        walker.state = 6;
        break;
      case 6:
        if (!part.end.animation.empty() && graph_[static_cast<size_t>(walker.next)].bone) {
          Play(walker, soldier, part.end, false, part.speed);
          walker.state = 7;
        } else {
          walker.state = 8;
        }
        break;
      case 7:
        if (IsAnimationDone(walker)) walker.state = 8;
        break;
      case 8: {
        OrderCalls().forceState(soldier, GetStandingState(soldier));
        // Set first as the ordinary outcome; an edge with FlagPutOn replaces it with 9, to wait
        // until the items are back in hand.
        walker.state = 10;
        const std::vector<eEdge>& edges = graph_[static_cast<size_t>(walker.from)].edges;
        if (walker.edge >= 0 && (edges[static_cast<size_t>(walker.edge)].flags & FlagPutOn)) {
          walker.itemOperation = InventoryCalls().takeBack(soldier);
          walker.state = 9;
        }
        break;
      }
      case 9:
        if (InventoryCalls().isDone(soldier, walker.itemOperation)) walker.state = 10;
        break;
      case 10:
        // Arrival is judged by the vertex just reached. Otherwise it becomes the new start and
        // planning begins again, so each edge sees the graph's present distances.
        if (walker.next == walker.to) {
          Finish(walker, soldier);
          return false;
        }
        walker.from = walker.next;
        walker.next = -1;
        walker.state = 0;
        break;
      default: {
        // Plan the next edge.
        walker.animations = nullptr;
        walker.animation = eTag::Empty();
        walker.speed = 0.0f;
        walker.alpha = 0.0f;
        walker.edge = -1;
        const eTag* chain = walker.chained ? &walker.chain : nullptr;
        walker.next = FindPath(walker.from, walker.to, chain);
        // Covers both a walk that starts at its target and a target with no route to it: either
        // way the walk ends in Finish without crossing an edge.
        if (walker.next < 0 || walker.next == walker.from) {
          Finish(walker, soldier);
          return false;
        }
        const std::vector<eEdge>& edges = graph_[static_cast<size_t>(walker.from)].edges;
        for (size_t e = 0; e < edges.size(); ++e) {
          // Two vertices may be joined by several edges; the first in the list with the right
          // target and, for a chained walk, the right chain provides the part and the flags.
          if (edges[e].target == walker.next && (!chain || edges[e].chain == *chain)) {
            walker.edge = static_cast<int32_t>(e);
            break;
          }
        }
        // Linked before keepPose is cleared, because the value left by the previous edge still
        // decides noFollow for this link.
        LinkAtBone(walker, soldier, true);
        walker.keepPose = false;
        walker.state = 2;
        // An edge with FlagPutOff goes through state 1 to free the hands; others start directly at
        // 2.
        if (walker.edge >= 0 && (edges[static_cast<size_t>(walker.edge)].flags & FlagPutOff)) {
          walker.itemOperation = InventoryCalls().freeHands(soldier);
          walker.state = 1;
        }
        break;
      }
    }
    if (walker.state == state) return true;
  }
  return true;
}

// Ends a walk in one of two ways: through a door the soldier leaves the holder altogether,
// otherwise he takes his reserved place and may hand his side over to the holder. The caller drops
// the walker afterwards.
void eBoarder::Finish(eWalker& walker, eGameEntity* soldier) {
  const eVertex& to = graph_[static_cast<size_t>(walker.to)];
  eBoarder* destination = to.boarder ? to.boarder : this;
  if (to.kind == NodeDoor) {
    OrderCalls().applyState(soldier);
    if (CrewCalls().isUserControlled(soldier)) (void)InventoryCalls().takeBack(soldier);
    destination->ReleaseDoorOf(soldier);
    ReleaseDoorOf(soldier);
    soldier->GetLinker().Unlink();
    soldier->MoveTo(nullptr, nullptr);
    soldier->SendEvent(ePlacer::EventLeftThroughDoor);
    // The exit order runs last, when the soldier is already unlinked, moved out and reported as
    // gone.
    if (walker.exitOrder) OrderCalls().runOrder(walker.exitOrder.Get(), soldier);
    return;
  }
  eGameEntity* holder = destination->owner_;
  // Only an actor holder takes over the soldier's control mode and player. The brain is notified
  // once, even when both have changed.
  if (holder && IsActorEntity(holder) && !(ActorCalls().getActorFlags(holder) & kWalkerSideFlag)) {
    eCrewCalls& crew = CrewCalls();
    const int32_t mode = crew.getControlMode(soldier);
    const int32_t holderMode = crew.getControlMode(holder);
    bool tookOver = false;
    if (mode != holderMode) {
      // A user's soldier taking a vehicle nobody could operate captures it.
      if (mode == kUserControl && crew.isUserControlled(soldier) && !(crew.getActorState(holder) & kOperatableState) &&
          SceneCalls().isPlayRunning()) {
        crew.setActorState(holder, kCapturedState, true);
      }
      crew.setControlMode(holder, mode);
      tookOver = true;
    }
    const int32_t player = crew.getPlayer(soldier);
    if (player != crew.getPlayer(holder)) {
      crew.setPlayer(holder, player);
      tookOver = true;
    }
    if (tookOver) crew.notifyBrain(holder, kTookOverCode);
  }
  soldier->GetLinker().Unlink();
  (void)destination->TakeReservedPlace(soldier);
  destination->ReleaseDoorOf(soldier);
  ReleaseDoorOf(soldier);
  // The selection noted in StartWalk passes to the holder, but not at an attach vertex, where the
  // soldier does not select what he is attached to.
  if (holder && to.kind != NodeAttach && walker.selected && CrewCalls().isSelectable(holder)) {
    ActorCalls().setActorFlags(holder, kSelectedFlag, true);
  }
  CrewCalls().notifyBrain(soldier, kArrivedCode);
  BoardingRulesCalls().run(soldier, eBoardingRulesCalls::SlotArrival, IsActorEntity(holder) ? holder : nullptr,
                           to.bone ? to.bone->GetTag().GetText() : std::string());
}

// --- Poses and saved walkers -----------------------------------------------------------------------

void eBoarder::SetPlacePose(eGameEntity* actor) {
  if (!owner_ || !actor) return;
  const ePlacer& placer = owner_->GetPlacer();
  const int16_t index = placer.FindPlaceIndexOf(actor->GetId());
  if (index < 0) return;
  const eTag& place = placer.GetPlaces()[static_cast<size_t>(index)].name;
  for (const eLink& link : links_) {
    if (!(link.to == place)) continue;
    const eAnimation* animation = FindAnimation(link.animation);
    if (!animation || animation->forward.end.animation.empty()) continue;
    (void)actor->GetAnimationSystem().SetFinalPose(eTag(animation->forward.end.animation), kFinalPoseHold);
  }
}

// Turns saved records back into walkers once their nodes can be resolved to vertices. The records
// are moved out first, so each is used once, whether its walker is restored or dropped.
void eBoarder::RestoreWalkers() {
  std::vector<eWalkerRecord> records = std::move(pending_);
  pending_.clear();
  for (eWalkerRecord& record : records) {
    eGameEntity* soldier = PlacementSceneCalls().findActor(record.actor);
    eWalker walker;
    walker.state = record.state;
    walker.selected = record.selected;
    walker.from = Resolve(record.from);
    // A record without a next node was saved between edges; -1 is then valid, while a next node
    // that was saved but cannot be resolved drops the walker.
    walker.next = record.next.set ? Resolve(record.next) : -1;
    walker.to = Resolve(record.to);
    if (!soldier || walker.from < 0 || walker.to < 0 || (record.next.set && walker.next < 0)) {
      ERROR_WARNING_FMT(eFormat("Walker of %1% dropped: node not found")
                        << (soldier ? GetDebugName(soldier) : std::string(Core::IntToString(record.actor, true))));
      if (soldier) OrderCalls().forceState(soldier, GetStandingState(soldier));
      continue;
    }
    walker.actor.Set(soldier);
    const eVertex& to = graph_[static_cast<size_t>(walker.to)];
    // The place is reserved again because Finish seats the soldier only through a reservation.
    if (to.kind == NodePlace && to.boarder) to.boarder->ReservePlace(soldier, to.place);
    // The edge index is not in the record, so it is looked up by its target. This has to come
    // before StartLoop below, which reads the part through this index.
    if (walker.next >= 0) {
      const std::vector<eEdge>& edges = graph_[static_cast<size_t>(walker.from)].edges;
      for (size_t e = 0; e < edges.size(); ++e) {
        if (edges[e].target == walker.next) {
          walker.edge = static_cast<int32_t>(e);
          break;
        }
      }
    }
    // Restoring the fraction lets Move continue from the same point of the edge.
    walker.alpha = record.alpha;
    walker.exitOrder = record.exitOrder;
    if (!record.chainDoor.IsEmpty()) {
      walker.chainDoor = record.chainDoor;
      // Only the door's name was saved; the chain itself is read from the door as it is now.
      for (const eDoor& door : doors_) {
        if (door.name == record.chainDoor && !door.chain.IsEmpty()) {
          walker.chained = true;
          walker.chain = door.chain;
        }
      }
    }
    soldier->Spawn();
    if (walker.selected) CrewCalls().refreshSelection(soldier);
    if (record.animating) {
      StartLoop(walker, soldier);
      LinkAtBone(walker, soldier, true);
    }
    walkers_.push_back(std::move(walker));
  }
  if (owner_) owner_->UpdateQuantable();
}

}  // namespace Entity
