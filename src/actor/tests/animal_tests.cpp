// The animals: the root state on the fake world's cow and horse (whom they
// run from, panicking and calming down, idling and grazing by move mode,
// the waypoint notice) and the state machine's handler on an animal read
// from a description with its walk, run and death animations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/animal_root.h"
#include "actor/brain.h"
#include "actor/brain_state.h"
#include "actor/fsm.h"
#include "actor/fsm_handler.h"
#include "actor/fsm_records.h"
#include "actor/move_task.h"
#include "actor/movement_change.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/wait_order.h"
#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/tests/anm_writer.h"
#include "core/random.h"
#include "core/tag.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "geometry/simulated_entity.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "order/complex_order.h"
#include "scene/play_flag.h"
#include "testsupport/temp_folder.h"

namespace AnimalTests {

namespace {

using ActorTests::eFakeWorld;

// One raised interaction event: the effect, the second key (the context's
// name) and whether the context's flag marks it.
struct eRaised {
  // Compared only by address in the tests, never followed.
  const Physics::eSimulatedEntity* entity = nullptr;
  std::string effect;
  std::string second;
  // Taken from the top bit of the flags, 0x80000000, separately from the name, so a name without
  // that mark can be told apart.
  bool secondFlag = false;
};

// Records the raised interaction events while it lives.
class eRaiseRecorder {
 public:
  // The binding in force is noted here, before the body replaces it; while the recorder lives,
  // raised events go only into its list.
  eRaiseRecorder() : saved_(Physics::InteractionCalls().raise.Current()) {
    Physics::InteractionCalls().raise.Bind([this](Interaction::eInfo& info, const eTag& effect) {
      // Entity, texts and flag are copied out at once, so an entry does not depend on the info
      // after the call. The name is read only when its flag says there is one; otherwise the
      // second key stays empty.
      raised.push_back({info.GetEntity(), effect.GetText(),
                        info.Has(Interaction::eInfo::FlagName) ? info.GetName().GetText() : "",
                        (info.GetFlags() & 0x8000000u) != 0});
    });
  }
  // Puts back the binding noted at construction. Recorders that overlap must therefore end in the
  // reverse order of their making, or an ended one would be bound again.
  ~eRaiseRecorder() { Physics::InteractionCalls().raise.Restore(saved_); }
  // The bound function holds this object's address, and a copy would restore the binding a second
  // time, so copying is ruled out.
  eRaiseRecorder(const eRaiseRecorder&) = delete;
  eRaiseRecorder& operator=(const eRaiseRecorder&) = delete;

  size_t Count(const char* effect) const {
    size_t count = 0;
    for (const eRaised& entry : raised) count += entry.effect == effect ? 1 : 0;
    return count;
  }

  // Entries pile up in order of raising; a test that runs several cases clears the list between
  // them.
  std::vector<eRaised> raised;

 private:
  const Core::tService<void(Interaction::eInfo&, const eTag&)>::eFunction* saved_;
};

// Lies on the middle of the path that Track lays: y = 200, and x = 200 halfway between 100 and
// 300.
const Vec3 kPasture(200.0f, 200.0f, 0.0f);
constexpr uint32_t kThreatening = 0x80;

class AnimalRoot : public testing::Test {
 protected:
  void SetUp() override {
    // The span is made anew on each call, so tracks added or cleared after SetUp are seen by the
    // next brain pass.
    Actor::PathfindingCalls().collisionTracks.Bind(
        [this]() { return std::span<const Actor::ePathfindingCalls::eCollisionTrack>(tracks_); });
    world_.SetTime(1000);
  }
  void TearDown() override {
    // The bound function refers to this fixture and must not outlive it.
    Actor::PathfindingCalls().collisionTracks.Unbind();
    // The play flag is global. Turning it off here also covers a test that left early on a failed
    // assertion.
    Scene::SetPlayRunning(false);
  }

  // Something tagged so whose planned track runs along y = 200 from x = 100
  // to 300, over the pasture.
  void Track(const char* tags) {
    tRef<eActor> mover = world_.NewActor(false);
    eTags list;
    list.FromString(tags, ' ');
    mover->SetTags(list);
    // The track keeps only a plain pointer to its mover; this list owns the actor until the
    // fixture ends, even after the tracks are cleared.
    movers_.push_back(mover);
    Actor::ePathfindingCalls::eCollisionTrack track;
    track.entity = mover.Get();
    // The id follows from the tracks already there, so each one in the list differs: 0x300 for the
    // first, 0x301 for the second.
    track.unitId = static_cast<uint16_t>(0x300 + tracks_.size());
    track.points = {Vec2(100.0f, 200.0f), Vec2(300.0f, 200.0f)};
    track.halfWidth = 20.0f;
    // The box is the path widened by the half width across it only: 200 - 20 = 180 to 200 + 20 =
    // 220 in y, while x keeps the end points.
    track.boxMin = Vec2(100.0f, 180.0f);
    track.boxMax = Vec2(300.0f, 220.0f);
    tracks_.push_back(track);
  }
  // Sets the threat by replacing the whole second memory list, so repeated calls leave one entry
  // at most, and switching off leaves it empty.
  static void Threaten(eFakeWorld::eAnimal& animal, bool on) {
    animal.sensor->memory[1].clear();
    if (on) animal.sensor->memory[1].push_back({nullptr, Vec3(), 0, kThreatening});
  }
  // The cast is unchecked: the animal must have a brain whose root state is the animal root.
  static const Actor::eAS_Root& Root(const eFakeWorld::eAnimal& animal) {
    return *static_cast<const Actor::eAS_Root*>(animal.actor->GetBrain()->GetRootState());
  }
  // Gives null both for no state order and for an order without steps; a test that must tell the
  // two apart asks the brain itself.
  static Order::eOrder* FirstStep(const eFakeWorld::eAnimal& animal) {
    const Order::eComplexOrder* order = animal.actor->GetBrain()->GetStateOrder();
    return order && order->Count() > 0 ? order->GetChild(0) : nullptr;
  }
  static float Distance(const Vec2& a, const Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

  eFakeWorld world_;
  eRaiseRecorder raises_;
  std::vector<tRef<eActor>> movers_;
  std::vector<Actor::ePathfindingCalls::eCollisionTrack> tracks_;
};

TEST_F(AnimalRoot, IsTheAnimalRootOfTheBrainStatesAndNamesItselfSo) {
  // The registry is asked for "Animal", while the state calls itself "animal" below; both
  // spellings are pinned.
  const Actor::eBrainStateRegistration* record = Actor::eBrainStateRegistration::Find("Animal");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, Actor::eBrainStateRegistration::KindRoot);
  eFakeWorld::eAnimal cow = world_.NewCow(kPasture);
  EXPECT_EQ(Root(cow).GetName(), "animal");
  EXPECT_TRUE(Root(cow).GetCrushScanner().FearsHumans());
  // A calm animal starts in movement mode 1. Fleeing sets 2, and the handler's tests show that
  // these modes pick the walk and the run animation.
  EXPECT_EQ(cow.chassis->movementMode, 1);
  EXPECT_FALSE(Root(world_.NewHorse(kPasture)).GetCrushScanner().FearsHumans()) << "a big animal";
}

TEST_F(AnimalRoot, ASmallAnimalFleesPeopleAndVehiclesABigOneOnlyVehicles) {
  struct eCase {
    bool big;
    const char* mover;
    int32_t moveMode;
    bool flees;
  };
  // The first four rows pair each size with each mover in move mode 0. The last two repeat fleeing
  // cases in move mode 1, where holding does not stop the escape.
  const eCase cases[] = {
      {false, "human", 0, true},  {false, "vehicle", 0, true}, {true, "human", 0, false},
      {true, "vehicle", 0, true}, {false, "human", 1, true},   {true, "vehicle", 1, true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(std::string(c.big ? "horse, " : "cow, ") + c.mover + ", move mode " + std::to_string(c.moveMode));
    // Only this case's mover may threaten, and the count of raised events must start at zero.
    tracks_.clear();
    raises_.raised.clear();
    Track(c.mover);
    eFakeWorld::eAnimal animal = c.big ? world_.NewHorse(kPasture) : world_.NewCow(kPasture);
    animal.actor->GetBrain()->SetMoveMode(c.moveMode);
    animal.actor->GetBrain()->Update();
    EXPECT_EQ(raises_.Count("avoid"), c.flees ? 1u : 0u);
    EXPECT_EQ(animal.chassis->movementMode, c.flees ? 2 : 1);
    Order::eOrder* step = FirstStep(animal);
    if (c.flees) {
      // The cast of a null step is null too, so this also fails when no order was given at all.
      EXPECT_NE(dynamic_cast<Order::eMovementChange*>(step), nullptr) << "the crush escape runs";
      ASSERT_FALSE(raises_.raised.empty());
      // The event is raised by the animal that flees, not by the mover it avoids.
      EXPECT_EQ(raises_.raised[0].entity, static_cast<const Physics::eSimulatedEntity*>(animal.actor.Get()));
    } else {
      EXPECT_EQ(step, nullptr) << "nothing to run from, and no play to graze in";
    }
  }
}

TEST_F(AnimalRoot, PanicLastsFiveSecondsAfterTheLastPassThatSawTheThreat) {
  eFakeWorld::eAnimal cow = world_.NewCow(kPasture);
  Actor::eBrain& brain = *cow.actor->GetBrain();
  // The threat stays in memory for the passes at 1000, 1100 and 2000, and the last of them sets
  // the deadline checked below.
  Threaten(cow, true);
  brain.Update();
  EXPECT_TRUE(Root(cow).IsPanicking());
  EXPECT_EQ(FirstStep(cow), nullptr) << "the pass that takes over does not think";

  world_.SetTime(1100);
  // Counting the draws instead of their values keeps the check independent of the seed, yet
  // catches a change in how much of the shared random sequence is used.
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  brain.Update();
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - draws, 3u) << "the radius, then two draws for the point";
  EXPECT_EQ(raises_.Count("avoid"), 1u);
  EXPECT_EQ(cow.chassis->movementMode, 2);
  const auto* run = dynamic_cast<Order::eMoveTask*>(FirstStep(cow));
  ASSERT_NE(run, nullptr);
  EXPECT_LE(Distance(run->GetTask().point, Vec2(kPasture.x, kPasture.y)), 300.0f);

  world_.SetTime(2000);
  brain.Update();
  EXPECT_EQ(Root(cow).GetPanicUntil(), 7000) << "5 s after this pass";
  Threaten(cow, false);
  // The last millisecond before the deadline still counts as panic, and the deadline itself does
  // not: 2000 + 5000 = 7000, so 6999 panics and 7000 is calm.
  for (const int32_t now : {3000, 6999}) {
    world_.SetTime(now);
    brain.Update();
    EXPECT_TRUE(Root(cow).IsPanicking()) << now;
  }
  world_.SetTime(7000);
  brain.Update();
  EXPECT_FALSE(Root(cow).IsPanicking());
  EXPECT_EQ(brain.GetStateOrder(), nullptr) << "calming down takes over from the run";
  // The movement mode is checked one pass after the change, just as the run was checked one pass
  // after the panic began.
  world_.SetTime(7100);
  brain.Update();
  EXPECT_EQ(cow.chassis->movementMode, 1);
}

TEST_F(AnimalRoot, IdlesOrGrazesByMoveModeAndHoldNeverWanders) {
  // Without a running play the root chooses neither idling nor grazing, so the loop needs it on.
  Scene::SetPlayRunning(true);
  const Vec2 zone(500.0f, 600.0f);
  for (const int32_t mode : {0, 1, 2}) {
    eFakeWorld::eAnimal cow = world_.NewCow(kPasture);
    Actor::eBrain& brain = *cow.actor->GetBrain();
    brain.SetMoveMode(mode);
    // The zone is set in every mode but should guide only mode 2. It lies 500 from the pasture
    // (300 in x, 400 in y), and the reaches of 300 and 140 add up to 440, so no point can pass for
    // both.
    brain.SetZoneCentre(zone);
    brain.SetZoneRadius(140.0f);
    // The brain's first pass draws its own period's phase.
    Scene::SetPlayRunning(false);
    // Run with the play off, so that the phase is drawn but nothing is chosen, and the draw counts
    // below hold the choice alone.
    brain.Update();
    Scene::SetPlayRunning(true);
    int idled = 0;
    int grazed = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
      SCOPED_TRACE("move mode " + std::to_string(mode) + ", seed " + std::to_string(seed));
      // Drops the order chosen for the previous seed, so that the next pass has to choose afresh.
      brain.SetStateOrder(nullptr);
      Core::g_CurrentRandom->SetSeed(seed * 7919u);
      // A copy of the generator foretells the first draw without using it up. Bit 0x100 of that
      // draw decides: set means idle, clear means graze.
      eRandom probe = *Core::g_CurrentRandom;
      const bool idles = (probe.Next() & 0x100) != 0;
      // Read after seeding and just before the pass, so the difference is exactly what this one
      // pass draws.
      const uint32_t draws = Core::g_CurrentRandom->GetCount();
      brain.Update();
      const uint32_t drawn = Core::g_CurrentRandom->GetCount() - draws;
      Order::eOrder* step = FirstStep(cow);
      if (idles) {
        ++idled;
        // The first draw is the choice itself, with one more when it falls on idling.
        EXPECT_EQ(drawn, 2u);
        const auto* wait = dynamic_cast<Order::eWait*>(step);
        ASSERT_NE(wait, nullptr);
        EXPECT_GE(wait->GetDuration(), 3000);
        EXPECT_LE(wait->GetDuration(), 6000);
        continue;
      }
      ++grazed;
      if (mode == 1) {
        // Only the choice is drawn: holding ends the matter before a point is sought.
        EXPECT_EQ(drawn, 1u);
        EXPECT_EQ(step, nullptr) << "hold never wanders";
        continue;
      }
      EXPECT_EQ(drawn, 3u);
      const auto* move = dynamic_cast<Order::eMoveTask*>(step);
      ASSERT_NE(move, nullptr);
      if (mode == 0) {
        // Mode 0 wanders around the animal's own place and disregards the zone.
        EXPECT_LE(Distance(move->GetTask().point, Vec2(kPasture.x, kPasture.y)), 300.0f);
      } else {
        EXPECT_LE(Distance(move->GetTask().point, zone), 140.0f);
      }
    }
    // Had all 16 seeds fallen on one side, the loop would pass with the other branch untested.
    EXPECT_GT(idled, 0) << "both halves are drawn";
    EXPECT_GT(grazed, 0);
  }
}

TEST_F(AnimalRoot, NothingIsChosenWhileThePlayDoesNotRun) {
  eFakeWorld::eAnimal cow = world_.NewCow(kPasture);
  cow.actor->GetBrain()->Update();
  // Counted after a first pass, which draws the brain's phase and would otherwise spoil the
  // comparison.
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  cow.actor->GetBrain()->Update();
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws);
  EXPECT_EQ(FirstStep(cow), nullptr);
}

TEST_F(AnimalRoot, AWaypointsNoticeMovesTheZoneAndAsksForAnUpdate) {
  eFakeWorld::eAnimal cow = world_.NewCow(Vec3(320.0f, 40.0f, 0.0f));
  Actor::eBrain& brain = *cow.actor->GetBrain();
  // Cleared first, so that the flag seen later can only come from the notice.
  brain.SetStatus(Actor::eBrain::StatusUpdateRequested, false);
  brain.GetRootState()->Send(Actor::eAS_Root::kWaypointDone, 0);
  EXPECT_FALSE(brain.HasStatus(Actor::eBrain::StatusUpdateRequested)) << "a dropped waypoint order";
  // The second value tells the outcome: 0 changed nothing above, while 1 moves the zone centre to
  // where the animal stands, (320, 40), and asks for an update.
  brain.GetRootState()->Send(Actor::eAS_Root::kWaypointDone, 1);
  EXPECT_TRUE(brain.HasStatus(Actor::eBrain::StatusUpdateRequested));
  EXPECT_FLOAT_EQ(brain.GetZoneCentre().x, 320.0f);
  EXPECT_FLOAT_EQ(brain.GetZoneCentre().y, 40.0f);
}

// --- The handler ---------------------------------------------------------------------------

constexpr char kAnimal[] = R"({actor
  {Skeleton {Bone "body" {Bone "leg"}}
    {Animation {sequence "walk" {file "/animal_tests/step.anm"} {speed 0.1}}
               {sequence "run" {file "/animal_tests/step.anm"} {speed 0.2}}
               {sequence "death" {file "/animal_tests/step.anm"} {speed 0.1}}}}
  {Fsm "animal"
    {state "stand" {tag "stand"} {to "walk"} {to "idle"} {to "dying"}}
    {state "walk" {tag "walk"} {to "stand"} {to "dying"}}
    {state "idle" {tag "idle"} {to "stand"}}
    {state "dying" {tag "dying"}}
    {start "stand"}
    {request "stand"}
    {request "walk"}
    {request "idle"}
    {request "dying" {priority 5} {interrupt}}}
  {Brain "actor" {State "animal"}}}
)";

// The leg lifted in two frames.
std::string StepAnimation() {
  BoneTests::eAnmWriter step;
  // One clip of two frames serves walk, run and death; the description varies only the name and
  // the speed.
  step.Header(2, {"leg"});
  step.Compact(0, 1).Record(0, 0x1).Position(Vec3(0, 0, 0));
  step.Compact(1, 1).Record(0, 0x1).Position(Vec3(0, 0, 3));
  return step.Bytes();
}

class AnimalHandler : public testing::Test {
 protected:
  void SetUp() override {
    // The file must exist and its folder be mounted before the description is read, as its
    // sequences name "/animal_tests/step.anm".
    folder_.Write("step.anm", StepAnimation());
    IO::Repository::MountFolder(folder_.Path() + "/", "resource/animal_tests/");
    prototype_ = ActorTests::ReadDescription(kAnimal);
    animal_ = ActorTests::Spawn(*prototype_);
  }
  void TearDown() override {
    // The brain is reset while its actor still lives; the checks allow for a SetUp that failed
    // halfway. The actor goes before its prototype, and the mounted folder last.
    if (animal_ && animal_->GetBrain()) animal_->GetBrain()->Reset(0x7);
    animal_ = nullptr;
    prototype_ = nullptr;
    IO::Repository::Remove(eResourceName("/animal_tests/"));
  }

  Actor::eFsm& Fsm() const { return *animal_->GetFsm(); }
  // An empty text stands for no current state, so it can be compared with any name without a
  // check.
  std::string State() const {
    const auto* state = Fsm().GetCurrentState();
    return state ? state->name.GetText() : "";
  }
  // Asks for the state and walks the machine until it is there.
  void Reach(const char* name) {
    (void)Fsm().Request(1, eTag(name), 0, Actor::Fsm::kOwnerNone);
    // The limit of 20 updates ends the walk when a state cannot be reached, and the assertion then
    // reports it. That assertion leaves only this helper; the calling test goes on.
    for (int walks = 0; walks < 20 && State() != name; ++walks) Fsm().Update();
    ASSERT_EQ(State(), name);
    // A few more updates within the state, so the tests also notice anything that would be started
    // or raised again while it lasts.
    for (int walks = 0; walks < 4; ++walks) Fsm().Update();
  }
  Bone::eAnimator* Animator(const char* name) const { return animal_->GetAnimationSystem().FindAnimator(eTag(name)); }
  // An animation without an animator counts as not playing.
  bool Playing(const char* name) const { return Animator(name) && Animator(name)->IsActive(); }

  eFakeWorld world_;
  TestSupport::eTempFolder folder_;
  tRef<eActor> prototype_;
  tRef<eActor> animal_;
};

TEST_F(AnimalHandler, IsTheMachinesAnimalHandler) {
  // Found in capitals although the handler's own name is in small letters.
  ASSERT_NE(Actor::Fsm::eHandlerRegistration::Find("ANIMAL"), nullptr);
  ASSERT_NE(dynamic_cast<Actor::eAnimalFsmHandler*>(Fsm().GetHandler()), nullptr);
  EXPECT_EQ(Fsm().GetHandler()->GetName(), "animal");
  EXPECT_EQ(State(), "stand");
}

TEST_F(AnimalHandler, WalksOrRunsByMovementModeAndStandsInTheWalksFirstPose) {
  struct eCase {
    int32_t movementMode;
    const char* animation;
    const char* other;
  };
  for (const eCase& c : {eCase{1, "walk", "run"}, eCase{2, "run", "walk"}}) {
    SCOPED_TRACE(c.animation);
    tRef<ActorTests::eScriptedChassis> chassis = world_.GiveChassis(*animal_);
    // Set before the walk is entered, since it decides which of the two animations starts. Both
    // cases use the same actor, which is back in "stand" by the second.
    chassis->movementMode = c.movementMode;
    Reach("walk");
    ASSERT_TRUE(Playing(c.animation));
    EXPECT_TRUE(Animator(c.animation)->IsLooping());
    EXPECT_FALSE(Playing(c.other));
    auto& handler = static_cast<Actor::eAnimalFsmHandler&>(*Fsm().GetHandler());
    ASSERT_EQ(handler.GetStarted().size(), 1u);
    EXPECT_EQ(handler.GetStarted()[0].GetText(), c.animation);
    // The walk is given up first, so it no longer competes with the request to stand.
    Fsm().ReleaseRequest(eTag("walk"));
    Reach("stand");
    EXPECT_FALSE(Playing(c.animation)) << "leaving the walk stops it";
    EXPECT_TRUE(handler.GetStarted().empty());
    ASSERT_NE(Animator("walk"), nullptr) << "standing sets the walk's pose";
    EXPECT_FALSE(Playing("walk"));
    // The same clip's final pose without the reverse flag, for comparison.
    animal_->GetAnimationSystem().SetFinalPose(eTag("death"), 0);
    ASSERT_NE(Animator("death"), nullptr);
    // Walk and death share the clip and the speed of 0.1, so their positions can be compared; a
    // walk posed at its end would not lie below.
    EXPECT_LT(Animator("walk")->GetPosition(), Animator("death")->GetPosition()) << "the walk's first pose";
  }
}

TEST_F(AnimalHandler, DyingHoldsTheMachineUntilTheDeathAnimationEnds) {
  Reach("dying");
  ASSERT_TRUE(Playing("death"));
  EXPECT_FALSE(Animator("death")->IsLooping());
  ASSERT_EQ(Fsm().GetLocks().size(), 1u);
  EXPECT_EQ(Fsm().GetLocks()[0].GetText(), "death");
  int quanta = 0;
  // Only the animation system advances here, not the machine, so the lock must go by the
  // animation's own end. The limit of 200 keeps a clip that never ends from hanging the test.
  for (; quanta < 200 && Playing("death"); ++quanta) animal_->GetAnimationSystem().NextQuant();
  ASSERT_FALSE(Playing("death")) << "the animation ends";
  // More than one quantum shows that the animation really ran and did not end at once.
  EXPECT_GT(quanta, 1);
  EXPECT_TRUE(Fsm().GetLocks().empty()) << "its end removes the lock";
}

TEST_F(AnimalHandler, IdleRaisesIdleWithEnterAndExit) {
  // Must exist before the state is entered, or the "enter" event would be missed.
  eRaiseRecorder raises;
  Reach("idle");
  Fsm().ReleaseRequest(eTag("idle"));
  Reach("stand");
  std::vector<std::string> seen;
  for (const eRaised& entry : raises.raised) {
    if (entry.effect != "idle") continue;
    EXPECT_TRUE(entry.secondFlag) << entry.second;
    EXPECT_EQ(entry.entity, static_cast<const Physics::eSimulatedEntity*>(animal_.Get()));
    seen.push_back(entry.second);
  }
  // Exactly one of each and in this order, although the machine is updated several more times
  // while idle.
  EXPECT_EQ(seen, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(AnimalHandler, PartStatesAndOtherNamesAreNotHandled) {
  Actor::Fsm::eHandler& handler = *Fsm().GetHandler();
  // "walk" is a state the handler knows, so the refusal comes from the part number 0; with -1, as
  // below, a known name is accepted and an unknown one refused.
  EXPECT_FALSE(handler.HandleState(0, eTag("walk"), true));
  EXPECT_FALSE(handler.HandleState(-1, eTag("graze"), true));
  EXPECT_TRUE(handler.HandleState(-1, eTag("idle"), true));
}

TEST_F(AnimalHandler, AnIdleThoughtAsksTheMachineForIdle) {
  Scene::SetPlayRunning(true);
  Actor::eBrain& brain = *animal_->GetBrain();
  if (!brain.GetRootState()) brain.ResetState();
  ASSERT_NE(dynamic_cast<Actor::eAS_Root*>(brain.GetRootState()), nullptr);
  // Uses up the first pass before seeding, so that the next pass begins with the draw foretold by
  // the probe.
  brain.Update();
  uint32_t seed = 1;
  for (;; ++seed) {
    // Looks for the first seed whose opening draw has bit 0x100 set, the same bit that makes the
    // root idle in the grazing test.
    eRandom probe(seed, 0);
    if ((probe.Next() & 0x100) != 0) break;
  }
  Core::g_CurrentRandom->SetSeed(seed);
  brain.Update();
  // This fixture's TearDown does not reset the play flag, so the test does it before its last
  // checks.
  Scene::SetPlayRunning(false);
  EXPECT_NE(dynamic_cast<Order::eWait*>(brain.GetStateOrder() ? brain.GetStateOrder()->GetChild(0) : nullptr), nullptr);
  // The machine is not updated after the thought, so this checks the request alone, not the
  // arrival in "idle".
  EXPECT_NE(Fsm().RequestStatus(eTag("idle")), Actor::eFsm::StatusInactive) << "the idle request is made";
}

}  // namespace

}  // namespace AnimalTests
