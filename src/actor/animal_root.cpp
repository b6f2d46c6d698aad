/*
 * Decides what an animal does and plays the matching animations. On a tick the root state tries
 * obstacle, crush and panic in that order, and the first that applies takes over; Think then picks
 * the movement for a pass, with panic before waypoints and waypoints before idling or grazing. The
 * two classes never call each other: the root sets the chassis movement mode and requests "idle"
 * from the state machine, while the handler reads that mode when "walk" is entered. The handler
 * also remembers which animations it started and for which actor, so it stops only those.
 */
#include "actor/animal_root.h"

#include <cmath>
#include <utility>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/move_task.h"
#include "actor/notify_state_order.h"
#include "actor/services.h"
#include "actor/wait_order.h"
#include "bone/animation.h"
#include "bone/animation_system.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "order/complex_order.h"
#include "scene/play_flag.h"

namespace Actor {

namespace {

const eBrainStateRegistration g_animalRoot("animal", &CreateState<eAS_Root>, eBrainStateRegistration::KindRoot);
const Fsm::eHandlerRegistration g_animalHandler("animal", &Fsm::CreateHandler<eAnimalFsmHandler>);

// Interned once, at start-up.
const eTag kAnimalBig("big");
const eTag kAnimalWalk("walk");
const eTag kAnimalRun("run");
const eTag kAnimalDeath("death");
const eTag kAnimalIdle("idle");
const eTag kAnimalEnter("enter");
const eTag kAnimalExit("exit");
const eTag kAnimalAvoid("avoid");
const eTag kAnimalHuman("human");

// The handler's states, interned on first use.
const eTag& AnimalStandState() {
  static const eTag kName("stand");
  return kName;
}
const eTag& AnimalWalkState() {
  static const eTag kName("walk");
  return kName;
}
const eTag& AnimalDyingState() {
  static const eTag kName("dying");
  return kName;
}
const eTag& AnimalIdleState() {
  static const eTag kName("idle");
  return kName;
}

// The keys of the root's steps.
constexpr char kAnimalObstacleStep[] = "obstacle";
constexpr char kAnimalCrushStep[] = "crush";
constexpr char kAnimalPanicStep[] = "panic";
constexpr char kAnimalIdleStep[] = "idle";
constexpr char kAnimalThinkStep[] = "think";

// The key is the array's address, not its text, so a step must pass the same named array wherever
// it asks; the idle step does so in both Tick and Think.
uintptr_t AnimalKey(const char* name) { return reinterpret_cast<uintptr_t>(name); }

constexpr float kAnimalTwoPi = 6.28318530717958647692f;
// The panic run's radius, 250 + 50u units (10 to 15 m), and the grazing
// circle's, 15 m.
constexpr float kAnimalPanicRadius = 250.0f;
constexpr float kAnimalPanicSpread = 50.0f;
constexpr float kAnimalGrazeRadius = 300.0f;
// The idle wait, 4.5 + 1.5u s (3 to 6 s).
constexpr float kAnimalIdleSeconds = 4.5f;
constexpr float kAnimalIdleSpread = 1.5f;
// The movement modes the animal runs and walks in.
constexpr int32_t kAnimalWalkMode = 1;
constexpr int32_t kAnimalRunMode = 2;
// The context flag that marks the second key (the context's name).
constexpr uint32_t kAnimalSecondKeyFlag = 0x8000000;
static_assert(kAnimalSecondKeyFlag == Interaction::eInfo::FlagName);

constexpr int32_t kAnimalMoveFree = 0;
constexpr int32_t kAnimalMoveHold = 1;
constexpr int32_t kAnimalMoveZone = 2;

Vec2 AnimalPlane(const eActor& actor) {
  const Vec3 at = actor.GetChassisPosition();
  return Vec2(at.x, at.y);
}

}  // namespace

// --- The crush scanner that fears people -------------------------------------------------

bool eCrushScannerVehicleHuman::IsCrusher(const eGameEntity& entity) const {
  return eCrushScannerVehicle::IsCrusher(entity) || (fearHumans_ && entity.GetTags().Contains(kAnimalHuman));
}

// --- The root state --------------------------------------------------------------------------

Vec2 eAS_Root::RandomPointInCircle(const Vec2& centre, float radius) {
  // Drawn in separate statements because the order of evaluation inside one expression is not
  // fixed, and swapped draws would give another point from the same seed.
  const float r = Core::RandomUnit();
  const float r2 = Core::RandomUnit();
  const float angle = kAnimalTwoPi * r;
  // Squaring pushes points towards the rim: with radius 300 a draw of 0.5 gives 0.75 x 300 = 225
  // units, and a draw of 0 gives the full 300.
  const float distance = (1.0f - r2 * r2) * radius;
  return Vec2(centre.x + std::cos(angle) * distance, centre.y + std::sin(angle) * distance);
}

void eAS_Root::HandleEvent(const eBrainEvent& event) {
  eBrain* brain = GetBrain();
  switch (event.kind) {
    case 1: {
      SetName("animal");
      crush_.SetOwner(brain);
      obstacle_.SetOwner(brain);
      const eActor* actor = brain ? brain->GetActor() : nullptr;
      // Without an actor the tag test fails, so the animal counts as not big and fears people.
      crush_.SetFearsHumans(!(actor && actor->GetTags().Contains(kAnimalBig)));
      panic_ = 0;
      SetChassisMode(kAnimalWalkMode);
      break;
    }
    case kWaypointDone:
      if (!brain) break;
      brain->SetZoneCentreHere();
      if (event.a != 0) brain->SetStatus(eBrain::StatusUpdateRequested, true);
      break;
    default:
      break;
  }
}

void eAS_Root::Tick() {
  eBrain* brain = GetBrain();
  if (!brain) return;

  // A refusal from WantOrder ends the tick here as at the later steps, so a lower step is never
  // reached past a refused higher one.
  if (!WantOrder(AnimalKey(kAnimalObstacleStep))) return;
  obstacle_.Scan();
  if (TakeOverIf(obstacle_.IsFound())) {
    InstallOrder(obstacle_.MakeOrder());
    return;
  }

  if (!WantOrder(AnimalKey(kAnimalCrushStep))) return;
  crush_.Scan();
  if (TakeOverIf(crush_.IsFound())) {
    RaiseAvoid();
    // The mode stays at running until a later Think without panic sets walking again.
    SetChassisMode(kAnimalRunMode);
    InstallOrder(crush_.MakeOrder());
    return;
  }

  if (!WantOrder(AnimalKey(kAnimalPanicStep))) return;
  if (brain->HasStatus(eBrain::StatusSensorThreat)) {
    // Renewed on each tick that reaches this step with the threat sensed: last sensed at 12000 ms,
    // the panic may end from 17000 ms.
    panicUntil_ = Core::DeadlineAfter(kPanicMs);
    // Only the change into panic takes over; doing it on every tick would keep interrupting the
    // flight already under way.
    if (panic_ != 1) {
      TakeOver();
      panic_ = 1;
    }
    return;
  }

  if (!WantOrder(AnimalKey(kAnimalIdleStep))) return;
  // Zero means no deadline was set. The panic_ test keeps an old deadline from taking over an
  // animal that is already calm.
  if (panicUntil_ != 0 && Core::DeadlinePassed(&panicUntil_) && panic_ == 1) {
    TakeOver();
    panic_ = 0;
  }
}

void eAS_Root::Think() {
  eBrain* brain = GetBrain();
  eActor* actor = brain ? brain->GetActor() : nullptr;
  if (!actor) return;
  const Vec2 here = AnimalPlane(*actor);

  if (panic_ == 1) {
    RaiseAvoid();
    SetChassisMode(kAnimalRunMode);
    // This is the circle's radius, not the distance run: a signed draw of -0.5 gives 225 units,
    // and the point may lie anywhere inside that circle, even close by.
    const float radius = kAnimalPanicRadius + kAnimalPanicSpread * Core::RandomSigned();
    MoveTo(RandomPointInCircle(here, radius));
    return;
  }

  SetChassisMode(kAnimalWalkMode);
  if (tRef<Order::eOrder> waypoint = brain->GetRoute().NextOrder(*actor)) {
    if (eResource* chassis = actor->GetChassis()) {
      const uint32_t modes = brain->GetModes();
      // The brain's own mode bits replace the walking mode set above, so a waypoint leg can be
      // run. Each field is masked first and then shifted down to a plain number.
      ChassisCalls().setMovementMode(
          chassis, static_cast<int32_t>((modes & eBrain::ModeMovementModeMask) >> eBrain::ModeMovementModeShift));
      ChassisCalls().setMovementType(
          chassis, static_cast<int32_t>((modes & eBrain::ModeMovementTypeMask) >> eBrain::ModeMovementTypeShift));
    }
    SetText(brain->GetWaypointText(), true);
    if (Order::eComplexOrder* order = NewStateOrder()) {
      order->Push(std::move(waypoint), 0);
      order->Push(Order::eNotifyState::Create(this, kWaypointDone), 0);
    }
    return;
  }

  // Waypoints are followed even while play is not running; idling and grazing are not, and they
  // draw nothing from the generator then.
  if (!Scene::IsPlayRunning()) return;

  // One bit of the draw splits the passes between idling and grazing: 0x1A0 has it set and idles,
  // 0x2A0 has it clear and goes on to the move mode.
  if ((Core::Random() & 0x100) != 0) {
    if (eFsm* fsm = actor->GetFsm()) fsm->RequestWithEvent(kAnimalIdle, 0);
    // Drawn before WantOrder is asked, so the number of draws does not depend on its answer.
    const float seconds = kAnimalIdleSeconds + kAnimalIdleSpread * Core::RandomSigned();
    if (WantOrder(AnimalKey(kAnimalIdleStep))) {
      if (Order::eComplexOrder* order = NewStateOrder()) order->Push(Order::eWait::Create(seconds), 0);
    }
    return;
  }

  switch (brain->GetMoveMode()) {
    case kAnimalMoveFree:
      MoveTo(RandomPointInCircle(here, kAnimalGrazeRadius));
      break;
    case kAnimalMoveZone:
      MoveTo(RandomPointInCircle(brain->GetZoneCentre(), brain->GetZoneRadius()));
      break;
    case kAnimalMoveHold:
    // Holding and any unknown mode give no order, so the animal stays where it is for this pass.
    default:
      break;
  }
}

void eAS_Root::InstallOrder(tRef<Order::eOrder> order) {
  if (!order || !GetBrain()) return;
  if (auto* complex = dynamic_cast<Order::eComplexOrder*>(order.Get())) {
    // A complex order becomes the state order itself, without a wrapper. If the scanner hands back
    // the one already installed, it is left alone rather than set over itself.
    if (complex != GetBrain()->GetStateOrder()) GetBrain()->SetStateOrder(tRef<Order::eComplexOrder>(complex));
    return;
  }
  if (Order::eComplexOrder* wrapper = NewStateOrder()) wrapper->Push(std::move(order), 0);
}

void eAS_Root::MoveTo(const Vec2& point) {
  // The caller has already drawn the point, so a refusal discards it but the generator has still
  // advanced.
  if (!WantOrder(AnimalKey(kAnimalThinkStep))) return;
  if (Order::eComplexOrder* order = NewStateOrder()) order->Push(Order::eMoveTask::CreateToPoint(point), 0);
}

void eAS_Root::SetChassisMode(int32_t mode) const {
  const eBrain* brain = GetBrain();
  eActor* actor = brain ? brain->GetActor() : nullptr;
  // A missing brain, actor or chassis makes this a no-op, so callers need not check first.
  if (eResource* chassis = actor ? actor->GetChassis() : nullptr) ChassisCalls().setMovementMode(chassis, mode);
}

void eAS_Root::RaiseAvoid() const {
  const eBrain* brain = GetBrain();
  eActor* actor = brain ? brain->GetActor() : nullptr;
  if (!actor) return;
  Interaction::eInfo info(actor);
  info.Raise(kAnimalAvoid);
}

// --- The handler -----------------------------------------------------------------------------

void eAnimalFsmHandler::Attach() {
  // Only forgets the names; nothing is stopped, since they may belong to a previous owner.
  started_.clear();
  listOwner_ = GetOwner();
}

void eAnimalFsmHandler::HandleEvent(const eEntityEvent& event) {
  if (event.kind != eEntity::EventAnimation || event.first != kEndReport || event.second == 0) return;
  // The event carries the tag's address as an integer, so the kind, code and zero tests above must
  // come before this cast.
  const auto* name = reinterpret_cast<const eTag*>(event.second);
  // This works because the death animation and its lock share one tag: the name reported at the
  // end is the name of the lock to remove.
  if (eFsm* fsm = GetFsm()) fsm->RemoveLock(*name);
}

void eAnimalFsmHandler::StopStarted() {
  eActor* owner = GetOwner();
  // The names are stopped only on the actor they were started for; on another actor the same name
  // could stop an animation this handler never began. The stored pointer is only compared, never
  // followed.
  if (owner && owner == listOwner_) {
    Bone::eAnimationSystem& animations = owner->GetAnimationSystem();
    for (const eTag& name : started_) animations.Stop(name);
  }
  started_.clear();
}

bool eAnimalFsmHandler::HandleState(int32_t part, const eTag& name, bool entering) {
  // States of numbered parts are declined; only a negative part is handled here.
  if (part >= 0) return false;
  eActor* owner = GetOwner();
  if (owner != listOwner_) {
    started_.clear();
    listOwner_ = owner;
  }
  if (name == AnimalStandState()) {
    if (!entering) {
      StopStarted();
    } else if (owner) {
      if (eResource* chassis = owner->GetChassis()) ChassisCalls().refreshGait(chassis);
      // The end pose of "walk" taken in reverse is its first frame. Nothing is added to the
      // started list, as no animation runs.
      owner->GetAnimationSystem().SetFinalPose(kAnimalWalk, Bone::ANM_REVERSE);
    }
    return true;
  }
  if (name == AnimalWalkState()) {
    if (!entering) {
      StopStarted();
    } else if (owner) {
      eResource* chassis = owner->GetChassis();
      // The mode is read once on entering, so a change during the walk does not switch the
      // animation here until "walk" is entered again.
      const bool running = chassis && ChassisCalls().getMovementMode(chassis) == kAnimalRunMode;
      const eTag& animation = running ? kAnimalRun : kAnimalWalk;
      started_.push_back(animation);
      // The loop passes report code 0, which HandleEvent ignores, so it never releases a lock.
      owner->GetAnimationSystem().Animate(animation, Bone::ANM_START | Bone::ANM_LOOP, 1.0f, 0);
    }
    return true;
  }
  if (name == AnimalDyingState()) {
    if (!entering) {
      StopStarted();
    } else if (owner) {
      // The lock goes on before the animation starts, so the end report always finds it in place.
      if (eFsm* fsm = GetFsm()) fsm->AddLock(kAnimalDeath);
      started_.push_back(kAnimalDeath);
      owner->GetAnimationSystem().Animate(kAnimalDeath, Bone::ANM_START, 1.0f, kEndReport);
    }
    return true;
  }
  if (name == AnimalIdleState()) {
    // No animation is started here, so leaving has nothing to stop; both directions only raise the
    // event.
    if (owner) {
      Interaction::eInfo info(owner);
      info.LendName(entering ? kAnimalEnter : kAnimalExit);
      info.Raise(kAnimalIdle);
    }
    return true;
  }
  return false;
}

}  // namespace Actor
