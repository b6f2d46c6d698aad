// The brain pass: the lock counter, the flags rebuilt from the sensor, fresh
// ally corpses, the attack range's refresh, the zone, the constants, the
// debug log and the brain's share of the checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/fake_world.h"
#include "actor/vitality.h"
#include "core/checksum.h"
#include "core/console.h"
#include "core/random.h"
#include "scene/play_flag.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace BrainPassTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eTestState;

// A brain whose attack range counts its refreshes.
class eRangeBrain : public Actor::eBrain {
 public:
  // The value returned is the running count, so the cached range also tells which refresh it came
  // from. The counter is mutable because the overridden method is const.
  float GetAttackRange() const override { return static_cast<float>(++refreshes); }
  mutable int refreshes = 0;
};

// The tests write records into the sensor's memory, run Update() on the brain and read the outcome
// from the brain. The fixture installs no state, so a test that needs one sets it first.
class BrainPass : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewActor();
    brain_ = actor_->GetBrain();
    sensor_ = world_.GiveSensor(*actor_);
  }
  // Valid only after a test has set "test_state" as the root, since the result is cast and
  // dereferenced without a check.
  eTestState& Root() { return *static_cast<eTestState*>(brain_->GetRootState()); }

  eFakeWorld world_;
  CoreTests::eWarnings warnings_;
  tRef<eActor> actor_;
  Actor::eBrain* brain_ = nullptr;
  tRef<ActorTests::eFakeSensor> sensor_;
};

// Locks are counted, not switched: two locks and one unlock leave a count of 1, so the second
// Update() does not tick. The second unlock brings it to 0 and ticks resume.
TEST_F(BrainPass, LocksKeepTheStatesStillUntilTheLastIsUndone) {
  brain_->SetState(Actor::eBrainState::CreateByName("test_state"));
  brain_->Update();
  EXPECT_EQ(Root().ticks, 1);
  brain_->Lock(true);
  brain_->Lock(true);
  brain_->Lock(false);
  brain_->Update();
  EXPECT_EQ(Root().ticks, 1);
  brain_->Lock(false);
  brain_->Update();
  EXPECT_EQ(Root().ticks, 2);
  EXPECT_EQ(Root().thinks, 2) << "nothing runs: the state thinks";
  // One unlock too many changes nothing and warns; so does a 64th lock.
  brain_->Lock(false);
  EXPECT_EQ(brain_->GetLockCount(), 0u);
  // The counter stops at 63. The 64th call is refused with a warning, which together with the
  // unlock at zero makes the two warnings counted below. The queue flag must still stand when the
  // counter is full.
  for (int i = 0; i < 64; ++i) brain_->Lock(true);
  EXPECT_EQ(brain_->GetLockCount(), 63u);
  EXPECT_EQ(warnings_.Count("brain lock counter out of range"), 2u);
  EXPECT_TRUE(brain_->HasStatus(Actor::eBrain::StatusQueueRuns));
}

// Each case replaces the one record and runs a pass. As the flags of the case before must be gone,
// this also shows that they are rebuilt and not added up.
TEST_F(BrainPass, TheSensorsRecordsSetTheStatusFlags) {
  // Bit 0x10 cancels the others: 0x400 alone sets two flags and 0x2 sets one, but 0x410 and 0x12
  // set none.
  const struct {
    uint32_t relation;
    uint32_t set;
  } cases[] = {
      {0x100, Actor::eBrain::StatusSensorAttacking},
      {0x80, Actor::eBrain::StatusSensorThreat},
      {0x200, Actor::eBrain::StatusAttacked},
      {0x400, Actor::eBrain::StatusFiredUpon | Actor::eBrain::StatusUnderFire},
      {0x2, Actor::eBrain::StatusEnemyInSight},
      {0x410, 0},
      {0x12, 0},
      {0x1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relation);
    sensor_->memory[1] = {{nullptr, Vec3(), 0, c.relation}};
    brain_->Update();
    // The mask keeps bits 15 to 20, the sensor's flags, so other status bits such as the one for
    // the running queue do not disturb the comparison.
    EXPECT_EQ(brain_->GetStatus() & 0x1F8000u, c.set);
  }
  // The threats wake the sensor.
  world_.ClearJournal();
  // The journal was cleared just before, so the single SetResting call belongs to this pass and
  // not to the cases above.
  sensor_->memory[1] = {{nullptr, Vec3(), 0, 0x80}};
  brain_->Update();
  EXPECT_EQ(world_.Journal({"Actor::eSensor::SetResting"}).size(), 1u);
}

TEST_F(BrainPass, AnEnemyOrAnAttackEnablesADisabledMoveControl) {
  // The second value is a set of reasons, one bit for each, that may enable the control again.
  // Here it holds just EnableOnEnemy, so the attack record 0x200 leaves the control disabled and
  // the sighting 0x2 enables it.
  brain_->SetMoveControl({Actor::MoveControlDisable, 1u << Actor::EnableOnEnemy});
  sensor_->memory[1] = {{nullptr, Vec3(), 0, 0x200}};
  brain_->Update();
  EXPECT_EQ(brain_->GetMoveControl().mode, Actor::MoveControlDisable) << "attacked, but enabled on an enemy only";
  sensor_->memory[1] = {{nullptr, Vec3(), 0, 0x2}};
  brain_->Update();
  EXPECT_EQ(brain_->GetMoveControl().mode, Actor::MoveControlEnable);
}

// The seen mask lives on the corpse's own brain and has one bit per player: player 2 gives 1 << 2
// = 4, and player 3 adds 8.
TEST_F(BrainPass, OneFreshAllyCorpseIsSharedPerPassAndEachOnlyOncePerPlayer) {
  Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
    facts.playing = true;
    return true;
  });
  // The probe and the reader are global and stay in force for later tests unless put back, which
  // the last two lines do. With this reader every actor counts as dead, so the fixture's units
  // serve as corpses.
  const Actor::eVitalityReader saved = Actor::SetVitalityReader([](const eActor&) { return Actor::VitalityDead; });
  actor_->ChangePlayer(2);
  const tRef<eActor> first = world_.NewActor();
  first->ChangePlayer(2);
  const tRef<eActor> second = world_.NewActor();
  second->ChangePlayer(2);
  const uint32_t fresh = 0x20000 | 0x20000000;
  sensor_->memory[0] = {{first.Get(), Vec3(1, 1, 0), fresh, 0x1}, {second.Get(), Vec3(2, 2, 0), fresh, 0x1}};
  brain_->Update();
  EXPECT_EQ(first->GetBrain()->GetCorpseSeenMask(), 1u << 2);
  EXPECT_EQ(second->GetBrain()->GetCorpseSeenMask(), 0u) << "one corpse a pass";
  // The first corpse already bears player 2's bit, so this pass goes on to the second one.
  brain_->Update();
  EXPECT_EQ(second->GetBrain()->GetCorpseSeenMask(), 1u << 2);
  // Player 3's unit has seen them too: its bit, once.
  const tRef<eActor> watcher = world_.NewActor();
  watcher->ChangePlayer(3);
  // The corpse changes sides to become an ally of the watcher. Its old bit for player 2 stays,
  // which is why the final mask holds both bits.
  first->ChangePlayer(3);
  const tRef<ActorTests::eFakeSensor> eyes = world_.GiveSensor(*watcher);
  eyes->memory[0] = {{first.Get(), Vec3(1, 1, 0), fresh, 0x1}};
  watcher->GetBrain()->Update();
  watcher->GetBrain()->Update();
  EXPECT_EQ(first->GetBrain()->GetCorpseSeenMask(), (1u << 2) | (1u << 3));
  Actor::SetVitalityReader(saved);
  Scene::SetManagerProbe(nullptr);
}

TEST_F(BrainPass, TheAttackRangeIsRefreshedAtARandomPhaseThenOnceASecond) {
  const tRef<eActor> actor = world_.NewActor(false);
  actor->SetBrain(tRef<Actor::eBrain>(new eRangeBrain(), kAdoptRef));
  auto& brain = static_cast<eRangeBrain&>(*actor->GetBrain());
  // A copy of the game's generator taken before the pass. Drawing from it foretells the brain's
  // number without moving the real generator on.
  eRandom expected = Core::g_GameRandom;
  world_.SetTime(5000);
  brain.Update();
  // The draw is scaled to a fraction of a second in milliseconds and cut to a whole number. A draw
  // of 4194304 gives 0.25 and so 250: refreshed at 5000, next at 5250, then at 6250.
  const int32_t phase = static_cast<int32_t>(static_cast<double>(expected.Next()) / 16777216.0 * 1000);
  EXPECT_EQ(brain.GetNextRangeRefresh(), 5000 + phase);
  EXPECT_LT(phase, 1000);
  EXPECT_EQ(brain.refreshes, 1);
  // One millisecond early must not refresh; the exact due time below must. The next due time lies
  // 1000 after that.
  world_.SetTime(5000 + phase - 1);
  brain.Update();
  EXPECT_EQ(brain.refreshes, 1);
  world_.SetTime(5000 + phase);
  brain.Update();
  EXPECT_EQ(brain.refreshes, 2);
  EXPECT_EQ(brain.GetNextRangeRefresh(), 6000 + phase);
  EXPECT_FLOAT_EQ(brain.GetCachedAttackRange(), 2.0f);
}

// The second change to the same mode must not move the centre. It stays at (100, 200) while the
// actor stands at (300, 400), about 283 away and outside the zone.
TEST_F(BrainPass, TheHoldZoneStartsWhereTheFirstModeChangeFindsTheActor) {
  actor_->WorldMatrix().T = Vec3(100, 200, 0);
  brain_->SetMoveMode(Actor::MoveZone);
  actor_->WorldMatrix().T = Vec3(300, 400, 0);
  brain_->SetMoveMode(Actor::MoveZone);
  EXPECT_EQ(brain_->GetZoneCentre().x, 100.0f);
  EXPECT_EQ(brain_->GetZoneCentre().y, 200.0f);
  EXPECT_TRUE(brain_->IsOutsideZone());
  // A brain whose zone centre is exactly (0, 0) after loading takes the
  // actor's position.
  brain_->SetZoneCentre(Vec2(0, 0));
  brain_->PostLoad();
  EXPECT_EQ(brain_->GetZoneCentre().x, 300.0f);
}

// A declared constant wins over the fallback passed with the call. 2.5 becomes 50 as a distance, a
// factor of 20, and 2500 as a time, a factor of 1000.
TEST_F(BrainPass, AMissingConstantWarnsAndGivesZero) {
  brain_->SetConst(eTag("reach"), 2.5f);
  EXPECT_FLOAT_EQ(brain_->GetConst(eTag("reach")), 2.5f);
  EXPECT_FLOAT_EQ(brain_->GetConstDistance(eTag("reach"), 1.0f), 50.0f);
  EXPECT_EQ(brain_->GetConstTime(eTag("reach"), -1.0f), 2500);
  // With a fallback an undeclared name is no error and gives no warning. Without one, below, it
  // gives 0 and a single warning.
  EXPECT_FLOAT_EQ(brain_->GetConst(eTag("patience"), 4.0f), 4.0f);
  EXPECT_TRUE(warnings_.Lines().empty());
  EXPECT_FLOAT_EQ(brain_->GetConst(eTag("patience")), 0.0f);
  EXPECT_EQ(warnings_.Count("constant 'patience' not declared in brain"), 1u);
  EXPECT_EQ(warnings_.Lines().size(), 1u);
  EXPECT_NE(warnings_.Lines().front().find("(eactorbrain, 133)"), std::string::npos) << warnings_.Lines().front();
}

TEST_F(BrainPass, TheDebugLogKeepsTheLastThousandEventsWhileItIsOn) {
  Core::eConsoleVariable* dbg = Core::FindVariable("dbg_ai");
  ASSERT_NE(dbg, nullptr);
  // Puts the variable back when the test ends, so the debug log does not stay on for other tests.
  const CoreTests::eSavedVariable saved(*dbg);
  brain_->LogEvent("off");
  EXPECT_TRUE(brain_->GetEvents().empty());
  dbg->SetInt(1);
  // Past the limit the oldest entry gives way: of 0 to 1499 the first 500 are gone, leaving "500"
  // at the front.
  for (int i = 0; i < 1500; ++i) brain_->LogEvent(std::to_string(i));
  ASSERT_EQ(brain_->GetEvents().size(), 1000u);
  EXPECT_EQ(brain_->GetEvents().front().text, "500");
  EXPECT_EQ(brain_->GetEvents().back().text, "1499");
}

// The brain's checksum at a sync level.
uint32_t ChecksumAt(const Actor::eBrain& brain, int level) {
  Core::eConsoleVariable& sync = *Core::FindVariable("mp_syncLevel");
  // The level is put back on return, so two calls in one expectation do not affect each other. The
  // checksum starts fresh on each call.
  const CoreTests::eSavedVariable saved(sync);
  sync.SetInt(level);
  eChecksum checksum;
  brain.AddToChecksum(checksum);
  return checksum.GetValue();
}

// The two brains differ only by one queued order. Levels 1 and 2 must not see it, and level 3
// must.
TEST_F(BrainPass, QueuedOrdersCountInTheChecksumOnlyFromLevelThree) {
  const tRef<eActor> other = world_.NewActor();
  tRef<ActorTests::eCountedOrder> order(new ActorTests::eCountedOrder(), kAdoptRef);
  other->GetBrain()->AddOrder(order, Order::eOrderFlags(Order::eOrderFlags::Queue));
  eChecksum status;
  // Level 1 is worked out by hand from the status word, which pins down what goes in and not
  // merely that two brains agree.
  const uint32_t word = brain_->GetStatus();
  status.Add(&word, sizeof word);
  EXPECT_EQ(ChecksumAt(*brain_, 1), status.GetValue()) << "the status word alone";
  EXPECT_EQ(ChecksumAt(*brain_, 1), ChecksumAt(*other->GetBrain(), 1));
  EXPECT_EQ(ChecksumAt(*brain_, 2), ChecksumAt(*other->GetBrain(), 2));
  EXPECT_NE(ChecksumAt(*brain_, 3), ChecksumAt(*other->GetBrain(), 3));
  // The fixture does not empty queues when it ends, so the test clears the other brain itself.
  other->GetBrain()->Reset(0x1);
}

}  // namespace

}  // namespace BrainPassTests
