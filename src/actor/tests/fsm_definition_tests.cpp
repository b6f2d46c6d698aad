// The state machine's definition: the fixtures read cleanly, the closing
// checks' warnings, the loading errors, and what the blocks make of the
// states, exits, subsets and switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/fsm.h"
#include "actor/state_names.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace FsmDefinitionTests {

namespace {

using ActorTests::eFsmFixtures;
using ActorTests::ReadDescription;
using ActorTests::Spawn;

// The lines of the warnings that name the state machine's checks.
std::vector<std::string> FsmWarnings(const CoreTests::eWarnings& warnings) {
  // Keeps the part of a warning from "fsm: " up to the first " (", so the expected texts need not
  // repeat the source location. The "transition(s)" in some messages survives because no space
  // stands before its bracket; a message with " (" in its own text would be cut short.
  std::vector<std::string> found;
  for (const std::string& line : warnings.Lines()) {
    const size_t at = line.find("fsm: ");
    if (at == std::string::npos) continue;
    const size_t end = line.find(" (", at);
    found.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return found;
}

// Gives the exits as state indices in stored order, duplicates included. The state must exist:
// FindState answers -1 for an unknown name, which as a size_t would index far outside the list.
std::vector<int32_t> Exits(const Actor::eFsm& fsm, const char* state) {
  return fsm.GetStates()[static_cast<size_t>(fsm.FindState(eTag(state)))].Exits();
}

// Answers -1 for a name the machine does not have, so comparing two failed lookups would pass; use
// it for states the definition mentions.
int32_t Index(const Actor::eFsm& fsm, const char* state) { return fsm.FindState(eTag(state)); }

// Unlike the actor tests, there is no common prototype: each test reads the file or inline text
// that shows its one point.
class FsmDefinition : public testing::Test {
 protected:
  ActorTests::eFakeWorld world_;
  eFsmFixtures fixtures_;
};

TEST_F(FsmDefinition, TheFixturesReadWithoutWarnings) {
  for (const char* file : {"basic.def", "split.def", "extension.def"}) {
    SCOPED_TRACE(file);
    // Has to exist before the read, since the warnings come while the definition loads. One per
    // pass keeps a file's warnings from counting against the next.
    const CoreTests::eWarnings warnings;
    const tRef<eActor> soldier = eFsmFixtures::Read(file);
    // Fatal, so a file that fails to load ends the whole test, not just this pass of the loop.
    ASSERT_TRUE(soldier && soldier->HasRealFsm());
    EXPECT_EQ(FsmWarnings(warnings), std::vector<std::string>{});
    EXPECT_EQ(soldier->GetFsm()->GetHandler()->GetName(), "test");
  }
}

TEST_F(FsmDefinition, TheClosingChecksWarnAboutEachFault) {
  struct eCase {
    const char* file;
    std::vector<std::string> warnings;
  };
  // The lists are compared whole and in order, so each file must hold its one kind of fault and no
  // other. In check_dead_count.def both sides of the rule appear: a state should have exactly one
  // transition to "dead", and 2 as well as 0 draw a warning.
  const eCase cases[] = {
      {"check_not_exist.def", {"fsm: state \"ghost\" not exist, but referenced"}},
      {"check_no_exit.def", {"fsm: state \"stuck\" has no exit"}},
      {"check_dead_count.def",
       {"fsm: state \"twice\" - 2 transition(s) to \"dead\"", "fsm: state \"never\" - 0 transition(s) to \"dead\""}},
      {"check_no_path.def", {"fsm: state \"island\" - no path from \"start\""}},
      {"check_no_start.def", {"fsm: no start state"}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    const CoreTests::eWarnings warnings;
    const tRef<eActor> soldier = eFsmFixtures::Read(c.file);
    EXPECT_TRUE(soldier->HasRealFsm()) << "the checks change nothing";
    EXPECT_EQ(FsmWarnings(warnings), c.warnings);
  }
}

TEST_F(FsmDefinition, LoadingErrorsAreFatalWithTheMachinesSource) {
  struct eCase {
    const char* file;
    const char* message;
    const char* source;
  };
  // The box names the source in lower case, as it names every source file.
  const eCase cases[] = {
      {"error_unknown_handler.def", "Unknown Fsm handler", "eactorfsm"},
      {"error_handler_twice.def", "Fsm handler already declared", "eactorfsm"},
      {"error_unexpected_token.def", "unexpected token", "eactorfsm"},
      {"error_split_undefined.def", "SplitCount value is undefined", "eactorfsm"},
      {"error_wrong_part.def", "Wrong part number", "eactorfsm"},
      {"error_from_expected.def", "from keyword expected", "eactorfsm"},
      {"error_subset_undefined.def", "subset `calm` is undefined", "eactorfsm"},
      {"error_split_order.def", "split must come before the first state", "eactorfsm"},
      {"error_split_count.def", "SplitCount value 1000000 is out of range", "eactorfsm"},
      // The resource layer's own bound on nested extension files.
      {"error_extension_ring.def", "Extension files are nested more than 16 deep", "resource.cpp"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    // The read is expected to raise; the returned actor is discarded because only the message
    // matters.
    const std::string text = CoreTests::RaisedMessage([&] { (void)eFsmFixtures::Read(c.file); });
    // Only the first line is examined. If there is no line break, find gives npos and substr keeps
    // the whole text.
    const std::string first = text.substr(0, text.find('\n'));
    // Cuts at the last " (", where the location begins, so brackets inside the message itself
    // would be kept. The next check then looks for the source name between " (" and a comma,
    // leaving the line number free to change.
    EXPECT_EQ(first.substr(0, first.rfind(" (")), c.message);
    EXPECT_NE(first.find(std::string(" (") + c.source + ", "), std::string::npos) << first;
  }
}

TEST_F(FsmDefinition, NamesAreCaseBlindAndEveryMentionMakesAState) {
  const tRef<eActor> soldier = eFsmFixtures::Read("basic.def");
  const Actor::eFsm& fsm = *soldier->GetFsm();
  EXPECT_EQ(fsm.GetStates().size(), 6u) << "\"Stand\" and \"stand\" are one state";
  EXPECT_EQ(fsm.GetStart(), Index(fsm, "stand"));
  // Indices follow the order of first mention, so index 0 is the first state the file names. Other
  // tests rely on this when they use indices directly.
  EXPECT_EQ(fsm.StateNameAt(0), Actor::StateNames::kStand);
  EXPECT_EQ(fsm.GetRequests().size(), 5u);
  // FindRequest returns a pointer that is dereferenced unchecked here, so removing "move" from
  // basic.def would crash the test instead of failing it.
  const Actor::Fsm::eRequest& move = *fsm.FindRequest(Actor::StateNames::kMove);
  EXPECT_EQ(move.duration, 3);
  EXPECT_EQ(move.exit, Actor::StateNames::kStand);
  EXPECT_EQ(move.kind, 1) << "a record read from the file starts as kind 1";
  EXPECT_EQ(fsm.FindRequest(Actor::StateNames::kDead)->priority, 5);
  EXPECT_EQ(fsm.FindRequest(Actor::StateNames::kDead)->interrupt, 1);
  // A state named only in a link or an exit exists, undeclared.
  const tRef<eActor> named =
      ReadDescription("{actor {Fsm {state \"a\" {to \"b\"}} {switch \"w\" {link \"c\" \"a\"}}}}");
  const Actor::eFsm& mentioned = *named->GetFsm();
  // In order of mention "a" is 0, "b" is 1 through the exit and "c" is 2 through the link. Only
  // "a" has a state block of its own, hence the declared flags below.
  ASSERT_EQ(mentioned.GetStates().size(), 3u);
  EXPECT_TRUE(mentioned.GetStates()[0].IsDeclared());
  EXPECT_FALSE(mentioned.GetStates()[1].IsDeclared());
  EXPECT_TRUE(mentioned.GetStates()[2].IsEnabled());
  // -1 stands for no transit, the same value that FindState gives for no such state.
  EXPECT_EQ(mentioned.GetStates()[2].transit, -1);
}

TEST_F(FsmDefinition, TransitIsAnExitTooAndExitsKeepTheirDuplicates) {
  const tRef<eActor> soldier = ActorTests::ReadDescription(
      "{actor {Fsm {state \"a\" {to \"b\"} {transit \"b\"} {to \"c\"}} {state \"b\"} {state \"c\" {from \"b\"}}}}");
  const Actor::eFsm& fsm = *soldier->GetFsm();
  const int32_t b = Index(fsm, "b");
  const int32_t c = Index(fsm, "c");
  // In reading order: the first "to" adds b, "transit" adds b again, the last "to" adds c. With b
  // at 1 and c at 2 that is 1, 1, 2; removing duplicates would change the list.
  EXPECT_EQ(Exits(fsm, "a"), (std::vector<int32_t>{b, b, c}));
  EXPECT_EQ(fsm.GetStates()[0].transit, b);
  EXPECT_EQ(Exits(fsm, "b"), std::vector<int32_t>{c}) << "from adds this state to the exits of the other";
}

TEST_F(FsmDefinition, FromTaggedReachesTheStatesKnownSoFar) {
  const tRef<eActor> soldier = ActorTests::ReadDescription(
      "{actor {Fsm {state \"a\" {tag \"x\"}} {state \"b\" {tag \"y\"} {fromTagged}} {state \"c\" {tag \"x\"}}"
      " {state \"d\" {fromTagged \"x\" \"x\"}}}}");
  const Actor::eFsm& fsm = *soldier->GetFsm();
  const int32_t b = Index(fsm, "b");
  const int32_t d = Index(fsm, "d");
  // No tags: every state known when "b" is read, "b" itself included.
  EXPECT_EQ(Exits(fsm, "a"), (std::vector<int32_t>{b, d}));
  EXPECT_EQ(Exits(fsm, "b"), std::vector<int32_t>{b});
  EXPECT_EQ(Exits(fsm, "c"), std::vector<int32_t>{d}) << "declared after \"b\": no exit to it";
  EXPECT_TRUE(Exits(fsm, "d").empty());
}

TEST_F(FsmDefinition, ARuleWithoutTagsTakesEveryStateAndTheLastMatchingRuleDecides) {
  const tRef<eActor> soldier = Spawn(*eFsmFixtures::Read("basic.def"));
  Actor::eFsm& fsm = *soldier->GetFsm();
  // Reads the flags anew at each call through the captured reference, so one helper serves before
  // and after each selection.
  auto enabled = [&fsm] {
    std::string names;
    for (const Actor::Fsm::eState& state : fsm.GetStates()) {
      if (state.IsEnabled()) names += state.name.GetText() + " ";
    }
    return names;
  };
  fsm.SelectSubset(eTag("default"));
  // basic.def has six states and five are listed: "lie", at index 2, is the one that "default"
  // leaves disabled.
  EXPECT_EQ(enabled(), "stand move common dead boarding ") << "in index order";
  // "calm" copies the rules of "default", disables every state, then
  // enables those tagged "stand".
  fsm.SelectSubset(eTag("Calm"));
  EXPECT_EQ(enabled(), "stand ");
  const CoreTests::eWarnings warnings;
  fsm.SelectSubset(eTag("nowhere"));
  // The capture starts after the two valid selections, so the single warning belongs to "nowhere".
  EXPECT_EQ(warnings.Count("subset `nowhere` not found"), 1u);
  EXPECT_EQ(enabled(), "stand ") << "an unknown subset changes nothing";
}

TEST_F(FsmDefinition, ARequestsSwitchValueChoosesTheDirection) {
  const tRef<eActor> soldier = ActorTests::ReadDescription(
      "{actor {Fsm {state \"a\"} {switch \"w\" {link \"a\" \"b\"}} {request \"on\" {switch \"w\" 1}}"
      " {request \"off\" {switch \"w\" 0}}}}");
  const Actor::eFsm& fsm = *soldier->GetFsm();
  const Actor::Fsm::eSwitch& w = fsm.GetSwitches()[0];
  const Actor::Fsm::eRequest& on = *fsm.FindRequest(eTag("on"));
  const Actor::Fsm::eRequest& off = *fsm.FindRequest(eTag("off"));
  EXPECT_EQ(on.switchIndex, 0);
  EXPECT_EQ(w.Map(Index(fsm, "a"), on.switchDirection), Index(fsm, "b")) << "1 maps first to second";
  EXPECT_EQ(w.Map(Index(fsm, "b"), off.switchDirection), Index(fsm, "a")) << "0 maps second to first";
  // A direction maps one way only. "b" is never the first of a pair, so going from first to second
  // finds nothing and gives -1.
  EXPECT_EQ(w.Map(Index(fsm, "b"), on.switchDirection), -1);
}

TEST_F(FsmDefinition, ASplitSwitchPairsTheStatesThatDifferInItsPartOnly) {
  const tRef<eActor> soldier = eFsmFixtures::Read("split.def");
  const Actor::eFsm& fsm = *soldier->GetFsm();
  EXPECT_EQ(fsm.GetPartCount(), 2);
  EXPECT_EQ(fsm.GetStates()[0].PartNames(), (Actor::Fsm::eNames{eTag("a"), eTag("up")}));
  std::string pairs;
  // The pairs are spelled out in stored order, so the comparison checks the order as well as the
  // contents. For instance, "stand_a" pairs with "stand_b" because only the part that the switch
  // names differs.
  for (const Actor::Fsm::eSwitchPair& pair : fsm.GetSwitches()[0].pairs) {
    pairs += fsm.StateNameAt(pair.first).GetText() + ">" + fsm.StateNameAt(pair.second).GetText() + " ";
  }
  // The link first, then every "a" state with its "b" twin; "lie" and
  // "dead" have none.
  EXPECT_EQ(pairs, "dead>dead stand_a>stand_b walk_a>walk_b ");
}

TEST_F(FsmDefinition, AnExtensionFileSuppliesBlocksInPlace) {
  const tRef<eActor> soldier = Spawn(*eFsmFixtures::Read("extension.def"));
  Actor::eFsm& fsm = *soldier->GetFsm();
  ASSERT_EQ(fsm.GetRequests().size(), 2u);
  // The request with priority 2 comes first in the list, so the order in which the blocks are read
  // can be seen here.
  EXPECT_EQ(fsm.GetRequests()[0].priority, 2);
  // The first update finishes entering the start state. The request then answers false, as the
  // move still has to happen, and the second update carries it out.
  fsm.Update();
  EXPECT_FALSE(fsm.Request(3, Actor::StateNames::kMove, 2, Actor::Fsm::kOwnerNone));
  fsm.Update();
  EXPECT_EQ(fsm.GetCurrentState()->name, Actor::StateNames::kMove);
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kMove), Actor::eFsm::StatusReached);
}

TEST_F(FsmDefinition, AMachineWithoutStatesStaysUnloadedAndFulfilsEveryRequest) {
  const tRef<eActor> soldier = ActorTests::ReadDescription("{actor {Fsm \"test\" {request \"move\"}}}");
  Actor::eFsm& fsm = *soldier->GetFsm();
  EXPECT_FALSE(fsm.IsLoaded());
  // The actor does have a machine object, or the calls here would have nothing to act on. Code
  // that needs states has to ask HasRealFsm, not whether the pointer is set.
  EXPECT_FALSE(soldier->HasRealFsm());
  EXPECT_TRUE(fsm.Request(3, Actor::StateNames::kMove, 2, Actor::Fsm::kOwnerNone));
  EXPECT_TRUE(fsm.Request(1, eTag("bogus"), 2, Actor::Fsm::kOwnerNone)) << "not even looked up";
  // The status stays inactive although the request was just answered with true: an unloaded
  // machine records nothing, so only the return value tells the caller that it is fulfilled.
  EXPECT_EQ(fsm.RequestStatus(Actor::StateNames::kMove), Actor::eFsm::StatusInactive);
  EXPECT_FALSE(fsm.IsBusy());
}

}  // namespace

}  // namespace FsmDefinitionTests
