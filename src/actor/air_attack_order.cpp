/*
 * Flies an aircraft through repeated attack passes and then takes it off the map. Each pass goes
 * through approach, dive, attack run and pull-out; EnterState starts a leg by giving the order a
 * child move, and Step picks the next state when that child ends. LocateTarget supplies the
 * geometry the legs share: the target's centre, the attack direction and the points where that
 * line leaves the area. With a waypoint the aircraft follows a route instead, and a timed distance
 * check switches the attack on and off. A failed leg leads to a pause, after which the same state
 * is entered again.
 */
#include "actor/air_attack_order.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "actor/actor.h"
#include "actor/move_smooth.h"
#include "actor/move_task.h"
#include "actor/services.h"
#include "actor/wait_order.h"
#include "actor/weapon_orders.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/tag.h"
#include "dda/function.h"
#include "dda/value.h"
#include "entity/entity.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/targets/target.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "mission/selection/selector.h"
#include "order/order_registry.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"

namespace Actor {

// Moves on cyclically: with three places, index 2 goes to 0, and -1 also goes to 0. The check for
// an empty list also keeps the remainder from dividing by zero.
void SelectNextWeapon(eActor& actor) {
  eWeaponry* weaponry = actor.GetWeaponry();
  if (!weaponry || weaponry->GetPlaces().empty()) return;
  const auto count = static_cast<int32_t>(weaponry->GetPlaces().size());
  // A weaponry without a current place starts at the first.
  const int32_t current = weaponry->GetCurrentIndex();
  weaponry->SetCurrentPlace(current < 0 ? 0 : (current + 1) % count);
}

}  // namespace Actor

namespace Order {

namespace {

// World units to the metre.
constexpr float kAirUnitsPerMetre = 20.0f;
// The far point lies 150 m beyond T.
constexpr float kAirFarMetres = 150.0f;
// Beyond this distance to T (400 m) the pull-out is the far one.
constexpr float kAirFarDistance = 400.0f * kAirUnitsPerMetre;
// A direction whose squared length is not above this is none.
constexpr float kAirTinyDirection = 1e-10f;
// A pause after a failed leg: 3 + 2r seconds; a waypoint route without an
// order waits 2 s; the route's distance check runs once a second.
constexpr float kAirPauseSeconds = 3.0f;
constexpr float kAirPauseSpread = 2.0f;
constexpr float kAirRouteWaitSeconds = 2.0f;
constexpr int32_t kAirCheckMs = 1000;
// The chance of a weapon change at a pull-out.
constexpr float kAirWeaponChange = 0.3f;

// The debug drawing's colours (ARGB).
constexpr uint32_t kAirToTurn = 0xff00ff00u;
constexpr uint32_t kAirTurnToApproach = 0xff7f7f00u;
constexpr uint32_t kAirToApproach = 0xffffff00u;
constexpr uint32_t kAirApproachToTarget = 0xff7f0000u;
constexpr uint32_t kAirToTarget = 0xffff0000u;

const eTag kAirBomb("bomb");
const eTag kAirRocket("rocket");
const eTag kAirZenite("zenite");
const eTag kAirAttackEvent("air_attack");

Vec3 AirSum(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 AirDiff(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 AirScaled(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
Vec2 AirPlane(const Vec3& v) { return Vec2(v.x, v.y); }
// The comparison is exact because a zero direction_ serves as the mark for "not chosen yet".
bool AirIsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

Vec3 AirPosition(const eActor& actor) {
  Vec3 at;
  actor.GetPosition(at);
  return at;
}

// The game generator's place taken by a generator of the order's own while
// the selector runs; the one that was current comes back afterwards with its
// seed and count as they were, also when the selection throws.
class eAirSelectionRandom {
 public:
  // Needs a current generator, since its seed and count are read here. The own generator starts at
  // count 0, so each selection with the same seed begins the same sequence of draws.
  explicit eAirSelectionRandom(uint32_t seed)
      : saved_(Core::g_CurrentRandom), seed_(saved_->GetSeed()), count_(saved_->GetCount()), own_(seed, 0) {
    Core::g_CurrentRandom = &own_;
  }
  ~eAirSelectionRandom() {
    *saved_ = eRandom(seed_, count_);
    Core::g_CurrentRandom = saved_;
  }
  // A copy would restore the game's generator a second time, possibly after further draws had been
  // made from it.
  eAirSelectionRandom(const eAirSelectionRandom&) = delete;
  eAirSelectionRandom& operator=(const eAirSelectionRandom&) = delete;

 private:
  // Members are initialised in the order of declaration, and seed_ and count_ are read through
  // saved_, so it has to stay first.
  eRandom* saved_;
  uint32_t seed_;
  uint32_t count_;
  eRandom own_;
};

}  // namespace

eAirAttack::eAirAttack() = default;
eAirAttack::~eAirAttack() = default;

// The order keeps a clone of the selector, so the caller's own stays with the caller. The seed is
// drawn once here and reused by every LocateTarget, which keeps random choices in the selector
// from changing merely because a new leg begins.
tRef<eAirAttack> eAirAttack::Create(Helper::eSelector* selector, int32_t passes, bool moveFromBack,
                                    bool forcePlacement, bool randomWeapon, const Helper::eRemapableId& waypoint) {
  tRef<eAirAttack> order(new eAirAttack(), kAdoptRef);
  if (selector) order->selector_ = selector->Clone();
  order->moveFromBack_ = moveFromBack;
  order->forcePlacement_ = forcePlacement;
  order->randomWeapon_ = randomWeapon;
  order->waypoint_ = waypoint;
  order->passes_ = passes;
  // A draw yields 24 bits already.
  order->seed_ = static_cast<int32_t>(Core::Random());
  return order;
}

// --- The geometry --------------------------------------------------------------------------

bool eAirAttack::LocateTarget(eActor& actor) {
  // A loaded order keeps the geometry it was saved with.
  if (loaded_) {
    // Used up by the first call, so that later legs select their targets afresh.
    loaded_ = false;
    return true;
  }
  std::vector<const eGameEntity*> kept;
  if (selector_) {
    const eAirSelectionRandom random(static_cast<uint32_t>(seed_));
    for (eGameEntity* entity : selector_->SelectEntities(nullptr)) {
      if (entity && entity->HasState(eEntity::StateShown)) kept.push_back(entity);
    }
  }
  // Nothing has been changed at this point. The legs ignore the false and fly on with the previous
  // target and direction; only the first start treats it as a failure.
  if (kept.empty()) return false;

  Vec3 sum;
  Vec3 facing;
  for (const eGameEntity* entity : kept) {
    sum = AirSum(sum, entity->GetPosition());
    facing = AirSum(facing, entity->GetWorldMatrix().R0);
  }
  // The target is the average position of the shown entities: two at x 100 and x 300 give x 200.
  target_ = AirScaled(sum, 1.0f / static_cast<float>(kept.size()));
  // A direction is chosen only when none is set. It therefore holds from approach to dive even if
  // the targets move, while the target point and both edge points follow them.
  if (AirIsZero(direction_)) {
    // From the back means flying along the targets' summed facing; otherwise the line runs from
    // the aircraft to the target.
    Vec3 direction = moveFromBack_ ? facing : AirDiff(target_, AirPosition(actor));
    const float squared = direction.LengthSquared();
    // Facings can cancel out, as (1, 0, 0) and (-1, 0, 0) do. The threshold then avoids a division
    // by zero, and the direction becomes the vertical axis.
    direction = squared > kAirTinyDirection ? AirScaled(direction, 1.0f / std::sqrt(squared)) : Vec3(0.0f, 0.0f, 1.0f);
    direction_ = direction;
  }
  const Scene::eClipper& clipper = Scene::Clippers().GetForEntity(&actor);
  // The start lies against the attack direction and the exit along it, so the two are on opposite
  // sides of the target.
  start_ = FindEdgePoint(clipper, AirScaled(direction_, -1.0f));
  exit_ = FindEdgePoint(clipper, direction_);
  return true;
}

// Walks outward from the target until the clipper has to move the point, then adds one more step,
// so the result lies beyond the edge. With the edge 2.5 steps away, the point at 3 steps is
// brought back to 2.5 and 3.5 is returned.
Vec3 eAirAttack::FindEdgePoint(const Scene::eClipper& clipper, const Vec3& direction) {
  const Vec3 step = AirScaled(direction, kEdgeStep);
  Vec3 point = target_;
  for (int32_t i = 0; i < kMaxEdgeSteps; ++i) {
    const bool moved = clipper.ClampPoint(point, 0.0f);
    point = AirSum(point, step);
    if (moved) return point;
  }
  // An area without an edge that way (or a point the clipper cannot
  // compare): the search ends instead of looping.
  if (!warnedEdge_) {
    // One warning per order, since the geometry is worked out again for several legs of each pass.
    warnedEdge_ = true;
    char along[96];
    std::snprintf(along, sizeof along, "(%g, %g, %g)", static_cast<double>(direction.x),
                  static_cast<double>(direction.y), static_cast<double>(direction.z));
    Error::WarningFmt("eOrderAttackAir", __LINE__, eFormat("air_attack: no edge along %1%") << along);
  }
  return point;
}

// All four values are in metres and are multiplied by kAirUnitsPerMetre where they are used. The
// ones set first also serve an actor without a weapon place and a place of unknown type. It reads
// target_, so LocateTarget has to come before it.
void eAirAttack::ChooseDistances(const eActor& actor) {
  approach_ = 50.0f;
  pullOut_ = 90.0f;
  attackAltitude_ = 12.0f;
  aim_ = 20.0f;
  const Actor::eWeaponry* weaponry = actor.GetWeaponry();
  const Actor::Weapon::ePlace* place = weaponry ? weaponry->GetCurrentPlace() : nullptr;
  if (!place) return;
  const eTag& type = place->GetType();
  // Measured at the moment of the call, so a far aircraft gets a longer pull-out: 400 m is 8000
  // world units.
  const bool far = std::sqrt(AirDiff(AirPosition(actor), target_).LengthSquared()) > kAirFarDistance;
  if (type == kAirBomb || type == kAirZenite) {
    pullOut_ = far ? 200.0f : 90.0f;
  } else if (type == kAirRocket) {
    approach_ = 120.0f;
    pullOut_ = far ? 350.0f : 250.0f;
    aim_ = 70.0f;
  } else {
    Error::WarningFmt("eOrderAttackAir", 407,
                      eFormat("Unknown weapon place \"%1%\" type for air_attack") << type.GetText());
  }
}

// With an approach of 50 m, a target at the origin and direction (1, 0, 0), this is (-1000, 0, 0).
Vec3 eAirAttack::GetApproachPoint() const {
  return AirDiff(target_, AirScaled(direction_, approach_ * kAirUnitsPerMetre));
}

Vec3 eAirAttack::GetFarPoint() const { return AirSum(target_, AirScaled(direction_, kAirFarMetres * kAirUnitsPerMetre)); }

// Gives the point where the aircraft turns onto the attack line: pullOut_ metres before the
// target, shifted sideways by half the aircraft's offset from the line to soften the turn. With
// the target at the origin, direction (1, 0, 0), a pull-out of 90 m and the aircraft at (-3000,
// 400), the base point is (-1800, 0), c is 400 and the result is (-1800, 200).
Vec3 eAirAttack::GetTurnPoint(const Vec3& aircraft) const {
  const Vec3 p = AirDiff(target_, AirScaled(direction_, pullOut_ * kAirUnitsPerMetre));
  const Vec3 line = AirDiff(target_, p);
  const Vec3 side = AirDiff(aircraft, p);
  const float length = line.Length();
  // Half the aircraft's signed distance from the attack line, towards it.
  const float c = length > 0.0f ? (line.x * side.y - line.y * side.x) / length : 0.0f;
  return AirSum(p, AirScaled(Vec3(-direction_.y, direction_.x, 0.0f), 0.5f * c));
}

// The point on the ground or water aim_ metres ahead of the nose; 20 m is 400 units. Only the flat
// part of the forward axis is used, so a pitched aircraft aims nearer. Without a territory the
// height stays 0.
Vec3 eAirAttack::GetAimPoint(const eActor& actor) const {
  const Vec3 at = AirPosition(actor);
  const Vec3& forward = actor.GetWorldMatrix().R0;
  const float reach = aim_ * kAirUnitsPerMetre;
  Vec3 point(at.x + forward.x * reach, at.y + forward.y * reach, 0.0f);
  if (const eTerritory* territory = Scene::GetCurrentTerritory()) {
    point.z = Scene::GetTerrainHeight(point);
    (void)territory->ClampToWater(point);
  }
  return point;
}

// Collects only the stretches still ahead in the current leg; pull-out, leaving, pause and route
// add none.
void eAirAttack::CollectPath(const Vec3& aircraft, std::vector<ePathLine>& out) const {
  const Vec3 b = GetApproachPoint();
  if (state_ == StateApproach) {
    const Vec3 k = GetTurnPoint(aircraft);
    out.push_back({aircraft, k, kAirToTurn});
    out.push_back({k, b, kAirTurnToApproach});
  } else if (state_ == StateDive) {
    out.push_back({aircraft, b, kAirToApproach});
  }
  if (state_ == StateApproach || state_ == StateDive) {
    out.push_back({b, target_, kAirApproachToTarget});
  } else if (state_ == StateAttackRun) {
    out.push_back({aircraft, target_, kAirToTarget});
  }
}

void eAirAttack::DrawPath(const eActor& actor, eLineMesh& mesh) const {
  std::vector<ePathLine> lines;
  CollectPath(AirPosition(actor), lines);
  for (const ePathLine& line : lines) (void)mesh.AddLine(line.from, line.to, line.argb);
}

// --- The legs --------------------------------------------------------------------------------

void eAirAttack::SetTargetAltitude(eActor& actor, float metres) {
  // An actor that is not airborne has no such property, so it is passed over without a warning.
  if (!Actor::ChassisCalls().isAirborne(&actor)) return;
  std::vector<DDA::eArgument> arguments(1);
  arguments[0].value.Set<float>(metres);
  arguments[0].type = &typeid(float);
  // The altitude is set through the property path by name, so the argument has to carry its type
  // along with the value.
  if (DDA::Call(actor, DDA::ePath("chassis/airborne/TargetAltitude"), nullptr, &arguments, nullptr)) return;
  // An aircraft's description must not stop the mission: the leg flies at
  // the altitude the aircraft has.
  if (!warnedAltitude_) {
    warnedAltitude_ = true;
    Error::WarningFmt("eOrderAttackAir", __LINE__,
                      eFormat("Unit %1% has no target altitude") << actor.GetOwnerDebugName());
  }
}

// Acts only on a change. The route check may call it each second with the same value without
// raising the event again.
void eAirAttack::SetAttackRun(bool on) {
  if (attackRun_ == on) return;
  attackRun_ = on;
  OnAttackRun();
}

// Manual fire follows the flag both ways, but the event is raised only when a run begins.
void eAirAttack::OnAttackRun() {
  eActor* actor = GetActor();
  if (!actor) return;
  if (Actor::eWeaponry* weaponry = actor->GetWeaponry()) weaponry->SetManualFire(attackRun_);
  if (attackRun_) {
    Interaction::eInfo info(actor);
    info.Raise(kAirAttackEvent);
  }
}

// Sets up everything a leg needs and replaces the child. Where a leg calls them, LocateTarget
// comes first, then ChooseDistances, because the turn and approach points are computed from the
// results of both.
void eAirAttack::EnterState(eActor& actor, int32_t state) {
  state_ = state;
  const Vec3 aircraft = AirPosition(actor);
  switch (state) {
    case StateApproach:
      (void)LocateTarget(actor);
      ChooseDistances(actor);
      SetChild(eMoveSmooth::Create(AirPlane(GetTurnPoint(aircraft)), AirPlane(GetApproachPoint()), AirPlane(target_)));
      break;
    case StateDive:
      (void)LocateTarget(actor);
      // The height is counted from the target's own: a target at z 100 is 5 m up, which with 12 m
      // gives 17 m.
      SetTargetAltitude(actor, target_.z / kAirUnitsPerMetre + attackAltitude_);
      SetChild(eMoveSmooth::Create(AirPlane(GetApproachPoint()), AirPlane(target_), AirPlane(target_)));
      break;
    case StateAttackRun:
      SetAttackRun(true);
      SetChild(eMoveSmooth::Create(AirPlane(target_), AirPlane(exit_), AirPlane(exit_)));
      break;
    case StatePullOut: {
      // The run ends before the aircraft turns away, so the weapons are not fired by hand on the
      // way out.
      SetAttackRun(false);
      SetTargetAltitude(actor, cruise_);
      const Vec2 k = AirPlane(GetTurnPoint(aircraft));
      SetChild(eMoveSmooth::Create(AirPlane(GetFarPoint()), k, k));
      Actor::eWeaponry* weaponry = actor.GetWeaponry();
      // The pointer is taken before a possible change of weapon, so the reload goes to the weapon
      // used in this pass, not to the newly selected one.
      if (Actor::eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr) {
        // The random number is drawn only when weapon changes are allowed; otherwise the game's
        // sequence is left untouched.
        if (randomWeapon_ && Core::RandomUnit() < kAirWeaponChange) Actor::SelectNextWeapon(actor);
        (void)weapon->GetAmmo().Reload();
      }
      break;
    }
    case StateLeave:
      SetTargetAltitude(actor, cruise_);
      SetChild(eMoveTask::CreateToPoint(AirPlane(exit_)));
      // After the last pass there is no pull-out, so the attack run is switched off here.
      SetAttackRun(false);
      break;
    case StatePause:
      // Waits between 3 and 5 seconds; the random part keeps several aircraft from trying again in
      // the same moment.
      SetChild(eWait::Create(kAirPauseSeconds + kAirPauseSpread * Core::RandomUnit()));
      SetAttackRun(false);
      break;
    // The geometry is refreshed with each route order because the distance check in Step relies on
    // it.
    case StateWaypoint: {
      (void)LocateTarget(actor);
      ChooseDistances(actor);
      tRef<eOrder> next = follower_.NextOrder(actor);
      // Without a next order the wait acts as the child, so the route is asked again after 2 s
      // rather than on each step.
      SetChild(next ? std::move(next) : tRef<eOrder>(eWait::Create(kAirRouteWaitSeconds)));
      break;
    }
    default:
      break;
  }
}

// Changes only x and y, so the aircraft keeps its height. The change is announced after the matrix
// has been written.
void eAirAttack::PlaceAtStart(eActor& actor) const {
  Vec3 at = AirPosition(actor);
  at.x = start_.x;
  at.y = start_.y;
  actor.WorldMatrix().T = at;
  actor.OnTransformChanged(eEntity::ChangedPosition, 0);
}

// Turns the aircraft from start to exit and levels it, as R2 becomes straight up. With the exit
// due +y of the start, the yaw is 90 degrees, R0 is (0, 1, 0) and R1 is (-1, 0, 0).
void eAirAttack::FaceExit(eActor& actor) const {
  const float yaw = std::atan2(exit_.y - start_.y, exit_.x - start_.x);
  const float c = std::cos(yaw);
  const float s = std::sin(yaw);
  Mat34& world = actor.WorldMatrix();
  world.R0 = Vec3(c, s, 0.0f);
  world.R1 = Vec3(-s, c, 0.0f);
  world.R2 = Vec3(0.0f, 0.0f, 1.0f);
  actor.OnTransformChanged(eEntity::ChangedRotation, 0);
}

// Called on each running step, so the aim point sweeps along the ground with the aircraft.
void eAirAttack::AimWeapon(const eActor& actor) const {
  const Actor::eWeaponry* weaponry = actor.GetWeaponry();
  Actor::eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  if (!weapon) return;
  // The player's aim takes the target; the burst the weapon fires stays.
  const bool firing = weapon->Has(Actor::eWeapon::Firing);
  eTarget target;
  target.SetPoint(GetAimPoint(actor));
  weapon->SetTarget(target);
  weapon->SetFlag(Actor::eWeapon::Firing, firing);
}

// --- The step --------------------------------------------------------------------------------

int32_t eAirAttack::Step(int32_t phase) {
  if (phase == 2) {
    follower_.Clear();
    // A dropped attack must not leave the weapons firing by hand.
    SetAttackRun(false);
    return Failed;
  }
  if (phase != 0 && phase != 1) return Running;
  eActor* actor = GetActor();
  if (!actor) return Failed;

  if (phase == 0) {
    SetFlag(FlagActive, true);
    // An order saved before it ever started has no state to resume.
    if (loaded_ && state_ == StateNone) loaded_ = false;
    if (loaded_) {
      // The follower has to be started before the state is entered, because the waypoint state
      // asks it for an order at once.
      if (!waypoint_.IsEmpty()) follower_.Start(waypoint_, actor, false);
      // Save writes no child, so entering the saved state again builds the move or wait it needs.
      EnterState(*actor, state_);
      // Only this entry resumes the saved geometry: the next pass chooses
      // its targets again.
      loaded_ = false;
    } else {
      // Set to the present, so the first route check is due in this same step.
      nextCheck_ = Core::GetQuantControl().GetTime();
      // The starting height, in metres, is the one the aircraft returns to when it pulls out or
      // leaves.
      cruise_ = AirPosition(*actor).z / kAirUnitsPerMetre;
      if (!LocateTarget(*actor)) {
        Error::WarningFmt("eOrderAttackAir", 172, eFormat("Can't locate target for air_attack"));
        // With nothing to attack at the start, the aircraft is removed together with the failed
        // order.
        actor->Remove(0);
        return Failed;
      }
      // Placement comes after LocateTarget, which supplies start_, and before EnterState, which
      // measures the turn point from the aircraft's position. The direction already chosen from
      // the old position is kept.
      if (forcePlacement_) PlaceAtStart(*actor);
      FaceExit(*actor);
      if (!waypoint_.IsEmpty()) {
        follower_.Start(waypoint_, actor, false);
        EnterState(*actor, StateWaypoint);
      } else {
        EnterState(*actor, StateApproach);
      }
    }
  }

  AimWeapon(*actor);
  if (state_ == StateWaypoint && nextCheck_ != 0) {
    const int32_t now = Core::GetQuantControl().GetTime();
    if (now - nextCheck_ >= 0) {
      nextCheck_ = Core::DeadlineAfter(kAirCheckMs);
      const Vec3 b = GetApproachPoint();
      // Halfway between the approach point and the target. The attack is on within half the
      // approach distance of it: with 50 m that is 500 units, a sphere that just touches both
      // points.
      const Vec3 middle((b.x + target_.x) * 0.5f, (b.y + target_.y) * 0.5f, (b.z + target_.z) * 0.5f);
      const float distance = std::sqrt(AirDiff(AirPosition(*actor), middle).LengthSquared());
      SetAttackRun(distance < approach_ * kAirUnitsPerMetre * 0.5f);
    }
  }

  // Without a child the leg counts as finished, so the state machine moves on.
  int32_t result = Done;
  if (eOrder* child = GetChild()) {
    result = child->Update();
    if (result == Running) return Running;
    // The finished child is released before EnterState gives the order a new one.
    SetChild({});
  }
  if (result == Failed && state_ >= StateApproach && state_ <= StateWaypoint) {
    // Stored before the pause overwrites state_, so that the failed leg can be entered again.
    resume_ = state_;
    EnterState(*actor, StatePause);
    return Running;
  }
  if (result == Done) {
    switch (state_) {
      case StateApproach:
        EnterState(*actor, StateDive);
        return Running;
      case StateDive:
        EnterState(*actor, StateAttackRun);
        return Running;
      case StateAttackRun:
        --passes_;
        // The count is tested after the run, so at least one run is flown whatever number was
        // given. With 2 passes, the first run leaves 1 and leads to a pull-out; the second leaves
        // 0 and leads to the exit.
        EnterState(*actor, passes_ > 0 ? StatePullOut : StateLeave);
        return Running;
      case StatePullOut:
        // Clearing the direction makes the next LocateTarget choose a new one, taken from where
        // the aircraft and targets are then.
        direction_ = Vec3();
        EnterState(*actor, StateApproach);
        return Running;
      case StateLeave:
        // Having reached the exit, the actor itself is removed, not just its order.
        actor->Remove(0);
        return Done;
      case StatePause: {
        // Copied and cleared first, because entering the state may start a leg that fails and sets
        // resume_ anew.
        const int32_t resume = resume_;
        resume_ = StateNone;
        EnterState(*actor, resume);
        return Running;
      }
      case StateWaypoint:
        // The route goes on without end: it counts no passes and does not lead to the leaving
        // state.
        EnterState(*actor, StateWaypoint);
        return Running;
      default:
        break;
    }
  }
  follower_.Clear();
  return Failed;
}

bool eAirAttack::Query(eOrderQuery& query) {
  if (query.kind == kQueryDrawPath && HasFlag(FlagStarted)) {
    if (const eActor* actor = GetActor()) {
      if (eLineMesh* mesh = Scene::GetDebugLineMesh(0)) DrawPath(*actor, *mesh);
    }
    // The query counts as answered even when there is no actor or mesh to draw with; an order not
    // yet started leaves it to the base class.
    return true;
  }
  return eSingleOrder::Query(query);
}

// --- Saving ------------------------------------------------------------------------------------

void eAirAttack::Load(eSDLReader& reader) {
  // The values carry no names, so the reads have to match the writes in Save one for one, in order
  // and type.
  selector_ = LoadSelector(reader);
  moveFromBack_ = reader.GetInt() != 0;
  forcePlacement_ = reader.GetInt() != 0;
  randomWeapon_ = reader.GetInt() != 0;
  state_ = reader.GetInt();
  resume_ = reader.GetInt();
  for (Vec3* point : {&target_, &direction_, &start_, &exit_}) {
    point->x = reader.GetFloat();
    point->y = reader.GetFloat();
    point->z = reader.GetFloat();
  }
  cruise_ = reader.GetFloat();
  passes_ = reader.GetInt();
  seed_ = reader.GetInt();
  attackRun_ = reader.GetInt() != 0;
  Core::LoadDeadline(&nextCheck_, reader);
  approach_ = reader.GetFloat();
  pullOut_ = reader.GetFloat();
  attackAltitude_ = reader.GetFloat();
  aim_ = reader.GetFloat();
  Helper::ReadName(reader, waypoint_);
  // Tells Step to resume the saved state and LocateTarget to keep the saved geometry once.
  loaded_ = true;
}

void eAirAttack::Save(eSDLWriter& writer) const {
  if (selector_) {
    SaveSelector(*selector_, writer);
  } else {
    // An order made by the registry and never loaded: an empty selector.
    Helper::eSelector empty;
    // Load reads a selector unconditionally, so one has to be written here to keep the following
    // values in place.
    SaveSelector(empty, writer);
  }
  eSDLWriter::eWriteStream& out = writer.Stream();
  out.WriteInt(moveFromBack_ ? 1 : 0);
  out.WriteInt(forcePlacement_ ? 1 : 0);
  out.WriteInt(randomWeapon_ ? 1 : 0);
  out.WriteInt(state_);
  out.WriteInt(resume_);
  // The same four points in the same order as in Load; swapping two would exchange them without
  // any error.
  for (const Vec3* point : {&target_, &direction_, &start_, &exit_}) {
    out.WriteFloat(point->x);
    out.WriteFloat(point->y);
    out.WriteFloat(point->z);
  }
  out.WriteFloat(cruise_);
  out.WriteInt(passes_);
  out.WriteInt(seed_);
  out.WriteInt(attackRun_ ? 1 : 0);
  Core::SaveDeadline(&nextCheck_, writer);
  out.WriteFloat(approach_);
  out.WriteFloat(pullOut_);
  out.WriteFloat(attackAltitude_);
  out.WriteFloat(aim_);
  Helper::WriteName(waypoint_, writer);
}

namespace {

const eRegistration g_airAttackOrder("eAirAttack", &Create<eAirAttack>);

}  // namespace

}  // namespace Order
