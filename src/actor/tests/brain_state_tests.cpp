// The brain states: the registry, the chain operations and their events,
// the notify order, wanted order keys, active tags, paths and logged texts,
// on a recording root "R" with the two sub-states "S" and "U".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/brain_state.h"
#include "actor/notify_state_order.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/fake_world.h"
#include "core/console.h"
#include "mission/commands/services.h"
#include "order/complex_order.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace BrainStateTests {

namespace {

// "<name>:<kind>.<a>" for every event, "<name>:think" for every Think.
std::vector<std::string>& StateJournal() {
  // All recording states write to this one journal, so the order of events between different
  // states can be checked. It outlives each test, which is why the fixture clears it.
  static std::vector<std::string> journal;
  return journal;
}

class eRecordingState : public Actor::eBrainState {
 public:
  // The entry is written before the hook runs. Events that the hook sets off therefore stand after
  // the one that caused them.
  void HandleEvent(const Actor::eBrainEvent& event) override {
    StateJournal().push_back(GetName() + ":" + std::to_string(event.kind) + "." + std::to_string(event.a));
    if (onEvent) onEvent(event);
  }
  // A tick leaves no entry of its own; a test that cares about ticks sets onTick.
  void Tick() override {
    if (onTick) onTick();
  }
  void Think() override { StateJournal().push_back(GetName() + ":think"); }

  std::function<void()> onTick;
  std::function<void(const Actor::eBrainEvent&)> onEvent;
};

// Names itself "R" and adopts "S" and "U" when it enters the tree.
class eRecordingRoot : public eRecordingState {
 public:
  void HandleEvent(const Actor::eBrainEvent& event) override {
    // Event kind 1 comes as the state enters the tree. The sub-states are added before the base
    // method logs the event, so their entries come before the root's, and the name is set first so
    // that the root's own entry reads "R".
    if (event.kind == 1) {
      SetName("R");
      s = static_cast<eRecordingState*>(AddSubState(CreateByName("rec_root.s")));
      u = static_cast<eRecordingState*>(AddSubState(CreateByName("rec_root.u")));
    }
    eRecordingState::HandleEvent(event);
  }

  // Plain pointers to sub-states that belong to this root. They die with it, so a test that
  // replaces the root must fetch it again.
  eRecordingState* s = nullptr;
  eRecordingState* u = nullptr;
};

// Built when the program starts, which makes the name known to CreateByName() before any test
// runs. The sub-states below leave out the kind and get 0.
const Actor::eBrainStateRegistration g_recordingRoot("rec_root", &Actor::CreateState<eRecordingRoot>,
                                                     Actor::eBrainStateRegistration::KindRoot);
// A sub-state that bears a one-letter name from the start.
template <char kLetter>
class eLetterState : public eRecordingState {
 public:
  // Named in the constructor, so even its first event is logged under its letter.
  eLetterState() { SetName(std::string(1, kLetter)); }
};

const Actor::eBrainStateRegistration g_recordingS("rec_root.s", &Actor::CreateState<eLetterState<'S'>>);
const Actor::eBrainStateRegistration g_recordingU("rec_root.u", &Actor::CreateState<eLetterState<'U'>>);
const Actor::eBrainStateRegistration g_recordingC("rec_root.c", &Actor::CreateState<eLetterState<'C'>>);

// Sets a console variable for the test's duration.
class eVariableSet {
 public:
  // The name must belong to an existing variable, since the pointer is used unchecked. Copying is
  // ruled out because each copy would write the old value back at its own end.
  eVariableSet(const char* name, int value) : variable_(Core::FindVariable(name)), saved_(variable_->GetInt()) {
    variable_->SetInt(value);
  }
  ~eVariableSet() { variable_->SetInt(saved_); }
  eVariableSet(const eVariableSet&) = delete;
  eVariableSet& operator=(const eVariableSet&) = delete;

 private:
  // Must stay declared before saved_: members are initialised in this order, and saved_ is read
  // through this pointer.
  Core::eConsoleVariable* variable_;
  int saved_;
};

// Every test starts with a "rec_root" tree in place and an empty journal. root_ and brain_ are
// plain pointers into what actor_ holds, so they go stale when the root or the brain is replaced.
class BrainStates : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewActor();
    brain_ = actor_->GetBrain();
    brain_->SetState(Actor::eBrainState::CreateByName("rec_root"));
    root_ = static_cast<eRecordingRoot*>(brain_->GetRootState());
    // Installing the root has logged the entry events of three states; they are dropped here so
    // that tests see just their own.
    StateJournal().clear();
  }
  void TearDown() override { StateJournal().clear(); }
  // Empties the journal as it reads it, so each expectation covers what happened since the last
  // call. Tests also call it to throw away the events of their setup.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(StateJournal());
    return taken;
  }
  // A running step that ends when told.
  static tRef<ActorTests::eWaitOrder> Running() { return ActorTests::Wait("running"); }

  ActorTests::eFakeWorld world_;
  CoreTests::eWarnings warnings_;
  tRef<eActor> actor_;
  Actor::eBrain* brain_ = nullptr;
  eRecordingRoot* root_ = nullptr;
};

TEST(BrainStateRegistry, NamesAreFoundWithoutRegardToCaseAndAnUnknownNameIsFatal) {
  const std::unique_ptr<Actor::eBrainState> state = Actor::eBrainState::CreateByName("REC_Root");
  // The cast checks that the right class was built; a null result would fail here as well.
  EXPECT_NE(dynamic_cast<eRecordingRoot*>(state.get()), nullptr);
  const Actor::eBrainStateRegistration* record = Actor::eBrainStateRegistration::Find("Rec_Root.S");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->kind, 0);
  EXPECT_EQ(Actor::eBrainStateRegistration::Find("rec_root")->kind, Actor::eBrainStateRegistration::KindRoot);
  // Both the unknown and the empty name end in a fatal error that quotes the name, not in a null
  // state.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Actor::eBrainState::CreateByName("x"); }),
            "try to create unknown state - \"x\"");
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Actor::eBrainState::CreateByName(""); }),
            "try to create unknown state - \"\"");
}

TEST_F(BrainStates, TheRootAdoptsItsSubStatesAsItEntersTheTree) {
  // The fixture's own entry events were cleared, so the tree is installed again to log them. That
  // replaces the old root, hence the new root_ on the next line.
  brain_->SetState(Actor::eBrainState::CreateByName("rec_root"));
  root_ = static_cast<eRecordingRoot*>(brain_->GetRootState());
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:1.0", "U:1.0", "R:1.0"}));
  ASSERT_EQ(root_->GetSubStates().size(), 2u);
  EXPECT_EQ(root_->s->GetParent(), root_);
  EXPECT_EQ(root_->s->GetBrain(), brain_);
  // Adopting a sub-state does not enter it: the root has two children, yet it remains the active
  // state itself.
  EXPECT_EQ(root_->GetActiveChild(), nullptr);
  EXPECT_EQ(brain_->GetActiveState(), root_);
}

// Kind 2 tells a state that it is entered, 4 that it must leave, and 3 tells the parent that its
// child left. The value 1 with kinds 4 and 3 marks a replacement, and entering the same state
// again goes through the full leave and enter.
TEST_F(BrainStates, EnteringASubStateReplacesTheActiveChildEvenWhenItIsTheSame) {
  root_->EnterSubState(root_->s);
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:2.0"}));
  EXPECT_EQ(brain_->GetActiveState(), root_->s);
  root_->EnterSubState(root_->s);
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:4.1", "R:3.1", "S:2.0"}));
  root_->EnterSubState(root_->u);
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:4.1", "R:3.1", "U:2.0"}));
  EXPECT_EQ(root_->GetActiveChild(), root_->u);
  EXPECT_EQ(brain_->GetActiveState(), root_->u);
  // Resuming makes the active child the brain's active state again.
  brain_->SetActiveState(root_);
  root_->ResumeSubState();
  EXPECT_EQ(Take(), (std::vector<std::string>{"U:2.1"}));
  EXPECT_EQ(brain_->GetActiveState(), root_->u);
}

TEST_F(BrainStates, ALeaveInATickTellsTheChainAndTheBrainSkipsThink) {
  // R -> S -> its own child "C".
  root_->EnterSubState(root_->s);
  auto* child = static_cast<eRecordingState*>(root_->s->AddSubState(Actor::eBrainState::CreateByName("rec_root.c")));
  root_->s->EnterSubState(child);
  bool childTicked = false;
  child->onTick = [&] { childTicked = true; };
  // S leaves from inside its own tick, the hard case, because the brain is walking the chain at
  // that moment. The expected trace is: S hears 4 with its reason 7, its child C is ended with
  // reason 2 and S is told so, R is told of S with 7, and S at last hears 5.
  root_->s->onTick = [this] { root_->s->Leave(7); };
  Take();
  brain_->Update();
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:4.7", "C:4.2", "S:3.2", "R:3.7", "S:5.0"}))
      << "no Think after the chain changed";
  // C stands below S in the chain, so the walk must stop at S and not go on to a state that has
  // just left.
  EXPECT_FALSE(childTicked);
  EXPECT_TRUE(brain_->HasStatus(Actor::eBrain::StatusChainChanged));
  EXPECT_EQ(root_->GetActiveChild(), nullptr);
  EXPECT_EQ(root_->s->GetActiveChild(), nullptr);
  EXPECT_EQ(brain_->GetActiveState(), root_);
  // The next pass, with the chain unchanged, thinks on the root.
  root_->s->onTick = nullptr;
  brain_->Update();
  EXPECT_EQ(Take(), (std::vector<std::string>{"R:think"}));
}

TEST_F(BrainStates, TheCommandsEndTheRootsSubStateAndRootsCannotLeave) {
  root_->EnterSubState(root_->u);
  Take();
  // The mission command ends the sub-state with reason 0, unlike the 1 of a replacement.
  Helper::BrainControlCalls().endSubState(actor_.Get());
  EXPECT_EQ(Take(), (std::vector<std::string>{"U:4.0", "R:3.0"}));
  EXPECT_EQ(brain_->GetActiveState(), root_);
  // Outside the contract: nothing happens but the warning.
  root_->Leave(0);
  // A state with neither parent nor brain. Asking it to enter a sub-state must send no event to
  // either state and give the same warning as a root asked to leave.
  eRecordingState lone;
  lone.SetName("lone");
  lone.EnterSubState(root_->s);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(warnings_.Count("brain state \"R\" cannot leave without a parent"), 1u);
  EXPECT_EQ(warnings_.Count("brain state \"lone\" cannot leave without a parent"), 1u);
}

// The event's value says how the order ended: 1 when the queue reached it, 0 when it was dropped
// first. Either way the state hears of it once, so it can rely on an answer.
TEST_F(BrainStates, ANotifyOrderTellsItsStateOnceWhetherItRanOrWasDropped) {
  root_->EnterSubState(root_->s);
  Take();
  // Reached by the queue: a = 1, once.
  root_->s->NewStateOrder()->Push(Order::eNotifyState::Create(root_->s, 12), 0);
  // One pass would do for the message; the others show that it is not repeated.
  for (int quant = 0; quant < 3; ++quant) brain_->UpdateStateOrder();
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:12.1"}));
  EXPECT_EQ(brain_->GetStateOrder(), nullptr);
  // Dropped before it ran: a = 0.
  Order::eComplexOrder* order = root_->s->NewStateOrder();
  // The running step stands in front and does not end, so the notify order behind it is not
  // reached and the pass leaves the journal empty.
  order->Push(Running(), 0);
  order->Push(Order::eNotifyState::Create(root_->s, 13), 0);
  brain_->UpdateStateOrder();
  EXPECT_TRUE(Take().empty());
  brain_->DropStateOrder();
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:13.0"}));
  // A state told of its dropped order may hand over new work at once: the
  // brain keeps it, and the queue stays stopped.
  root_->s->onEvent = [this](const Actor::eBrainEvent& event) {
    if (event.kind == 16 && event.a == 0) root_->s->NewStateOrder()->Push(Running(), 0);
  };
  order = root_->s->NewStateOrder();
  order->Push(Running(), 0);
  order->Push(Order::eNotifyState::Create(root_->s, 16), 0);
  brain_->DropStateOrder();
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:16.0"}));
  ASSERT_NE(brain_->GetStateOrder(), nullptr);
  EXPECT_NE(brain_->GetStateOrder(), order);
  EXPECT_FALSE(brain_->HasStatus(Actor::eBrain::StatusQueueRuns));
  root_->s->onEvent = nullptr;
  // Replacing the root drops the state order first, so the old tree hears
  // of it while it is still there.
  root_->s->NewStateOrder()->Push(Order::eNotifyState::Create(root_->s, 14), 0);
  // The order of the entries is the point: the old S hears 14.0 before the new tree's first event,
  // so the drop comes before the replacement.
  brain_->SetState(Actor::eBrainState::CreateByName("rec_root"));
  EXPECT_EQ(Take(), (std::vector<std::string>{"S:14.0", "S:1.0", "U:1.0", "R:1.0"}));
  // Nothing while the brain is destroyed.
  root_ = static_cast<eRecordingRoot*>(brain_->GetRootState());
  root_->NewStateOrder()->Push(Order::eNotifyState::Create(root_, 15), 0);
  // Destroying the brain must not call into states that are going away with it, so no "R:15.0" may
  // appear. After this line brain_ and root_ must not be used.
  actor_->SetBrain(nullptr);
  EXPECT_TRUE(Take().empty());
}

TEST_F(BrainStates, ANotifyOrderKeepsAnyOwnerAndShowsItsStatesPath) {
  const tRef<Order::eNotifyState> notify = Order::eNotifyState::Create(root_, 11);
  // An owner that is not an actor. The notify order must keep it as it is and hand it back.
  struct eNoActor : Order::eOrdered {
  } owner;
  notify->SetOwner(&owner);
  EXPECT_EQ(notify->GetOwner(), &owner);
  EXPECT_FALSE(notify->IsRegistered());
  root_->SetText("T");
  EXPECT_EQ(notify->DumpText(), "[eNotifyState] \"/R.T\"");
  // Ran: its deletion tells nobody.
  EXPECT_EQ(notify->Update(), Order::eOrder::Done);
  EXPECT_EQ(Take(), (std::vector<std::string>{"R:11.1"}));
}

// WantOrder() lets a state ask for an order in every tick without rebuilding it. Asking for the
// installed key is refused because that order is there already, and it closes the pass to later
// asks, so an earlier ask has priority.
TEST_F(BrainStates, OnceTheInstalledKeyIsAskedForEveryLaterAskOfThePassIsRefused) {
  constexpr uintptr_t kFirst = 0x1234;
  constexpr uintptr_t kSecond = 0x5678;
  std::vector<bool> answers;
  root_->onTick = [&] {
    const bool first = root_->WantOrder(kFirst);
    answers.push_back(first);
    // The new order must be made after a granted ask in the same pass, for that is how it gets its
    // key.
    if (first) root_->NewStateOrder()->Push(Running(), 0);
  };
  brain_->Update();
  ASSERT_EQ(answers, (std::vector<bool>{true}));
  EXPECT_EQ(brain_->GetInstalledOrderKey(), kFirst);
  EXPECT_EQ(brain_->GetWantedOrderKey(), 0u) << "0 outside a pass";
  root_->onTick = [&] {
    answers.push_back(root_->WantOrder(kFirst));
    answers.push_back(root_->WantOrder(kSecond));
  };
  brain_->Update();
  // The list grows over both passes: true from the first, then false for the installed key and
  // false for the other key asked after it.
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
  // A pass that asks for the other key first gets it.
  root_->onTick = [&] { answers.push_back(root_->WantOrder(kSecond)); };
  // kFirst is still installed but no longer asked for ahead of it, so kSecond is granted.
  brain_->Update();
  EXPECT_EQ(answers.back(), true);
}

// Each state answers for the deepest active state below it. The root has a tag of its own but gets
// an empty list while it has no active child, and so does C at the end of the chain.
TEST_F(BrainStates, ActiveTagsAreTheDeepestActiveStatesAndNeverTheStatesOwn) {
  root_->Tags().push_back(eTag("root_tag"));
  EXPECT_TRUE(root_->GetActiveTags().empty());
  root_->s->Tags() = {eTag("alert"), eTag("prone")};
  root_->EnterSubState(root_->s);
  EXPECT_EQ(root_->GetActiveTags(), root_->s->Tags());
  auto* child = root_->s->AddSubState(Actor::eBrainState::CreateByName("rec_root.c"));
  child->Tags() = {eTag("deep")};
  root_->s->EnterSubState(child);
  EXPECT_EQ(root_->GetActiveTags(), child->Tags());
  EXPECT_TRUE(child->GetActiveTags().empty());
}

// A path gives a slash and the name for each level, then a dot and the text if there is one:
// "/R/S.T".
TEST_F(BrainStates, PathsAndTheirTextsGoToTheLogOnlyUnderTheDebugSwitch) {
  EXPECT_EQ(root_->GetPath(), "/R");
  root_->EnterSubState(root_->s);
  root_->s->SetText("T");
  EXPECT_EQ(root_->s->GetPath(), "/R/S.T");
  EXPECT_TRUE(brain_->GetEvents().empty()) << "not asked to log";
  {
    // The inner block ends this guard before the next one is made, so the two restore the variable
    // in the right order.
    const eVariableSet off("dbg_ai", 0);
    root_->s->SetText("quiet", true);
    EXPECT_TRUE(brain_->GetEvents().empty());
  }
  const eVariableSet on("dbg_ai", 1);
  root_->s->SetText("T", true);
  // Asks for logging, but an empty text is not logged; the line after sets a text without asking.
  // One event out of three calls remains.
  root_->s->SetText("", true);
  root_->SetText("busy", false);
  ASSERT_EQ(brain_->GetEvents().size(), 1u);
  EXPECT_EQ(brain_->GetEvents()[0].text, "/R/S.T");
  EXPECT_EQ(root_->s->GetPath(), "/R.busy/S");
}

TEST_F(BrainStates, TakingOverDropsTheStateOrderAndCutsTheChainBelow) {
  root_->EnterSubState(root_->s);
  root_->s->NewStateOrder()->Push(Running(), 0);
  // The root takes over inside its own tick, while S is active below it and has a state order
  // running.
  root_->onTick = [this] { EXPECT_TRUE(root_->TakeOverIf(true)); };
  Take();
  brain_->Update();
  // The root hears 5, as a state does when the chain changed in its tick. S gets no leave event,
  // and no Think follows in this pass.
  EXPECT_EQ(Take(), (std::vector<std::string>{"R:5.0"}));
  EXPECT_EQ(brain_->GetStateOrder(), nullptr);
  EXPECT_EQ(brain_->GetActiveState(), root_);
  EXPECT_EQ(root_->GetActiveChild(), root_->s) << "the sub-states stay as they were";
  EXPECT_FALSE(root_->TakeOverIf(false));
}

}  // namespace

}  // namespace BrainStateTests
