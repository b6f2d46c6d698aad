// Requests on the soldier of basic.def: ageing by kind, priorities, held
// requests that keep the machine, owners and their release, the empty
// name, undefined names, events at a request's end, and requests made
// before the machine is attached.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "actor/fsm.h"
#include "actor/state_names.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace FsmRequestTests {

namespace {

using ActorTests::eFsmFixtures;

// One call and what the machine shows after it. Calls: "update",
// "request <kind> <name> <mode> <owner>", "cancel <owner>", "release
// <name>", "force <state>"; the name "-" is the empty name. `answer` is
// the request's answer (-1: not checked); a null or negative field is not
// checked; `status` is "<name>=<status>".
struct eStep {
  // The words are split at white space by RunCall, so a call is written with single words, for
  // example "request 2 move 2 none" for kind 2, name "move", mode 2 and owner "none".
  const char* call;
  // Only a "request" call yields 0 or 1; the other verbs return -1 from RunCall, so their steps
  // must leave this at -1.
  int answer;
  const char* state;
  int phase;
  const char* owner;
  // Split at the first '=': "board-begin=2" asks for the status of "board-begin" and expects 2,
  // and "-=0" asks for that of the empty name.
  const char* status;
};

// The steps run in order on one machine, so each expectation builds on all the steps before it;
// inserting or moving a step changes what the later ones must show.
struct eScenario {
  const char* name;
  std::vector<eStep> steps;
};

// A word read from a stream can't be empty, so "-" stands in for the empty name. Owners don't pass
// through here: a "-" as owner would be an ordinary tag.
eTag Name(const std::string& word) { return word == "-" ? eTag() : eTag(word); }

// Runs the call; the request's answer, or -1.
int RunCall(Actor::eFsm& fsm, const std::string& call) {
  std::istringstream words(call);
  std::string verb;
  std::string name;
  words >> verb;
  if (verb == "update") {
    fsm.Update();
  } else if (verb == "request") {
    // The kinds as the scenarios use them: 0 is one-shot, 1 must be repeated to stay, 2 is timed
    // and 3 is held until it is released. Mode 0 takes the machine for the owner, mode 1 gives it
    // back when the request ends, and mode 2 goes with requests that take no ownership.
    int kind = 0;
    int mode = 0;
    std::string owner;
    words >> kind >> name >> mode >> owner;
    return fsm.Request(kind, Name(name), mode, eTag(owner)) ? 1 : 0;
  } else if (verb == "cancel") {
    words >> name;
    fsm.CancelRequests(eTag(name));
  } else if (verb == "release") {
    words >> name;
    fsm.ReleaseRequest(Name(name));
  } else if (verb == "force") {
    words >> name;
    (void)fsm.ForceState(eTag(name));
  } else {
    // A misspelt verb fails the test but doesn't stop it; the remaining steps still run, so read
    // the first failure of a scenario first.
    ADD_FAILURE() << "no such call: " << call;
  }
  return -1;
}

// The order of the members matters: fixtures_ mounts the folder in its constructor, before SetUp
// reads "basic.def" from it, and prototype_, declared last, is released before the folder is
// unmounted.
class FsmRequests : public testing::Test {
 protected:
  void SetUp() override { prototype_ = eFsmFixtures::Read("basic.def"); }
  // A soldier at rest in "stand".
  tRef<eActor> Soldier() {
    tRef<eActor> soldier = ActorTests::Spawn(*prototype_);
    // Spawning only attaches the machine; this update enters the start state. Without it the
    // scenarios would begin in a pending entry and their first phases would differ.
    soldier->GetFsm()->Update();
    return soldier;
  }

  ActorTests::eFakeWorld world_;
  eFsmFixtures fixtures_;
  tRef<eActor> prototype_;
};

// Each row is a call and the state after it. Take the timed request on "move": the request gives
// status 2 (active), the first update reaches it (3), the second and third keep it at 3, and the
// fourth ends it (1) with the machine back in "stand". In the priority scenario "dead" falls from
// 3 back to 2 when "lie" displaces it, so a displaced held request waits on and isn't dropped.
TEST_F(FsmRequests, ScenariosOfKindsPrioritiesAndOwners) {
  const eScenario scenarios[] = {
      {"a repeated request not repeated is released by the next update",
       {{"request 1 lie 2 none", 0, "lie", 0, "none", "lie=2"},
        {"update", -1, "lie", 2, nullptr, "lie=3"},
        {"update", -1, "lie", 2, nullptr, "lie=1"}}},
      {"a repeated request repeated after it was reached ends with a yes",
       {{"request 1 lie 2 none", 0, "lie", 0, nullptr, nullptr},
        {"update", -1, "lie", 2, nullptr, "lie=3"},
        {"request 1 lie 2 none", 1, "lie", 2, nullptr, "lie=1"}}},
      {"a timed request of duration 3 survives three updates, and its exit follows",
       {{"request 2 move 2 none", 0, "move", 0, nullptr, "move=2"},
        {"update", -1, "move", 2, nullptr, "move=3"},
        {"update", -1, "move", 2, nullptr, "move=3"},
        {"update", -1, "move", 2, nullptr, "move=3"},
        {"update", -1, "stand", 2, "none", "move=1"}}},
      {"a held request of priority 5 keeps the machine against 1, not against 6",
       {{"request 3 dead 2 none", 0, "dead", 0, nullptr, "dead=2"},
        {"update", -1, "dead", 2, "none", "dead=3"},
        {"request 3 stand 2 none", 0, "dead", 2, nullptr, "stand=2"},
        {"update", -1, "dead", 2, nullptr, "stand=2"},
        {"request 3 lie 2 none", 0, "stand", 0, nullptr, "dead=2"},
        {"update", -1, "lie", 2, nullptr, "lie=3"},
        {"update", -1, "lie", 2, nullptr, "dead=2"}}},
      {"equal priorities are served in the order of their blocks",
       {{"force lie", -1, "lie", 0, nullptr, nullptr},
        {"request 3 board-begin 2 none", 0, "lie", 0, nullptr, "board-begin=2"},
        {"request 3 move 2 none", 0, "lie", 0, nullptr, "move=2"},
        {"update", -1, "move", 2, nullptr, "move=3"},
        {"update", -1, "move", 2, nullptr, "board-begin=2"}}},
      {"owner mode 0 waits while the machine is owned; mode 1 frees it when it ends",
       {{"request 0 lie 0 fire", 1, "lie", 0, "fire", nullptr},
        {"update", -1, "lie", 2, "fire", "lie=1"},
        {"request 3 move 0 walker", 0, "lie", 2, "fire", "move=2"},
        {"update", -1, "lie", 2, "fire", "move=2"},
        {"request 0 stand 1 fire", 1, "stand", 0, "fire", nullptr},
        {"update", -1, "move", 2, "walker", "move=3"},
        {"cancel walker", -1, "move", 2, "none", "move=1"}}},
      {"a freed machine waits for the next planning; the empty name plans",
       {{"request 0 lie 0 fire", 1, "lie", 0, "fire", nullptr},
        {"update", -1, "lie", 2, "fire", nullptr},
        {"request 3 move 0 walker", 0, "lie", 2, "fire", "move=2"},
        {"cancel fire", -1, "lie", 2, "none", "move=2"},
        {"update", -1, "lie", 2, "none", "move=2"},
        {"request 1 - 2 none", 1, "stand", 0, "walker", "-=0"},
        {"update", -1, "move", 2, "walker", "move=3"}}},
      {"the empty name is fulfilled at once, never held and never aged",
       {{"request 3 - 2 walker", 1, "stand", 2, "none", "-=0"},
        {"request 2 - 2 none", 1, "stand", 2, "none", "-=0"},
        {"update", -1, "stand", 2, "none", "-=0"},
        {"request 0 - 0 none", 1, "stand", 2, "none", "-=0"}}},
      {"releasing a reached timed request requests its exit",
       {{"request 2 move 2 none", 0, "move", 0, nullptr, nullptr},
        {"update", -1, "move", 2, nullptr, "move=3"},
        {"release move", -1, "stand", 0, nullptr, "move=1"},
        {"release -", -1, "stand", 0, nullptr, nullptr},
        {"release bogus", -1, "stand", 0, nullptr, nullptr},
        {"update", -1, "stand", 2, "none", "stand=1"}}},
  };
  for (const eScenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // A fresh soldier for every scenario, so no request, owner or forced state reaches the next
    // one.
    const tRef<eActor> soldier = Soldier();
    Actor::eFsm& fsm = *soldier->GetFsm();
    for (const eStep& step : scenario.steps) {
      SCOPED_TRACE(step.call);
      const int answer = RunCall(fsm, step.call);
      if (step.answer >= 0) {
        EXPECT_EQ(answer, step.answer);
      }
      if (step.state) {
        // The current state is null until the machine is attached; Soldier() has done that, so it
        // can be read here without a check.
        EXPECT_EQ(fsm.GetCurrentState()->name.GetText(), step.state);
      }
      if (step.phase >= 0) {
        EXPECT_EQ(fsm.GetPhase(), step.phase);
      }
      if (step.owner) {
        EXPECT_EQ(fsm.GetOwnerText().GetText(), step.owner);
      }
      if (step.status) {
        const std::string status = step.status;
        const size_t equals = status.find('=');
        // For "lie=3" the part before '=' goes through Name and the part after it through stoi; a
        // status without a number would throw there.
        EXPECT_EQ(fsm.RequestStatus(Name(status.substr(0, equals))), std::stoi(status.substr(equals + 1)));
      }
    }
    fsm.ReleaseAll();
    // Releasing a reached request may itself ask for the state's exit, so a busy machine is
    // accepted as long as it is in transition; busy while at rest would mean that a request
    // survived ReleaseAll.
    EXPECT_FALSE(fsm.IsBusy() && !fsm.IsInTransition()) << "no request is left active";
  }
}

// Both ways to make a request must reject a name the description doesn't define, with the same
// message. The empty name is no such case: it is fulfilled at once.
TEST_F(FsmRequests, AnUndefinedNameIsFatal) {
  const tRef<eActor> soldier = Soldier();
  EXPECT_EQ(
      CoreTests::FatalMessage([&] { (void)soldier->GetFsm()->Request(1, eTag("bogus"), 2, Actor::Fsm::kOwnerNone); }),
      "unknown request - bogus");
  EXPECT_EQ(CoreTests::FatalMessage([&] { soldier->GetFsm()->RequestWithEvent(eTag("bogus"), 7); }),
            "unknown request - bogus");
}

TEST_F(FsmRequests, ARequestWithAnEventSendsItToTheActorWhenItEnds) {
  const tRef<eActor> soldier = Soldier();
  Actor::eFsm& fsm = *soldier->GetFsm();
  ActorTests::eRecordingHandler& handler = ActorTests::Recorder(fsm);
  // Drops what was logged while the soldier came to rest, so that the comparisons below see only
  // the effect of the two requests.
  handler.log.clear();
  fsm.RequestWithEvent(Actor::StateNames::kLie, 7);
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kLie), Actor::eFsm::StatusActive);
  // A second call sends the pending event at once and waits with its own.
  fsm.RequestWithEvent(Actor::StateNames::kLie, 8);
  // "-stand" comes from the first call, which already leaves the state, and "event 5 7" from the
  // second, which displaces the pending 7. In the logged text 5 is the event's kind and 7 the
  // number given with the request.
  EXPECT_EQ(handler.log, (std::vector<std::string>{"-stand", "event 5 7"}));
  handler.log.clear();
  fsm.Update();
  // The state is entered before the event is sent, so a client that acts on the event finds the
  // machine already in "lie".
  EXPECT_EQ(handler.log, (std::vector<std::string>{"+lie", "event 5 8"})) << "the entity event reaches the handler";
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kLie), Actor::eFsm::StatusInactive);
  handler.log.clear();
  fsm.RequestWithEvent(eTag(), 9);
  // The log holds the event alone: the empty name moves no state, so there is nothing to leave or
  // enter.
  EXPECT_EQ(handler.log, std::vector<std::string>{"event 5 9"}) << "the empty name ends at once";
}

// Takes a copy of the machine without an actor, to show that requests are stored before Attach and
// served by the first update after it.
TEST_F(FsmRequests, RequestsBeforeAttachWaitForIt) {
  tRef<eResource> copy = prototype_->GetFsm()->Instance(eResource::CopyFlag);
  // A plain reference into the object that `copy` owns, so `copy` has to stay alive for the whole
  // test.
  Actor::eFsm& fsm = *static_cast<Actor::eFsm*>(copy.Get());
  const eTag& none = Actor::Fsm::kOwnerNone;
  EXPECT_FALSE(fsm.Request(3, Actor::StateNames::kLie, 2, none));
  EXPECT_FALSE(fsm.Request(0, Actor::StateNames::kMove, 2, none)) << "unreached, even one-shot";
  // The empty name needs no state to be reached, so it answers yes even without an actor, unlike
  // the two requests before it.
  EXPECT_TRUE(fsm.Request(1, eTag(), 2, none));
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kLie), Actor::eFsm::StatusActive);
  EXPECT_EQ(fsm.GetCurrentState(), nullptr);
  fsm.Update();
  EXPECT_EQ(fsm.GetCurrentState(), nullptr) << "nothing steps before Attach";
  const tRef<eActor> soldier = world_.NewActor(false);
  fsm.Attach(soldier.Get());
  // Attach puts the machine in its start state and doesn't yet serve the waiting requests; the
  // update after it does.
  EXPECT_EQ(fsm.GetCurrentState()->name, Actor::StateNames::kStand);
  fsm.Update();
  // The highest priority first: "lie" (6) is held there.
  EXPECT_EQ(fsm.GetCurrentState()->name, Actor::StateNames::kLie);
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kLie), Actor::eFsm::StatusReached);
  // "move" was not lost when "lie" won: it stays active behind the held request.
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kMove), Actor::eFsm::StatusActive);
}

}  // namespace

}  // namespace FsmRequestTests
