// The state machine in its actor and its neighbours: the interned names,
// the copy each spawned actor gets, the checksum, the actor's calls
// (attach, update, busy, events), and the entries through which boarding,
// weapons, inventory operations and the rules ask it.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "actor/fsm.h"
#include "actor/state_names.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "core/checksum.h"
#include "core/tags.h"
#include "entity/placement/placement_services.h"
#include "items/services.h"
#include "rules/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace FsmActorTests {

namespace {

using ActorTests::eFsmFixtures;
namespace Names = Actor::StateNames;

// Each test starts from basic.def read afresh as a prototype, and most tests spawn their own
// soldier from it, so a run never touches the definition the next test reads. Members are
// destroyed in reverse order: prototype_ lets go of its actor before fixtures_ and world_ are
// taken down, so keep it declared last.
class FsmActor : public testing::Test {
 protected:
  void SetUp() override { prototype_ = eFsmFixtures::Read("basic.def"); }
  // The current state is dereferenced unchecked, so the actor's machine must be loaded and
  // attached. A copy that has not been attached has no current state, as the copy test below
  // shows, and would crash here.
  static std::string Current(const eActor& actor) { return actor.GetFsm()->GetCurrentState()->name.GetText(); }

  ActorTests::eFakeWorld world_;
  eFsmFixtures fixtures_;
  tRef<eActor> prototype_;
};

// Compares each constant with its spelling twice, as text and as a handle, because the code
// compares handles and equal text alone would not prove that they match.
TEST(FsmNames, TheSixtyThreeNamesAreInterned) {
  struct eName {
    const eTag* constant;
    const char* text;
  };
  const eName names[] = {
      {&Names::kSwimIdle, "swim_idle"},
      {&Names::kBoard, "board"},
      {&Names::kBoarding, "boarding"},
      {&Names::kStand, "stand"},
      {&Names::kLie, "lie"},
      {&Names::kDead, "dead"},
      {&Names::kCommon, "common"},
      {&Names::kThrowoff, "throwoff"},
      {&Names::kNotStored, "not_stored"},
      {&Names::kStored, "stored"},
      {&Names::kRepair, "repair"},
      {&Names::kHealHead, "heal-head"},
      {&Names::kHealLeg, "heal-leg"},
      {&Names::kHealHand, "heal-hand"},
      {&Names::kHealing, "healing"},
      {&Names::kStopHealFast, "stop-heal-fast"},
      {&Names::kRotate, "rotate"},
      {&Names::kRotateL45, "rotate-l45"},
      {&Names::kRotateR45, "rotate-r45"},
      {&Names::kMove, "move"},
      {&Names::kSwitchMove, "switch-move"},
      {&Names::kStopMove, "stop-move"},
      {&Names::kAnimation, "animation"},
      {&Names::kIdle, "idle"},
      {&Names::kIdlePrepare, "idle-prepare"},
      {&Names::kRecoil, "recoil"},
      {&Names::kUp, "up"},
      {&Names::kDown, "down"},
      {&Names::kQuickDown, "quick-down"},
      {&Names::kQuickUp, "quick-up"},
      {&Names::kSquat, "squat"},
      {&Names::kSwim, "swim"},
      {&Names::kKick, "kick"},
      {&Names::kKnockDown, "knock-down"},
      {&Names::kKeepKnockDown, "keep-knock-down"},
      {&Names::kGrenadeLie, "grenade-lie"},
      {&Names::kGrenadeCover, "grenade-cover"},
      {&Names::kRush, "rush"},
      {&Names::kStepAsideLeft, "step-aside-left"},
      {&Names::kStepAsideRight, "step-aside-right"},
      {&Names::kBoardBegin, "board-begin"},
      {&Names::kUnboard, "unboard"},
      {&Names::kUnboardToWater, "unboard-to-water"},
      {&Names::kUnboardToGround, "unboard-to-ground"},
      {&Names::kPickupHand, "pickup-hand"},
      {&Names::kPickupStand, "pickup-stand"},
      {&Names::kGroundDrop, "ground-drop"},
      {&Names::kHoldNothing, "hold-nothing"},
      {&Names::kHoldItem, "hold-item"},
      {&Names::kHoldBack, "hold-back"},
      {&Names::kStopHoldBack, "stop-hold-back"},
      {&Names::kLookLeftIn, "look-left-in"},
      {&Names::kLookRightIn, "look-right-in"},
      {&Names::kLookSleftIn, "look-sleft-in"},
      {&Names::kLookSrightIn, "look-sright-in"},
      {&Names::kPeepLeftIn, "peep-left-in"},
      {&Names::kPeepRightIn, "peep-right-in"},
      {&Names::kLookOut, "look-out"},
      {&Names::kLooking, "looking"},
      {&Names::kSnipe, "snipe"},
      {&Names::kCover, "cover"},
      {&Names::kSquatHide, "squat-hide"},
      {&Names::kSquatCover, "squat-cover"},
  };
  // A new row has to change this number, the size expected after the loop and the test's name
  // together.
  static_assert(std::size(names) == 63);
  eTags distinct;
  for (const eName& name : names) {
    EXPECT_EQ(name.constant->GetText(), name.text);
    EXPECT_TRUE(*name.constant == eTag(name.text)) << name.text << " is the interned handle";
    distinct.Add(*name.constant);
  }
  EXPECT_EQ(distinct.Size(), 63u);
  // The constants ending in 2 repeat a name already in the table. They are checked for equality
  // here instead of getting rows, which would break the count of distinct names.
  EXPECT_TRUE(Names::kDead == Names::kDead2);
  EXPECT_TRUE(Names::kThrowoff == Names::kThrowoff2);
  EXPECT_TRUE(Names::kBoard == Names::kBoard2);
  // Private owners are names of their own.
  const eTag first = Actor::Fsm::NewPrivateOwner();
  const eTag second = Actor::Fsm::NewPrivateOwner();
  EXPECT_FALSE(first == second);
  // Searching backwards from position 0 can match only at position 0, so this tests that the text
  // starts with "#owner". The rest of the text is left open, since it has to differ from one owner
  // to the next.
  EXPECT_EQ(first.GetText().rfind("#owner", 0), 0u);
}

// Covers the way from a name in a definition to a handler object: Find gives the record, and the
// record's Create makes the handler.
TEST(FsmHandlers, TheRegistryFindsANameWithoutRegardToCase) {
  const Actor::Fsm::eHandlerRegistration* record = Actor::Fsm::eHandlerRegistration::Find("TeSt");
  // Fatal, because the lines below dereference the record.
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->name, "test");
  const std::unique_ptr<Actor::Fsm::eHandler> made = record->Create();
  EXPECT_NE(dynamic_cast<ActorTests::eRecordingHandler*>(made.get()), nullptr);
  EXPECT_EQ(made->GetName(), "test") << "a handler bears its record's name, not the caller's spelling";
  // A created handler belongs to nobody yet. The owner is set when its machine is attached to an
  // actor, which the next test checks on a spawned soldier.
  EXPECT_EQ(made->GetOwner(), nullptr);
  // The default handler's empty name is no record's.
  EXPECT_EQ(Actor::Fsm::eHandlerRegistration::Find(""), nullptr);
  // The whole name has to match; "tes", a mere beginning of "test", finds nothing.
  EXPECT_EQ(Actor::Fsm::eHandlerRegistration::Find("tes"), nullptr);
  EXPECT_TRUE(Actor::Fsm::DefaultHandler().GetName().empty());
}

// Separates what a copy takes over (states with their enabled flags, requests, subsets, start)
// from what it must begin without (owner, current state, phase, request owner).
TEST_F(FsmActor, ACopyHasTheDefinitionAndANewHandlerButNoneOfTheRun) {
  Actor::eFsm& original = *prototype_->GetFsm();
  // Selected before the spawn so that the enabled flags differ between states. They then have to
  // survive two copies, prototype to soldier and soldier to made, for the loop below to pass; with
  // every flag at its initial value a copy that forgot them would go unnoticed.
  original.SelectSubset(eTag("calm"));
  const tRef<eActor> soldier = ActorTests::Spawn(*prototype_);
  // Gives the soldier's machine a run of its own, so the empty owner, state and phase below show
  // that the copy leaves them behind and not merely that there was nothing to take.
  soldier->GetFsm()->Update();
  tRef<eResource> made = soldier->GetFsm()->Instance(eResource::CopyFlag);
  // The reference points into the resource that made holds, so made has to outlive it.
  const Actor::eFsm& copy = *static_cast<const Actor::eFsm*>(made.Get());
  EXPECT_TRUE(copy.IsLoaded());
  EXPECT_EQ(copy.GetOwner(), nullptr);
  EXPECT_EQ(copy.GetCurrentState(), nullptr);
  EXPECT_EQ(copy.GetPhase(), Actor::eFsm::PhaseLeft);
  EXPECT_EQ(copy.GetOwnerText(), Actor::Fsm::kOwnerNone);
  // A handler keeps a pointer to its owner, so two machines cannot share one. The copy gets a new
  // object found by the same name, "test".
  EXPECT_NE(copy.GetHandler(), soldier->GetFsm()->GetHandler());
  EXPECT_EQ(copy.GetHandler()->GetName(), "test");
  EXPECT_EQ(copy.GetStart(), original.GetStart());
  // Fatal, because the loop indexes both lists with one counter.
  ASSERT_EQ(copy.GetStates().size(), original.GetStates().size());
  for (size_t i = 0; i < copy.GetStates().size(); ++i) {
    EXPECT_EQ(copy.GetStates()[i].IsEnabled(), original.GetStates()[i].IsEnabled()) << i;
  }
  EXPECT_EQ(copy.GetRequests().size(), original.GetRequests().size());
  EXPECT_EQ(copy.GetSubsets().size(), 2u);
  // The spawned actor's own machine is a copy too, attached to it.
  EXPECT_NE(soldier->GetFsm(), &original);
  EXPECT_EQ(soldier->GetFsm()->GetOwner(), soldier.Get());
  EXPECT_EQ(soldier->GetFsm()->GetHandler()->GetOwner(), soldier.Get());
  EXPECT_EQ(original.GetOwner(), nullptr);
}

TEST_F(FsmActor, ACopyThatReadsMoreOfADefinitionLeavesTheOriginalAsItWas) {
  const Actor::eFsm& original = *prototype_->GetFsm();
  tRef<eResource> made = prototype_->GetFsm()->Instance(eResource::CopyFlag);
  Actor::eFsm& copy = *static_cast<Actor::eFsm*>(made.Get());
  // The text reopens "lie", which basic.def already has, and brings in "swim", which it lacks.
  // "lie" therefore goes from two exits to three, and the list of states grows by one.
  IoTests::eTextReader more("{state \"lie\" {tag \"rest\"} {to \"swim\"}} {state \"swim\" {to \"dead\"}}");
  copy.Load(*more);
  // The index is looked up in the original and used on both machines, which holds because reading
  // more text appends new states and leaves the existing indices alone.
  const int32_t lie = original.FindState(Names::kLie);
  EXPECT_EQ(copy.GetStates().size(), original.GetStates().size() + 1);
  EXPECT_EQ(copy.GetStates()[static_cast<size_t>(lie)].Exits().size(), 3u);
  EXPECT_EQ(original.GetStates()[static_cast<size_t>(lie)].Exits().size(), 2u);
  EXPECT_EQ(original.GetStates()[static_cast<size_t>(lie)].Tags(), Actor::Fsm::eNames{Names::kLie});
  EXPECT_EQ(original.FindState(Names::kSwim), -1);
  // Every state of the copy reads the copy's own links.
  for (size_t i = 0; i < original.GetStates().size(); ++i) {
    EXPECT_NE(copy.GetStates()[i].links, original.GetStates()[i].links) << i;
  }
}

// Copying is more lenient than reading: an unknown handler name in a definition is a loading
// error, while here it costs one warning and the copy goes on with the default.
TEST_F(FsmActor, ACopyOfAHandlerTheRegistryDoesNotKnowGetsTheDefault) {
  tRef<Actor::eFsm> machine(new Actor::eFsm(), kAdoptRef);
  machine->SetHandler(std::make_unique<Actor::Fsm::eHandler>());
  const CoreTests::eWarnings warnings;
  tRef<eResource> made = machine->Instance(eResource::CopyFlag);
  // Compares addresses: the copy points at the one shared default handler and does not make
  // another.
  EXPECT_EQ(static_cast<Actor::eFsm*>(made.Get())->GetHandler(), &Actor::Fsm::DefaultHandler());
  EXPECT_EQ(warnings.Count("Unknown Fsm handler"), 1u);
}

TEST_F(FsmActor, TheChecksumTakesTheCurrentStateAsFourLittleEndianBytes) {
  const tRef<eActor> soldier = ActorTests::Spawn(*prototype_);
  Actor::eFsm& fsm = *soldier->GetFsm();
  // The returned value is the index of the state now current. "lie" is 2 in basic.def, which is
  // where the first byte of the expected sum comes from.
  ASSERT_EQ(fsm.ForceState(Names::kLie), 2);
  eChecksum ours;
  fsm.AddToChecksum(ours);
  eChecksum expected;
  // Lowest byte first, whatever the machine's own byte order: index 2 gives 2, 0, 0, 0, and an
  // index of 258 would give 2, 1, 0, 0. Changing the width or order changes the sum even though
  // the state is the same.
  const uint8_t bytes[] = {2, 0, 0, 0};
  expected.Add(bytes, sizeof bytes);
  EXPECT_EQ(ours.GetValue(), expected.GetValue());
  // The actor folds it in after its own fields.
  eChecksum lying;
  soldier->AddToChecksum(lying);
  (void)fsm.ForceState(Names::kStand);
  // Nothing but the forced state comes between the two sums, so a difference can only come from
  // the machine's part.
  eChecksum standing;
  soldier->AddToChecksum(standing);
  EXPECT_NE(lying.GetValue(), standing.GetValue());
  // An unloaded machine adds nothing.
  eChecksum empty;
  tRef<Actor::eFsm>(new Actor::eFsm(), kAdoptRef)->AddToChecksum(empty);
  // kStart is the value of a sum to which nothing was added, so even four zero bytes for "no
  // state" would be noticed.
  EXPECT_EQ(empty.GetValue(), eChecksum::kStart);
}

TEST_F(FsmActor, TheActorAttachesUpdatesAndForwardsEventsToItsMachine) {
  const tRef<eActor> soldier = ActorTests::Spawn(*prototype_);
  Actor::eFsm& fsm = *soldier->GetFsm();
  EXPECT_EQ(Current(*soldier), "stand") << "Refresh attached it";
  EXPECT_TRUE(soldier->IsQuantable()) << "busy while the start state is entered";
  // Drops what spawning wrote, so the journal holds only the calls made by the single quant below.
  world_.ClearJournal();
  soldier->NextQuant();
  // The list is compared whole: one quant must update the machine exactly once, not merely at
  // least once.
  EXPECT_EQ(world_.Journal({"Actor::eFsm::"}), std::vector<std::string>{"Actor::eFsm::Update"});
  EXPECT_EQ(fsm.GetPhase(), Actor::eFsm::PhaseEntered);
  EXPECT_TRUE(fsm.IsStarted());
  EXPECT_FALSE(fsm.IsBusy());
  EXPECT_FALSE(soldier->IsQuantable()) << "a resting machine needs no quants";
  // Entering the start state may have left entries in the handler's log; clearing it leaves the
  // forwarded event as the sole one expected.
  ActorTests::Recorder(fsm).log.clear();
  eEntityEvent event{eEntity::EventAnimation, 3, 0};
  soldier->HandleEvent(event);
  EXPECT_EQ(ActorTests::Recorder(fsm).log, std::vector<std::string>{"event 5 3"});
}

TEST_F(FsmActor, TheWalkersCallsTakeTheSoldierIntoBoardingAndBack) {
  const tRef<eActor> soldier = ActorTests::Spawn(*prototype_);
  soldier->NextQuant();
  Entity::eOrderCalls& walker = Entity::OrderCalls();
  // As the walker does it (src/entity/placement/boarder_walker.cpp).
  EXPECT_TRUE(walker.request(soldier.Get(), 1, "board-begin", 2, "none"));
  walker.forceState(soldier.Get(), "boarding");
  walker.applyState(soldier.Get());
  EXPECT_EQ(Current(*soldier), "boarding");
  walker.forceState(soldier.Get(), "walk");  // no such state here: nothing changes
  walker.applyState(soldier.Get());
  // A request that needs a change of state answers false at first, yet its text owns the machine
  // at once. The quant makes the change, and repeating the same request then answers true, so
  // callers ask again until it does.
  EXPECT_FALSE(walker.request(soldier.Get(), 3, "move", 0, "walker"));
  EXPECT_EQ(soldier->GetFsm()->GetOwnerText().GetText(), "walker");
  soldier->NextQuant();
  EXPECT_EQ(Current(*soldier), "move");
  EXPECT_TRUE(walker.request(soldier.Get(), 3, "move", 0, "walker"));
  walker.endRequest(soldier.Get(), "walker");
  EXPECT_EQ(soldier->GetFsm()->GetOwnerText(), Actor::Fsm::kOwnerNone);
  // Ending the request by the owner's text frees the machine and also takes the request out of its
  // reached status, so a later request for "move" starts anew.
  EXPECT_EQ(soldier->GetFsm()->RequestStatus(Names::kMove), Actor::eFsm::StatusInactive);
  walker.forceState(soldier.Get(), "stand");
  walker.applyState(soldier.Get());
  EXPECT_EQ(Current(*soldier), "stand");
  // No quant has run since the state was forced, so a forced and applied state has settled
  // already, unlike the start state, which keeps a new soldier busy until its first quant.
  EXPECT_FALSE(soldier->GetFsm()->IsBusy());
}

// Three services reach the same machine by different tables of calls, so what one of them does,
// such as taking ownership, has to be visible to the others.
TEST_F(FsmActor, WeaponsOperationsAndRulesAskTheMachineThroughTheirEntries) {
  const tRef<eActor> soldier = ActorTests::Spawn(*prototype_);
  soldier->NextQuant();
  Actor::Weapon::eActorCalls& weapon = Actor::Weapon::ActorCalls();
  Inventory::eOperationOwnerCalls& operation = Inventory::OperationOwnerCalls();
  // A weapon's request takes the free machine for its text.
  EXPECT_FALSE(weapon.fsmRequest(soldier.Get(), 3, Names::kLie, "fire"));
  soldier->NextQuant();
  EXPECT_TRUE(weapon.fsmRequest(soldier.Get(), 3, Names::kLie, "fire"));
  EXPECT_EQ(soldier->GetFsm()->GetOwnerText().GetText(), "fire");
  EXPECT_TRUE(operation.stateHasTag(soldier.Get(), Names::kLie));
  EXPECT_FALSE(operation.stateHasTag(soldier.Get(), Names::kStand));
  // "lie" is the state's only tag, its own name, since basic.def gives it no other.
  EXPECT_EQ(Rules::BrainCalls().currentStateTags(soldier.Get()).ToString(' '), "lie");
  weapon.fsmCancel(soldier.Get(), "fire");
  EXPECT_EQ(soldier->GetFsm()->GetOwnerText(), Actor::Fsm::kOwnerNone);
  // An operation's owner mode is its own: with mode 1 and a text that does
  // not own the machine the request waits.
  EXPECT_FALSE(operation.request(soldier.Get(), 1, Names::kStand, 1, "drop"));
  EXPECT_EQ(Current(*soldier), "lie");
  operation.cancel(soldier.Get(), "drop");
  // Cancelling by the text that made the request removes it even though that text never came to
  // own the machine. Otherwise the waiting "stand" could still be carried out later.
  EXPECT_EQ(soldier->GetFsm()->RequestStatus(Names::kStand), Actor::eFsm::StatusInactive);
  // With both numbers 0 the request answers true on the first call, where the weapon's request for
  // "lie" needed a quant and a second call. The state is looked at only after the quant.
  EXPECT_TRUE(operation.request(soldier.Get(), 0, Names::kStand, 0, "drop"));
  soldier->NextQuant();
  EXPECT_EQ(Current(*soldier), "stand");
  // An actor without a machine fulfils everything and has no tags.
  const tRef<eActor> plain = world_.NewActor();
  EXPECT_TRUE(weapon.fsmRequest(plain.Get(), 3, Names::kLie, "fire"));
  EXPECT_TRUE(operation.request(plain.Get(), 1, Names::kLie, 0, "pick"));
  EXPECT_TRUE(Entity::OrderCalls().request(plain.Get(), 3, "move", 0, "walker"));
  EXPECT_FALSE(operation.stateHasTag(plain.Get(), Names::kLie));
  EXPECT_TRUE(Rules::BrainCalls().currentStateTags(plain.Get()).IsEmpty());
}

}  // namespace

}  // namespace FsmActorTests
