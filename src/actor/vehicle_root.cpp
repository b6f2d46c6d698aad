/*
 * Runs a vehicle's root behaviour: bailing out, fighting, moving, following a commander, sending
 * out a repairer and idling. Tick walks a fixed ladder of checks, each opened by Want, while Think
 * picks longer work such as approaches, detours and waypoints. Both put their work into an order
 * from NewStateOrder, and orders that end in eNotifyState come back through HandleEvent. The flags
 * moveIssued_, followIssued_ and findingEnemy_, with lastPosition_ and commanderPoint_, carry what
 * was started over to later calls.
 */
#include "actor/vehicle_root.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "actor/actor.h"
#include "actor/board_order.h"
#include "actor/brain.h"
#include "actor/crew_emission.h"
#include "actor/danger_scanners.h"
#include "actor/emit_order.h"
#include "actor/kit_exchange_order.h"
#include "actor/move_order.h"
#include "actor/move_task.h"
#include "actor/movement_change.h"
#include "actor/notify_state_order.h"
#include "actor/rotate_order.h"
#include "actor/route.h"
#include "actor/services.h"
#include "actor/smart_repair_order.h"
#include "actor/talk.h"
#include "actor/target_aim.h"
#include "actor/vehicle_brain.h"
#include "actor/vehicle_flags.h"
#include "actor/vitality_extender.h"
#include "actor/wait_order.h"
#include "bone/bone.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "geometry/bounding_area.h"
#include "geometry/interaction_info.h"
#include "items/targets/target.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "math/mat34.h"
#include "order/complex_order.h"
#include "order/order_flags.h"
#include "scene/play_flag.h"

namespace Actor {

namespace {

const eBrainStateRegistration g_vehicleRoot("vehicle", &CreateState<eVS_Root>, eBrainStateRegistration::KindRoot);

// The steps' order keys.
constexpr char kStepEmitOnEnemy[] = "emit_on_enemy";
constexpr char kStepEmitOnBurn[] = "emit_on_burn";
constexpr char kStepEmitOnSink[] = "emit_on_sink";
constexpr char kStepEmitOnUpsideDown[] = "emit_on_upside_down";
constexpr char kStepEmitWrongCrew[] = "emit_wrong_crew";
constexpr char kStepInterface[] = "interface";
constexpr char kStepEmitOnAttack[] = "emit_on_attack";
constexpr char kStepEmitCrewOnInjure[] = "emit_crew_on_injure";
constexpr char kStepEmitOnManDie[] = "emit_on_mandie";
constexpr char kStepFindingEnemy[] = "finding_enemy";
constexpr char kStepMoving[] = "moving";
constexpr char kStepFollowing[] = "following";
constexpr char kStepRepairer[] = "repairer";
constexpr char kStepCrush[] = "crush";
constexpr char kStepCheckLastEnemy[] = "check_last_enemy";
constexpr char kStepApproach[] = "approach";
constexpr char kStepDetour[] = "detour";
constexpr char kStepReturnToZone[] = "return_to_zone";
constexpr char kStepFindEnemy[] = "find_enemy";
// The work Think hands over outside the named steps.
constexpr char kStepMoveToPosition[] = "move_to_position";
constexpr char kStepFollowCommander[] = "follow_commander";
constexpr char kStepTraverse[] = "traverse";
constexpr char kStepWaypoint[] = "waypoint";

// Hold bars a chase unless the sensor has an external target; zone makes InZone test points
// against the circle round the zone centre.
constexpr int32_t kMoveHold = 1;
constexpr int32_t kMoveZone = 2;
constexpr float kVehicleDegree = 0.017453292519943295f;
constexpr float kVehicleTwoPi = 6.28318530717958647692f;
// Coordinates that differ by less than this count as the same place when the vehicle is tested for
// standing still.
constexpr float kVehicleEpsilon = 0.00001f;
// World units in a metre.
constexpr float kUnitsPerMetre = 20.0f;
// A crew threat nearer than 3 m makes the crew bail out.
constexpr float kInjureDistance = 60.0f;
// The commander's circle: 15 m away sends the vehicle into 13.5 m of him.
constexpr float kFollowDistance = 300.0f;
// Smaller than the trigger distance, so a vehicle that stops on this rim has 30 units of slack
// before it counts as too far again.
constexpr float kFollowRadius = 270.0f;
// The look-around aim: 20 m out.
constexpr float kLookDistance = 400.0f;
// The hull turn's tolerance, 3 degrees.
constexpr float kTraverseTolerance = 3.0f * kVehicleDegree;
// The weapon's aim state that asks the hull to turn.
constexpr int32_t kAimNeedsTraverse = 7;
// The vehicle brain's fire source and the hostile relation bit.
constexpr int32_t kVehicleFireSource = 2;
constexpr uint32_t kRootHostile = 0x2;
// A board order queued with a reset (flags 5).
constexpr uint32_t kBoardFlags = 5;

const eTag kVehicleUpsideDown("upside_down");
const eTag kVehicleTank("tank");
const eTag kVehicleAirborne("airborne");
const eTag kVehicleRepairing("repairing");
const eTag kCrushTime("crush/min_danger_zone_time");
const eTag kCrushLength("crush/min_danger_zone_length");

// The key is the address of the name, not its text. A call must pass the constant itself: an equal
// string written in place could sit at another address and count as a different step.
uintptr_t VehicleKey(const char* name) { return reinterpret_cast<uintptr_t>(name); }

// Turns seconds into an absolute deadline in game ms, the form RootIsDue tests; a stored 0 means
// that no deadline is set.
int32_t RootSecondsAhead(float seconds) { return Core::DeadlineAfter(Core::SecondsToMs(seconds)); }

// Game ms since the time, on the 32-bit circle.
int32_t RootSince(int32_t time) {
  // Subtracting as unsigned lets the clock wrap without signed overflow: a time 10 ms before the
  // wrap, read 20 ms after it, gives 30. The signed result is negative for a time still ahead, and
  // holds for spans under about 24 days.
  return static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(time));
}

// Whether a set deadline has been reached (left as it is).
bool RootIsDue(int32_t deadline) { return deadline != 0 && RootSince(deadline) >= 0; }

Vec2 RootPlane(const eActor& actor) {
  Vec3 at;
  actor.GetPosition(at);
  return Vec2(at.x, at.y);
}

float RootDistanceSquared(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y).LengthSquared(); }

float RootSign(float value) {
  if (std::fabs(value) < kVehicleEpsilon) return 0.0f;
  return value < 0.0f ? -1.0f : 1.0f;
}

eActor* AsVehicleActor(eEntity* entity) {
  // The kind bit is tested before the downcast, since static_cast checks nothing at run time. Null
  // and entities of other kinds both give null, so callers can pass the result of a Get() straight
  // in.
  return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(static_cast<eGameEntity*>(entity))
                                                            : nullptr;
}

tRef<Order::eOrder> RootEmitTo(int32_t mode, std::shared_ptr<Helper::eEmitPolicy> policy) {
  return Order::eEmit::Create(-1, mode, Order::eEmitTo::Create(std::move(policy)));
}

}  // namespace

// --- Events ------------------------------------------------------------------------------------------

void eVS_Root::HandleEvent(const eBrainEvent& event) {
  eBrain* brain = GetBrain();
  switch (event.kind) {
    // Kind 1 sets the state up. The crush constants are read with fallbacks of 10 and 3,
    // kNoPosition marks that no order has been issued from anywhere yet, and the repairer
    // deadlines start a second ahead instead of at zero, because RootIsDue treats zero as never
    // due.
    case 1:
      SetName("vehicle");
      if (brain) {
        crushTime_ = static_cast<float>(brain->GetConstTime(kCrushTime, 10.0f));
        crushLength_ = brain->GetConstDistance(kCrushLength, 3.0f);
      }
      moveIssued_ = false;
      followIssued_ = false;
      findingEnemy_ = false;
      lastPosition_ = Vec2(kNoPosition, kNoPosition);
      repairCheckTime_ = RootSecondsAhead(1.0f);
      repairCallTime_ = repairCheckTime_;
      break;
    // An explicit request goes straight to CallRepairer, past the deadline, enemy, resting and
    // damage tests that Tick makes first.
    case kRepairRequest:
      CallRepairer();
      break;
    case kWaypointDone:
      if (!brain) break;
      brain->SetZoneCentreHere();
      if (event.a == 1) brain->SetStatus(eBrain::StatusUpdateRequested, true);
      break;
    // Sent by the last entry of the orders that MoveToPosition and FollowCommander build. Dropping
    // the flags keeps Tick from reacting to danger or to a moving commander on behalf of a journey
    // that is over.
    case kMoveDone:
      if (brain) brain->SetStatus(eBrain::StatusUpdateRequested, true);
      moveIssued_ = false;
      followIssued_ = false;
      findingEnemy_ = false;
      break;
    // Closes the hull turn that Think began: the driver places reserved there are released and the
    // aiming weapon is cleared, so the two sides must stay paired.
    case kTraverseDone:
      if (eActor* actor = Actor()) {
        if (eResource* chassis = actor->GetChassis()) {
          ChassisCalls().releaseDriverPlaces(chassis);
          ChassisCalls().setAimingWeapon(chassis, nullptr);
        }
      }
      break;
    default:
      break;
  }
}

// --- Shared terms ------------------------------------------------------------------------------------

eActor* eVS_Root::Actor() const {
  const eBrain* brain = GetBrain();
  return brain ? brain->GetActor() : nullptr;
}

eVehicleBrain* eVS_Root::VehicleBrain() const {
  const eActor* actor = Actor();
  return actor ? GetVehicleBrain(*actor) : nullptr;
}

eActor* eVS_Root::GetRepairer() const { return AsVehicleActor(repairer_.Get()); }

// Borrows the first entry of the vehicle brain's target list. While move control is not enabled
// the result is null even if targets exist, so IsEngaged fails and the approach and detour steps
// stay out of reach.
const Sensor::eEntry* eVS_Root::Primary() const {
  const eBrain* brain = GetBrain();
  const eVehicleBrain* vehicle = VehicleBrain();
  if (!brain || !vehicle || brain->GetMoveControl().mode != MoveControlEnable) return nullptr;
  const std::vector<Sensor::eEntry*>& targets = vehicle->GetTargets();
  return targets.empty() ? nullptr : targets.front();
}

bool eVS_Root::CanChase() const {
  const eActor* actor = Actor();
  eResource* chassis = actor ? actor->GetChassis() : nullptr;
  // A chassis that cannot drive rules out a chase before anything else. After that, an external
  // target overrides the hold mode. GetBrain() is used unchecked below because a non-null actor
  // already proves that there is a brain.
  if (!chassis || !ChassisCalls().canDrive(chassis)) return false;
  const eResource* sensor = actor->GetSensor();
  return (sensor && SensorCalls().hasExternalTarget(sensor)) || GetBrain()->GetMoveMode() != kMoveHold;
}

bool eVS_Root::IsEngaged(const Sensor::eEntry* primary) const {
  const eActor* actor = Actor();
  // A repairer outside, a scene that is not running or a missing target each rules out a fight. A
  // vehicle that is not under AI control can still pass below if its sensor has an external
  // target.
  if (!actor || GetRepairer() || !Scene::IsPlayRunning() || !primary) return false;
  const eResource* sensor = actor->GetSensor();
  const bool external = sensor && SensorCalls().hasExternalTarget(sensor);
  return (actor->IsAIControlled() || external) && GetBrain()->MayFire() && CanChase();
}

// Outside zone mode there are no bounds, so every point passes. The rim counts as inside: with a
// radius of 100, a point exactly 100 away passes as 10000 <= 10000. The brain is used unchecked,
// so callers need one.
bool eVS_Root::InZone(const Vec2& point) const {
  const eBrain* brain = GetBrain();
  if (brain->GetMoveMode() != kMoveZone) return true;
  const float radius = brain->GetZoneRadius();
  return RootDistanceSquared(point, brain->GetZoneCentre()) <= radius * radius;
}

bool eVS_Root::Want(const char* step) { return WantOrder(VehicleKey(step)); }

// Builds a bail-out as one state order with the wait, if any, ahead of the emit. When
// NewStateOrder gives nothing, the emit is dropped.
void eVS_Root::Emit(float waitSeconds, tRef<Order::eOrder> emit) {
  Order::eComplexOrder* order = NewStateOrder();
  if (!order) return;
  if (waitSeconds > 0.0f) order->Push(Order::eWait::Create(waitSeconds), 0);
  order->Push(std::move(emit), 0);
}

// --- The checks --------------------------------------------------------------------------------------

bool eVS_Root::IsUpsideDown(const eEntity& entity) {
  const Vec3& up = entity.GetWorldMatrix().R2;
  const float length = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
  // The vertical share of the up axis is the cosine of the tilt: upright gives 1 and an angle of
  // 0, lying on a side gives 0 and about 1.57 radians. The clamp keeps a rounding error past 1
  // from turning acos into NaN, and a zero-length axis counts as upright.
  const float cosine = length > 0.0f ? std::clamp(up.z / length, -1.0f, 1.0f) : 1.0f;
  return std::acos(cosine) > kUpsideDown;
}

bool eVS_Root::HasBrokenComponents(const eActor& actor) { return !Order::NothingToRepair(actor); }

bool eVS_Root::CrushDanger() const {
  eActor* actor = Actor();
  // A vehicle tagged as a tank is never in danger of being crushed, so the crush step cannot empty
  // it.
  if (!actor || actor->GetTags().Contains(kVehicleTank)) return false;
  const eResource* sensor = actor->GetSensor();
  if (!sensor) return false;
  const Vec3 here3 = actor->GetChassisPosition();
  const Vec2 here(here3.x, here3.y);
  for (const Sensor::eEntry& subject : SensorCalls().memory(sensor, 1)) {
    if (!(subject.relation & kRootHostile) || !subject.entity) continue;
    const eGameEntity& other = *subject.entity;
    // Only a hostile tank that is neither resting nor at zero velocity gets a danger zone; one
    // parked right beside the vehicle is skipped.
    if (other.HasFlag(eGameEntity::FlagResting) || !other.GetTags().Contains(kVehicleTank)) continue;
    const Vec3 velocity = other.GetVelocity();
    if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f) continue;
    eBoundingCapsule2 zone;
    (void)eCrushScanner::MakeDangerZone(zone, *actor, other, crushLength_, crushTime_, false);
    // The test is flat, using only x and y of the chassis position, and the first zone that holds
    // it settles the answer.
    if (zone.Contains2(here)) return true;
  }
  return false;
}

// --- Tick --------------------------------------------------------------------------------------------

void eVS_Root::Tick() {
  eBrain* brain = GetBrain();
  eActor* actor = Actor();
  eVehicleBrain* vehicle = VehicleBrain();
  if (!brain || !actor || !vehicle) return;
  const bool ai = actor->IsAIControlled();
  const bool moveControl = brain->GetMoveControl().mode == MoveControlEnable;
  const std::vector<Sensor::eEntry*>& targets = vehicle->GetTargets();

  // A false from Want ends the whole tick, here and at each step below, so the order of the steps
  // is also their priority.
  if (!Want(kStepEmitOnEnemy)) return;
  // CanEmit is part of the condition, so a vehicle that it turns down does not take over here and
  // goes on to the later steps.
  if (TakeOverIf(ai && !targets.empty() && actor->HasTaggedFlag(EmitPassengersOnEnemyFlag()) &&
                 Order::eEmit::CanEmit(*actor, Order::eEmit::ModeNoVisor))) {
    Text("emit_passengers");
    RaiseTalkEvent(actor, {10, 0});
    Emit(0.0f, RootEmitTo(Order::eEmit::ModeNoVisor, std::make_shared<eEmitOnAttack>(actor)));
    return;
  }

  if (!Want(kStepEmitOnBurn)) return;
  if (TakeOverIf(actor->HasTaggedFlag(BurningFlag()) && ai)) {
    Text("burning");
    RaiseTalkEvent(actor, {9, 0});
    // The crew waits 1 to 3 seconds, 2 at a random value of 0.5, so vehicles set alight together
    // need not empty at the same moment.
    Emit(1.0f + 2.0f * Core::RandomUnit(), RootEmitTo(Order::eEmit::ModeAll, std::make_shared<eEmitAndBurn>(actor)));
    return;
  }

  if (!Want(kStepEmitOnSink)) return;
  // There is no AI test here, unlike the burning step, so a sinking vehicle is emptied whoever
  // controls it, after 0.3 to 0.8 seconds.
  if (TakeOverIf(actor->HasTaggedFlag(SinkingFlag()))) {
    Text("sinking");
    Emit(0.3f + 0.5f * Core::RandomUnit(), RootEmitTo(Order::eEmit::ModeAll, std::make_shared<eEmitOnSink>(actor)));
  }

  if (!Want(kStepEmitOnUpsideDown)) return;
  if (TakeOverIf(IsUpsideDown(*actor))) {
    Interaction::eInfo info(actor);
    info.Raise(kVehicleUpsideDown);
    Text("upsidedown");
    Emit(0.3f + 0.5f * Core::RandomUnit(), RootEmitTo(Order::eEmit::ModeAll, std::make_shared<eEmitOnSink>(actor)));
  }

  if (!Want(kStepEmitWrongCrew)) return;
  // The places are looked over every 2.5 seconds, or again on the next tick after somebody was
  // found, because EmitWrongCrew deals with one occupant per call.
  if (wrongCrewPending_ || Core::CheckPeriod(&wrongCrewCheckTime_, 2500)) EmitWrongCrew();

  if (!Want(kStepInterface)) return;
  // Queued or held orders come before the state's own initiative: while there are some, the steps
  // below are skipped, but the bail-outs above have already had their turn.
  if (TakeOverIf(brain->GetQueue().Count() > 0 || !brain->GetHeldOrders().empty())) {
    Text("interface");
    return;
  }

  if (!Want(kStepEmitOnAttack)) return;
  // This step needs move control and a sensor that reports an attack, not a visible target, and it
  // is not limited to AI vehicles.
  if (TakeOverIf(moveControl && brain->HasStatus(eBrain::StatusSensorAttacking) &&
                 actor->HasTaggedFlag(EmitOnAttackFlag()))) {
    Text("emit_on_attack");
    RaiseTalkEvent(actor, {10, 0});
    Emit(0.0f, RootEmitTo(Order::eEmit::ModeAll, std::make_shared<eEmitOnAttack>(actor)));
    return;
  }

  if (!Want(kStepEmitCrewOnInjure)) return;
  bool injured = moveControl && ai && vehicle->HasCrewAlarm() && actor->HasTaggedFlag(EmitCrewOnInjureFlag());
  if (injured) {
    const eWeaponry* weaponry = actor->GetWeaponry();
    const std::vector<eVehicleBrain::eCrewThreat>& threats = vehicle->GetCrewThreats();
    // Nearest first, by the distance the vehicle brain sorts them by.
    const Vec3 here = actor->GetChassisPosition();
    // With no threats the point falls back to the vehicle's own position, which only keeps front()
    // from being called on an empty list; the empty test below still makes the result false.
    const Vec3& point = threats.empty() ? here : threats.front().point;
    const Vec3 d(point.x - here.x, point.y - here.y, point.z - here.z);
    // Squared distances are compared: a threat 40 units away passes as 1600 < 3600, one at exactly
    // 60 does not. A vehicle without a current weapon keeps its crew in.
    injured = weaponry && weaponry->GetCurrentWeapon() && !threats.empty() &&
              d.x * d.x + d.y * d.y + d.z * d.z < kInjureDistance * kInjureDistance;
  }
  if (TakeOverIf(injured)) {
    Text("emit_crew_on_injure");
    RaiseTalkEvent(actor, {10, 0});
    Emit(0.0f, RootEmitTo(Order::eEmit::ModeAll, std::make_shared<eEmitOnAttack>(actor)));
    return;
  }

  if (!Want(kStepEmitOnManDie)) return;
  bool manDie = false;
  // The death is used up here whether or not anybody can leave, so one report leads to at most one
  // bail-out. A vehicle without the flag leaves the report standing.
  if (vehicle->HasAllyDied() && actor->HasTaggedFlag(EmitOnManDieFlag())) {
    vehicle->SetAllyDied(false);
    manDie = Order::eEmit::CanEmit(*actor, Order::eEmit::ModeNoVisor);
  }
  if (TakeOverIf(manDie)) {
    Text("emit_on_mandie");
    Emit(0.0f, RootEmitTo(Order::eEmit::ModeNoVisor, std::make_shared<eEmitOnAttack>(actor)));
    return;
  }

  if (!Want(kStepFindingEnemy)) return;
  // The search that FindEnemy started has turned something up. The state takes over without
  // queueing anything and forgets the search, which leaves the next move to the fighting steps.
  if (findingEnemy_ && !targets.empty()) {
    TakeOver();
    findingEnemy_ = false;
    return;
  }

  if (!Want(kStepMoving)) return;
  if (brain->HasStatus(eBrain::StatusMoveTask)) {
    const eResource* sensor = actor->GetSensor();
    // Every half second the threat a twentieth of the way to the goal is compared with the threat
    // here: with the goal 400 units off, the probe lies 20 units ahead. The answer stays in
    // intoDanger_ between checks, and MoveToPosition reads it too.
    if (sensor && Core::CheckPeriod(&dangerCheckTime_, 500)) {
      Vec3 here;
      actor->GetPosition(here);
      const Vec2& goal = brain->GetMovePoint();
      const Vec3 ahead(here.x + (goal.x - here.x) * 0.05f, here.y + (goal.y - here.y) * 0.05f, here.z);
      intoDanger_ = SensorCalls().threatAt(sensor, ahead).y > SensorCalls().threatAt(sensor, here).y;
    }
  }
  // Breaks off only a move that this state issued, and only within a second of the last shot.
  // While intoDanger_ holds, MoveToPosition then refuses to start again until five seconds after
  // that shot.
  if (TakeOverIf(moveIssued_ && brain->HasStatus(eBrain::StatusMoveTask) && intoDanger_ &&
                 RootSince(vehicle->GetLastFireTime()) < 1000)) {
    return;
  }

  if (!Want(kStepFollowing)) return;
  if (followIssued_ && brain->HasCommander()) {
    if (const eActor* commander = brain->GetCommander()) {
      const Vec2 at = RootPlane(*commander);
      // Renews the follow order once the commander has left the point it aimed at by more than
      // about 0.71 of his distance from the vehicle. At 400 units apart, half of 160000 is 80000,
      // so he must have moved more than about 283 units; a vehicle close behind reacts to smaller
      // shifts.
      if (0.5f * RootDistanceSquared(RootPlane(*actor), at) < RootDistanceSquared(at, commanderPoint_)) {
        if (FollowCommander()) return;
        // FollowCommander declined, for example because the vehicle is close enough or has not
        // moved since the last order, so Tick stops asking.
        followIssued_ = false;
      }
    }
  }

  if (!Want(kStepRepairer)) return;
  // This deadline gates both branches: the check on a man already outside waits for it as well. A
  // new call is made only by a resting, damaged vehicle with no targets.
  if (RootIsDue(repairCallTime_) && ai && Scene::IsPlayRunning()) {
    if (GetRepairer()) {
      if (RootIsDue(repairCheckTime_)) CheckRepairer();
    } else if (targets.empty() && actor->HasFlag(eGameEntity::FlagResting) && HasBrokenComponents(*actor)) {
      CallRepairer();
    }
  }

  if (!Want(kStepCrush)) return;
  if (TakeOverIf(CrushDanger())) {
    Emit(0.0f, RootEmitTo(Order::eEmit::ModeAll, std::make_shared<eEmitOnAttack>(actor)));
    return;
  }

  if (!Want(kStepCheckLastEnemy)) return;
  const Sensor::eEntry* primary = Primary();
  if (IsEngaged(primary) && Target::IsGroundTarget(*primary)) {
    Text("fight");
    // Keeps the latest sighting while the fight lasts; FindEnemy searches around it once the
    // targets are gone.
    vehicle->SetLastEnemy(true, primary->point, primary->radius);
    if (std::fabs(primary->point.x) < kVehicleEpsilon && std::fabs(primary->point.y) < kVehicleEpsilon &&
        std::fabs(primary->point.z) < kVehicleEpsilon) {
      Error::Warning("eVehicleState", 581, "last enemy in zero bug!");
    }
  }
}

// Puts out the first occupant whose player's crew the vehicle does not accept and returns at once,
// so the place list is not walked any further after an exit that may have changed it. The pending
// mark makes the next tick look again, and it stays down once a full pass finds nobody.
void eVS_Root::EmitWrongCrew() {
  wrongCrewPending_ = false;
  eActor* actor = Actor();
  const std::vector<Entity::ePlacer::ePlace>& places = actor->GetPlacer().GetPlaces();
  for (size_t i = 0; i < places.size(); ++i) {
    const eActor* occupant = AsVehicleActor(places[i].occupant.Get());
    if (!occupant || actor->AcceptsCrewOf(occupant->GetPlayer())) continue;
    Entity::eBoarder::eExitResult result;
    (void)actor->GetBoarder().EmitActor(result, static_cast<int32_t>(i), nullptr, Vec3::Zero);
    wrongCrewPending_ = true;
    return;
  }
}

// --- The repairer ------------------------------------------------------------------------------------

void eVS_Root::CallRepairer() {
  eActor* actor = Actor();
  if (!actor) return;
  // Set before the search, so that when nobody has a kit or the exit fails, Tick tries again only
  // after 1 to 3 seconds.
  repairCallTime_ = RootSecondsAhead(1.0f + 2.0f * Core::RandomUnit());
  const std::vector<Entity::ePlacer::ePlace>& places = actor->GetPlacer().GetPlaces();
  for (size_t i = 0; i < places.size(); ++i) {
    eActor* occupant = AsVehicleActor(places[i].occupant.Get());
    if (!occupant || !Order::HasRepairKit(occupant)) continue;
    // Copied before the exit, which may change the list that the reference looks into.
    // CheckRepairer uses the name to order him back to the same place.
    const eTag place = places[i].name;
    Entity::eBoarder::eExitResult result;
    const tRef<Order::eEmitTo> to = Order::eEmitTo::Create(std::make_shared<eEmitAndRepair>(actor));
    // A failed exit ends the call; no other occupant with a kit is tried, and the repairer fields
    // keep their old values.
    if (!actor->GetBoarder().EmitActor(result, static_cast<int32_t>(i), to.Get(), Vec3::Zero)) return;
    repairer_.Set(result.entity ? result.entity : occupant);
    repairPlace_ = place;
    repairAttempts_ = 0;
    // Success replaces the short retry with 5 to 20 seconds. The check time below, 1 to 2 seconds,
    // has run out by then, so the first check follows as soon as this deadline passes.
    repairCallTime_ = RootSecondsAhead(5.0f + 15.0f * Core::RandomUnit());
    repairCheckTime_ = RootSecondsAhead(1.0f + Core::RandomUnit());
    return;
  }
}

// Follows up on the man who was sent out. He is forgotten when he is gone, dead, carried or inside
// something, as after boarding again; he is left alone while linked or repairing undisturbed;
// otherwise he is ordered back to the place he left.
void eVS_Root::CheckRepairer() {
  repairCheckTime_ = RootSecondsAhead(1.0f + Core::RandomUnit());
  eActor* repairer = GetRepairer();
  eActor* actor = Actor();
  if (!repairer || !actor) {
    repairer_.Reset();
    return;
  }
  const eVitalityExtender* vitality = eVitalityExtender::Of(repairer);
  const int32_t link = repairer->GetLinkKind();
  if ((vitality && vitality->IsDead()) || link == Entity::eLinker::LinkCarried || link == Entity::eLinker::LinkInside) {
    repairer_.Reset();
    return;
  }
  const eBrain* brain = repairer->GetBrain();
  const bool attacked = brain && brain->HasStatus(eBrain::StatusSensorAttacking);
  const bool repairing = repairer->GetTags().Contains(kVehicleRepairing);
  // Repairing is a reason to wait only while he is not under attack, so an attack brings him back
  // in the middle of the work.
  if (repairer->IsLinked() || (repairing && !attacked)) return;
  repairCheckTime_ = RootSecondsAhead(3.0f + 2.0f * Core::RandomUnit());
  ++repairAttempts_;
  // The count is 1 on the first pass, so orders go out on passes 1 to 4. The fourth also drops the
  // reference below, and with no repairer known Think no longer holds the vehicle still.
  if (repairAttempts_ <= 4) {
    // Damage that he is not working on puts the next round off by 30 to 120 seconds, an attack by
    // 20 to 40. When both apply the attack's time stands, because it is written last.
    if (!repairing && HasBrokenComponents(*actor)) repairCallTime_ = RootSecondsAhead(30.0f + 90.0f * Core::RandomUnit());
    if (attacked) repairCallTime_ = RootSecondsAhead(20.0f + 20.0f * Core::RandomUnit());
    (void)repairer->AddOrder(Order::eBoard::Create(actor, repairPlace_), Order::eOrderFlags(kBoardFlags, 0));
  }
  if (repairAttempts_ >= 4) repairer_.Reset();
}

// --- Think -------------------------------------------------------------------------------------------

void eVS_Root::Think() {
  eBrain* brain = GetBrain();
  eActor* actor = Actor();
  eVehicleBrain* vehicle = VehicleBrain();
  if (!brain || !actor || !vehicle) return;
  const bool running = Scene::IsPlayRunning();
  const Sensor::eEntry* primary = Primary();

  // Looking around builds no state order, so Think carries on afterwards and may still choose a
  // move.
  if (!GetRepairer() && running && actor->IsAIControlled() && !primary) LookAround();
  // The work below can move or turn the vehicle, so it stays put while somebody is out to repair
  // it.
  if (GetRepairer()) {
    Text("waiting_for_repair");
    return;
  }
  // Both methods return false when they decline, and Think then goes on, so a refused follow does
  // not block a pending move task.
  if (brain->HasStatus(eBrain::StatusReturnToSlot) && FollowCommander()) return;
  if (brain->HasStatus(eBrain::StatusMoveTask) && MoveToPosition()) return;

  eResource* chassis = actor->GetChassis();
  const eWeaponry* weaponry = actor->GetWeaponry();
  if (running && primary && actor->HasFlag(eGameEntity::FlagResting) && chassis && ChassisCalls().canDrive(chassis) &&
      weaponry && !weaponry->GetWeapons().empty()) {
    for (eWeapon* weapon : weaponry->GetWeapons()) {
      const Weapon::eAimer* aimer = weapon ? weapon->GetAimer() : nullptr;
      // The first weapon whose aimer asks for a hull turn wins; any others wait for a later Think.
      // Only a resting vehicle gets this far.
      if (!aimer || aimer->GetState() != kAimNeedsTraverse) continue;
      if (!Want(kStepTraverse)) return;
      TakeOver();
      // Done before the rotation is queued. The kTraverseDone notice behind the rotation brings
      // HandleEvent to release the places again.
      ChassisCalls().reserveDriverPlaces(chassis);
      ChassisCalls().setAimingWeapon(chassis, weapon);
      if (Order::eComplexOrder* order = NewStateOrder()) {
        order->Push(Order::eRotate::Create(weapon->GetTarget(), kTraverseTolerance), 0);
        order->Push(Order::eNotifyState::Create(this, kTraverseDone), 0);
      }
      return;
    }
  }

  const bool engaged = IsEngaged(primary);
  if (engaged) {
    if (!Want(kStepApproach)) return;
    // A negative engage distance skips the approach. The goal circle is cut to 95 percent so that
    // stopping on its rim is still within range: for a distance of 400 the vehicle drives to
    // within 380.
    if (vehicle->GetEngageDistance() >= 0.0f && Target::IsGroundTarget(*primary)) {
      const eBoundingCircle2 goal(Vec2(primary->point.x, primary->point.y), vehicle->GetEngageDistance() * 0.95f);
      bool reachable = true;
      if (brain->GetMoveMode() == kMoveZone) {
        // In zone mode the goal circle has to touch the zone circle. With radii of 380 and 200,
        // the enemy may stand up to 580 units from the zone centre.
        const float reach = goal.radius + brain->GetZoneRadius();
        reachable = RootDistanceSquared(goal.centre, brain->GetZoneCentre()) <= reach * reach;
      }
      if (TakeOverIf(reachable)) {
        Text("approach");
        if (Order::eComplexOrder* order = NewStateOrder()) order->Push(Order::eMoveTask::CreateToArea(goal), 0);
        return;
      }
    }
    if (!Want(kStepDetour)) return;
    if (RootIsDue(vehicle->GetDetourTime())) {
      // Cleared before the attempt, so a detour that finds no route is not tried again until a new
      // time is set.
      vehicle->SetDetourTime(0);
      if (Target::IsGroundTarget(*primary) && Detour(*primary)) return;
    }
  }

  if (!Want(kStepReturnToZone)) return;
  if (TakeOverIf(actor->IsAIControlled() && !primary && brain->IsOutsideZone())) {
    Text("return_to_zone");
    if (Order::eComplexOrder* order = NewStateOrder()) {
      order->Push(Order::eMoveTask::CreateToPoint(brain->GetZoneCentre()), 0);
    }
    return;
  }

  if (!Want(kStepFindEnemy)) return;
  // A lost enemy is looked for only without current targets and without a move task, so the search
  // never competes with an ordered move. Think ends here even if FindEnemy rejects its point.
  if (vehicle->IsLastEnemyKnown() && actor->IsAIControlled() && CanChase() && actor->HasWeaponPlaces() &&
      !actor->GetTags().Contains(kVehicleAirborne) && vehicle->GetTargets().empty() &&
      !brain->HasStatus(eBrain::StatusMoveTask)) {
    FindEnemy();
    return;
  }

  // A fight leaves the waypoint route untouched; it is asked for its next order only when the
  // vehicle is not engaged.
  if (!engaged && chassis && ChassisCalls().canDrive(chassis) && FollowWaypoint()) return;
  SetText("", true);
}

bool eVS_Root::MoveToPosition() {
  eBrain* brain = GetBrain();
  eActor* actor = Actor();
  const eVehicleBrain* vehicle = VehicleBrain();
  const Vec2 here = RootPlane(*actor);
  // A fresh request is used up here and skips the standstill test. Without one, a vehicle still at
  // the spot where the last order was issued has made no headway, so the squad movement is cleared
  // instead of repeating the order.
  if (brain->HasStatus(eBrain::StatusMoveTaskRequest)) {
    brain->SetStatus(eBrain::StatusMoveTaskRequest, false);
  } else if (std::fabs(here.x - lastPosition_.x) < kVehicleEpsilon &&
             std::fabs(here.y - lastPosition_.y) < kVehicleEpsilon) {
    brain->ClearSquadMovement();
    return false;
  }
  if (intoDanger_ && RootSince(vehicle->GetLastFireTime()) < 5000) return false;
  if (!Want(kStepMoveToPosition)) return false;
  moveIssued_ = true;
  lastPosition_ = here;
  Order::eComplexOrder* order = NewStateOrder();
  // True tells Think that the step is taken, even though there is no order to fill.
  if (!order) return true;
  if (brain->HasStatus(eBrain::StatusSquadMovement)) {
    // Pushed ahead of the move so that the squad's movement type and mode come before the drive.
    // Each is a bit field, cut out of the mode word by its mask and shifted down.
    const uint32_t modes = brain->GetModes();
    order->Push(Order::eMovementChange::Create(
                    static_cast<int32_t>((modes & eBrain::ModeMovementTypeMask) >> eBrain::ModeMovementTypeShift),
                    static_cast<int32_t>((modes & eBrain::ModeMovementModeMask) >> eBrain::ModeMovementModeShift),
                    true),
                0);
  }
  order->Push(Order::eMoveTask::CreateToPoint(brain->GetMovePoint()), 0);
  order->Push(Order::eNotifyState::Create(this, kMoveDone), 0);
  return true;
}

bool eVS_Root::FollowCommander() {
  eBrain* brain = GetBrain();
  eActor* actor = Actor();
  if (!brain->HasCommander()) {
    brain->ReturnToSlot(false);
    return false;
  }
  const Vec2 here = RootPlane(*actor);
  // The same standstill rule as in MoveToPosition, on the same lastPosition_. Each way out of this
  // method with false first calls ReturnToSlot(false).
  if (brain->HasStatus(eBrain::StatusReturnRequest)) {
    brain->SetStatus(eBrain::StatusReturnRequest, false);
  } else if (std::fabs(here.x - lastPosition_.x) < kVehicleEpsilon &&
             std::fabs(here.y - lastPosition_.y) < kVehicleEpsilon) {
    brain->ReturnToSlot(false);
    return false;
  }
  const eActor* commander = brain->GetCommander();
  const Vec2 at = commander ? RootPlane(*commander) : here;
  // Within 300 units there is nothing to do: at 250 units, 62500 < 90000 ends the return. Want
  // comes last, so it is asked only when a drive is really needed.
  if (!commander || RootDistanceSquared(here, at) < kFollowDistance * kFollowDistance || !Want(kStepFollowCommander)) {
    brain->ReturnToSlot(false);
    return false;
  }
  followIssued_ = true;
  // Tick measures from this point how far the commander has moved on since the order.
  commanderPoint_ = at;
  lastPosition_ = here;
  if (Order::eComplexOrder* order = NewStateOrder()) {
    order->Push(Order::eMoveTask::CreateToArea(eBoundingCircle2(at, kFollowRadius)), 0);
    order->Push(Order::eNotifyState::Create(this, kMoveDone), 0);
  }
  return true;
}

bool eVS_Root::Detour(const Sensor::eEntry& primary) {
  eActor* actor = Actor();
  Text("detour");
  const Vec2 target(primary.point.x, primary.point.y);
  const Vec2 here = RootPlane(*actor);
  const Vec2 d(here.x - target.x, here.y - target.y);
  // Distances are in metres from here on, and the direction runs from the enemy to the vehicle;
  // candidates are turned back into world units below.
  const float dist = std::sqrt(d.LengthSquared()) * (1.0f / kUnitsPerMetre);
  const float direction = std::atan2(d.y, d.x);
  float factor = 0.7f;
  ePathfindingCalls& pather = PathfindingCalls();
  const ePatherUnit unit = pather.makeUnit(*actor, 0);
  Vec3 start;
  actor->GetPosition(start);
  for (int i = 0; i < 4; ++i) {
    float angle = 0.0f;
    float radius = 0.0f;
    if (dist > 10.0f) {
      // Far away, the four tries share one bearing, 20 degrees round the enemy, and move outwards:
      // from 20 m the radii are 14, 16.8, 20.16 and about 24.2 m.
      angle = direction + 20.0f * kVehicleDegree;
      radius = dist * factor;
      factor *= 1.2f;
    } else {
      // Within 10 m each try is random: up to 90 degrees to either side of the present bearing and
      // 3 to 12 m farther out, so from 5 m the vehicle goes to between 8 and 17 m.
      angle = direction + (180.0f * Core::RandomUnit() - 90.0f) * kVehicleDegree;
      radius = dist + 3.0f + 9.0f * Core::RandomUnit();
    }
    const Vec2 candidate(target.x + std::cos(angle) * radius * kUnitsPerMetre,
                         target.y + std::sin(angle) * radius * kUnitsPerMetre);
    if (pather.isBlocked(unit, candidate) || !InZone(candidate)) continue;
    eRoute route;
    if (!pather.findPath(unit, ePathTask::ToPoint(candidate), start, route) || !route.found ||
        !(route.Length() > 0.0f)) {
      continue;
    }
    // Called only with a usable route in hand, so four failed tries leave whatever the vehicle was
    // doing in place.
    TakeOver();
    if (Order::eComplexOrder* order = NewStateOrder()) order->Push(Order::eMove::Create(route, 0), 0);
    return true;
  }
  return false;
}

void eVS_Root::FindEnemy() {
  eVehicleBrain* vehicle = VehicleBrain();
  Text("find_enemy");
  const Vec3& last = vehicle->GetLastEnemyPosition();
  const float radius = vehicle->GetSearchRadius();
  // The enemy stops being known before the point is even chosen, so each recorded sighting is
  // searched at most once.
  vehicle->SetLastEnemy(false, last, radius);
  const float angle = kVehicleTwoPi * Core::RandomUnit();
  // The goal lies on the rim of the search circle in a random direction: radius 100 at angle 0
  // gives a point 100 units along x from the last sighting.
  const Vec2 point(last.x + std::cos(angle) * radius, last.y + std::sin(angle) * radius);
  // A point outside the zone is not searched.
  if (!InZone(point)) return;
  findingEnemy_ = true;
  if (Order::eComplexOrder* order = NewStateOrder()) {
    order->Push(Order::eWait::Create(0.5f + Core::RandomUnit()), 0);
    order->Push(Order::eMoveTask::CreateToPoint(point), 0);
  }
}

bool eVS_Root::FollowWaypoint() {
  eBrain* brain = GetBrain();
  eActor* actor = Actor();
  if (!Want(kStepWaypoint)) return false;
  tRef<Order::eOrder> waypoint = brain->GetRoute().NextOrder(*actor);
  // Without a next order the chassis settings and the text stay untouched, and Think falls through
  // to clearing the text.
  if (!waypoint) return false;
  if (eResource* chassis = actor->GetChassis()) {
    const uint32_t modes = brain->GetModes();
    // An idle speed other than zero takes the place of the movement mode; the movement type is set
    // in either case.
    if (brain->GetIdleSpeed() != 0.0f) {
      ChassisCalls().setMovementSpeed(chassis, brain->GetIdleSpeed());
    } else {
      ChassisCalls().setMovementMode(
          chassis, static_cast<int32_t>((modes & eBrain::ModeMovementModeMask) >> eBrain::ModeMovementModeShift));
    }
    ChassisCalls().setMovementType(
        chassis, static_cast<int32_t>((modes & eBrain::ModeMovementTypeMask) >> eBrain::ModeMovementTypeShift));
  }
  SetText(brain->GetWaypointText(), true);
  if (Order::eComplexOrder* order = NewStateOrder()) {
    order->Push(std::move(waypoint), 0);
    // Runs after the waypoint's own order, and HandleEvent then resets the zone centre.
    order->Push(Order::eNotifyState::Create(this, kWaypointDone), 0);
  }
  return true;
}

// --- Looking around ----------------------------------------------------------------------------------

void eVS_Root::LookAround() {
  eActor* actor = Actor();
  const eVehicleBrain* vehicle = VehicleBrain();
  eWeaponry* weaponry = actor->GetWeaponry();
  if (!vehicle->IsLookAround() || !weaponry || weaponry->GetPlaces().empty()) return;
  eWeapon* first = weaponry->GetPlaces().front()->GetWeapon();
  if (!first || !first->IsReadyToAim()) return;
  // Zero means that no look is planned. The first pass only sets a time 5 to 10 seconds ahead, and
  // the look happens on a later call once that time is due.
  if (lookTime_ == 0) lookTime_ = RootSecondsAhead(5.0f + 5.0f * Core::RandomUnit());
  if (!RootIsDue(lookTime_)) return;
  lookTime_ = 0;
  const Weapon::eAimer* aimer = first->GetAimer();
  eBone* bone = aimer ? aimer->GetAimBone() : nullptr;
  Vec3 from;
  // Starting from the aim bone puts the target point at the bone's height; without one, the
  // actor's own position serves.
  if (bone) {
    from = bone->GetWorldMatrix().T;
  } else {
    actor->GetPosition(from);
  }
  float angle = 0.0f;
  eResource* chassis = actor->GetChassis();
  // With this bit set the look stays near the hull's heading: the remainder runs from 0 to 59, so
  // the offset is -30 to 29 degrees, and the next look comes after 1.5 to 3.5 seconds.
  if (chassis && (ChassisCalls().motionWord(chassis) & 0x10u)) {
    lookTime_ = RootSecondsAhead(1.5f + 2.0f * Core::RandomUnit());
    const Vec3& heading = actor->GetWorldMatrix().R0;
    angle = std::atan2(heading.y, heading.x) +
            static_cast<float>(-30 + static_cast<int32_t>(Core::Random() % 60u)) * kVehicleDegree;
  } else {
    // Even counts turn away from the present aim by 90 to 179 degrees to a random side; odd counts
    // take any direction. The counter belongs to the class, not to one vehicle, so a single
    // vehicle need not alternate strictly.
    if (eVehicleBrain::NextLookAroundCount() % 2u == 0u) {
      const Vec3& aim = first->GetTarget().GetPosition();
      const float side = RootSign(2.0f * Core::RandomUnit() - 1.0f);
      const float degrees = static_cast<float>(90 + static_cast<int32_t>(Core::Random() % 90u));
      angle = std::atan2(aim.y - from.y, aim.x - from.x) + side * degrees * kVehicleDegree;
    } else {
      angle = kVehicleTwoPi * Core::RandomUnit();
    }
    lookTime_ = RootSecondsAhead(2.5f + 6.0f * Core::RandomUnit());
  }
  for (eWeapon* weapon : weaponry->GetWeapons()) {
    // Only fire started under the vehicle's own source is stopped; weapons in use by another
    // source carry on.
    if (weapon && weapon->GetSource() == kVehicleFireSource) weapon->Stop(false);
  }
  // If the first weapon still has a source after the stop, the look is given up. The next look
  // time is already set, so it will be tried again.
  if (first->GetSource() != 0) return;
  eTarget target;
  target.SetPoint(Vec3(from.x + std::cos(angle) * kLookDistance, from.y + std::sin(angle) * kLookDistance, from.z));
  // The look is carried out as a Fire call under the vehicle's source, which is how the loop above
  // recognises and ends it next time.
  first->Fire(target, 0, kVehicleFireSource);
}

}  // namespace Actor
