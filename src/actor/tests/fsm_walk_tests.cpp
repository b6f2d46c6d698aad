// The walk as the handler hears it: locks that hold a phase, switch jumps
// with their carried locks, the part states of a split machine, forced
// states, the bound on a ring of transit states, and the fatal errors of
// the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/fsm.h"
#include "actor/state_names.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace FsmWalkTests {

namespace {

using ActorTests::eFsmFixtures;
using ActorTests::eRecordingHandler;
using Log = std::vector<std::string>;

class FsmWalk : public testing::Test {
 protected:
  // A spawned soldier of the fixture, its machine attached but not yet
  // updated, with `lock` added on entering `state`.
  Actor::eFsm& Soldier(const char* file, const char* state = nullptr, const char* lock = nullptr) {
    soldier_ = ActorTests::Spawn(*eFsmFixtures::Read(file));
    Actor::eFsm& fsm = *soldier_->GetFsm();
    if (state) Recorder(fsm).lockOnEntry[state] = lock;
    return fsm;
  }
  static eRecordingHandler& Recorder(const Actor::eFsm& fsm) { return ActorTests::Recorder(fsm); }
  // The handler's log since the last call.
  static Log Heard(const Actor::eFsm& fsm) {
    Log log;
    log.swap(Recorder(fsm).log);
    return log;
  }
  static std::string Current(const Actor::eFsm& fsm) { return fsm.GetCurrentState()->name.GetText(); }

  ActorTests::eFakeWorld world_;
  eFsmFixtures fixtures_;
  tRef<eActor> soldier_;
};

TEST_F(FsmWalk, ALockHoldsTheEntryUntilItIsRemoved) {
  Actor::eFsm& fsm = Soldier("basic.def", "lie", "anim");
  fsm.Update();
  (void)Heard(fsm);
  EXPECT_FALSE(fsm.Request(3, Actor::StateNames::kLie, 2, Actor::Fsm::kOwnerNone));
  fsm.Update();
  EXPECT_EQ(Heard(fsm), (Log{"-stand", "+lie"}));
  for (int quant = 0; quant < 3; ++quant) {
    fsm.Update();
    EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEnterWaiting);
  }
  EXPECT_TRUE(fsm.IsBusy());
  EXPECT_FALSE(fsm.Request(3, Actor::StateNames::kLie, 2, Actor::Fsm::kOwnerNone)) << "not reached while held";
  fsm.AddLock(eTag("anim"));
  EXPECT_EQ(fsm.GetLocks().size(), 1u) << "a lock is held once";
  fsm.RemoveLock(eTag("anim"));
  fsm.Update();
  EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEntered);
  EXPECT_FALSE(fsm.IsInTransition());
  EXPECT_TRUE(fsm.Request(3, Actor::StateNames::kLie, 2, Actor::Fsm::kOwnerNone));
  EXPECT_TRUE(Heard(fsm).empty());
}

TEST_F(FsmWalk, ASplitStateReportsOnlyThePartsThatChangeBeforeTheState) {
  Actor::eFsm& fsm = Soldier("split.def");
  fsm.Update();
  EXPECT_EQ(Heard(fsm), (Log{"-0:linked", "+0:a", "-1:linked", "+1:up", "+stand_a"}));
  EXPECT_FALSE(fsm.Request(3, eTag("walk"), 2, Actor::Fsm::kOwnerNone));
  fsm.Update();
  EXPECT_EQ(Heard(fsm), (Log{"-stand_a", "-1:up", "+1:moving", "+walk_a"})) << "leaving touches no part";
  EXPECT_EQ(fsm.GetCurrentPartNames(), (Actor::Fsm::eNames{eTag("a"), eTag("moving")}));
}

TEST_F(FsmWalk, ASwitchJumpCarriesTheLocksIntoThePairedState) {
  Actor::eFsm& fsm = Soldier("split.def", "stand_a", "anim");
  fsm.Update();
  (void)Heard(fsm);
  ASSERT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEnterWaiting);
  // "take" maps the hands' first states to their second ones.
  EXPECT_TRUE(fsm.Request(0, eTag("take"), 2, Actor::Fsm::kOwnerNone));
  EXPECT_EQ(Current(fsm), "stand_b");
  EXPECT_EQ(fsm.RequestStatus(eTag("take")), Actor::eFsm::StatusInactive) << "reached by the jump, and ended";
  fsm.Update();
  EXPECT_EQ(Heard(fsm), (Log{"-stand_a", "-0:a", "+0:b", "+stand_b*"}));
  EXPECT_FALSE(fsm.IsEnteredBySwitch()) << "cleared after the entry";
  EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEnterWaiting) << "the carried lock holds the new state";
  EXPECT_EQ(fsm.GetLocks(), Actor::Fsm::eNames{eTag("anim")});
  fsm.RemoveLock(eTag("anim"));
  fsm.Update();
  EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEntered);
  // And back: "give" maps second to first.
  EXPECT_TRUE(fsm.Request(0, eTag("give"), 2, Actor::Fsm::kOwnerNone));
  EXPECT_EQ(Current(fsm), "stand_a");
}

TEST_F(FsmWalk, ASwitchJumpIsRefusedWholeWhenAPlannedStateHasNoPair) {
  Actor::eFsm& fsm = Soldier("split.def", "walk_a", "anim");
  fsm.Update();
  // "lie" lies beyond "walk_a", and has no twin.
  EXPECT_FALSE(fsm.Request(3, Actor::StateNames::kLie, 2, Actor::Fsm::kOwnerNone));
  fsm.Update();
  ASSERT_EQ(Current(fsm), "walk_a");
  ASSERT_EQ(fsm.GetPath(), std::vector<int32_t>{fsm.FindState(Actor::StateNames::kLie)});
  (void)Heard(fsm);
  EXPECT_TRUE(fsm.Request(0, eTag("take"), 2, Actor::Fsm::kOwnerNone));
  EXPECT_EQ(Current(fsm), "walk_a");
  EXPECT_EQ(fsm.GetPath(), std::vector<int32_t>{fsm.FindState(Actor::StateNames::kLie)});
  EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEnterWaiting);
  EXPECT_TRUE(Heard(fsm).empty()) << "nothing left, nothing entered";
}

TEST_F(FsmWalk, AForcedStateKeepsThePlannedPath) {
  Actor::eFsm& fsm = Soldier("basic.def", "stand", "anim");
  fsm.Update();
  fsm.RemoveLock(eTag("anim"));
  EXPECT_EQ(fsm.ForceState(Actor::StateNames::kLie), 2);
  fsm.Update();
  // From "lie" the way to "move" passes "stand", which holds it.
  EXPECT_FALSE(fsm.Request(3, Actor::StateNames::kMove, 2, Actor::Fsm::kOwnerNone));
  fsm.Update();
  ASSERT_EQ(Current(fsm), "stand");
  (void)Heard(fsm);
  EXPECT_EQ(fsm.ForceState(Actor::StateNames::kCommon), fsm.FindState(Actor::StateNames::kCommon));
  EXPECT_EQ(fsm.ForceState(eTag("nowhere")), -1);
  fsm.Update();
  // "common" has no exit to "move", but the path goes on from there.
  EXPECT_EQ(Heard(fsm), (Log{"-stand", "+common", "-common", "+move"}));
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kMove), Actor::eFsm::StatusReached);
}

TEST_F(FsmWalk, APathStartedByARequestsEventOnTheWayIsWalkedFromItsFirstState) {
  Actor::eFsm& fsm = Soldier("basic.def");
  fsm.Update();
  (void)fsm.ForceState(Actor::StateNames::kLie);
  fsm.Update();
  // From "lie" the way to "move" passes "stand", where the one-shot
  // "stand" is reached and ends with its event; the event's client asks
  // for "dead", whose interrupt leaves "stand" for "dead" at once.
  EXPECT_FALSE(fsm.Request(3, Actor::StateNames::kMove, 2, Actor::Fsm::kOwnerNone));
  fsm.RequestWithEvent(Actor::StateNames::kStand, 7);
  bool once = false;
  Recorder(fsm).onEvent = [&fsm, &once](const eEntityEvent&) {
    if (once) return;
    once = true;
    (void)fsm.Request(3, Actor::StateNames::kDead, 2, Actor::Fsm::kOwnerNone);
  };
  (void)Heard(fsm);
  fsm.Update();
  EXPECT_EQ(Heard(fsm), (Log{"+stand", "event 5 7", "-stand", "+dead"})) << "\"dead\" is entered, not left unentered";
  EXPECT_EQ(Current(fsm), "dead");
  EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEntered);
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kDead), Actor::eFsm::StatusReached);
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kMove), Actor::eFsm::StatusActive) << "held off by \"dead\"";
}

TEST_F(FsmWalk, ARingOfTransitStatesStopsForTheQuant) {
  const tRef<eActor> prototype = ActorTests::ReadDescription(
      "{actor {Fsm \"test\" {state \"a\" {transit \"b\"}} {state \"b\" {transit \"c\"}} {state \"c\" {transit \"a\"}}"
      " {start \"a\"}}}");
  soldier_ = ActorTests::Spawn(*prototype);
  Actor::eFsm& fsm = *soldier_->GetFsm();
  const CoreTests::eWarnings warnings;
  fsm.Update();
  // Four states, one more than the machine has, then the next waits.
  EXPECT_EQ(Heard(fsm), (Log{"+a", "-a", "+b", "-b", "+c", "-c", "+a", "-a"}));
  EXPECT_EQ(Current(fsm), "b");
  EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEnterPending);
  EXPECT_EQ(warnings.Count("fsm: state \"b\" - transit cycle"), 1u);
  fsm.Update();
  EXPECT_EQ(Heard(fsm), (Log{"+b", "-b", "+c", "-c", "+a", "-a", "+b", "-b"}));
  EXPECT_EQ(warnings.Count("transit cycle"), 1u) << "once until the machine rests";
}

TEST_F(FsmWalk, StepsWhereNoneCanBeAreFatal) {
  Actor::eFsm& fsm = Soldier("basic.def");
  fsm.Update();
  ASSERT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEntered);
  EXPECT_EQ(CoreTests::FatalMessage([&] { fsm.Step(); }), "wrong phase");
  // A handler that forces another state while the machine leaves one with
  // a transit: the machine, told it left, finds no next state.
  const tRef<eActor> prototype = ActorTests::ReadDescription(
      "{actor {Fsm \"test\" {state \"a\" {transit \"b\"}} {state \"b\"} {state \"c\"} {start \"a\"}}}");
  soldier_ = ActorTests::Spawn(*prototype);
  Actor::eFsm& forced = *soldier_->GetFsm();
  bool once = false;
  Recorder(forced).onState = [&forced, &once](int32_t part, const eTag& name, bool entering) {
    if (once || part >= 0 || entering || !(name == eTag("a"))) return;
    once = true;
    (void)forced.ForceState(eTag("c"));
  };
  EXPECT_EQ(CoreTests::FatalMessage([&] { forced.Update(); }), "next state not found");
}

}  // namespace

}  // namespace FsmWalkTests
