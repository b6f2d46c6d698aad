// The animation and state-machine orders: the list of animations with its
// pauses, rounds, shuffle and time limit, one animation played or handed to
// a human's handler and stopped, a state-machine request, a move inside the
// cover, their debug texts, and the bindings the commands and the rules'
// words call.
//
// The body: a soldier whose bone "arm" has a two-frame animation "wave" of
// 400 ms, and a state machine that goes from "stand" to "animation" when
// asked (and to "sit" and "kneel" for the cover's positions).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>  // multiset
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/cover_move_order.h"
#include "actor/fsm.h"
#include "actor/fsm_request_order.h"
#include "actor/play_animation_order.h"
#include "actor/play_animations_order.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/wait_order.h"
#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/tests/anm_writer.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "io/repository.h"
#include "mission/commands/services.h"
#include "order/complex_order.h"
#include "rules/services.h"
#include "testsupport/temp_folder.h"

namespace AnimationOrderTests {

namespace {

// Drives orders against a spawned soldier one quant at a time and checks their results, the
// children they run, and the state machine, animator and handler they act on. A quant updates the
// state machine, then the animation system, then the order, and only then moves the clock, so an
// order sees a state entered in the same quant. Lists are run through a recorder that notes each
// child the first time it appears. The fixture mounts the animation file before it reads this
// description, which names that file. The bound calls, the clock and the random generator are
// global, so the tests compare against values read beforehand.
constexpr char kSoldier[] = R"({actor
  {Skeleton {Bone "body" {Bone "arm"}}
    {Animation {sequence "wave" {file "/anim_orders/wave.anm"} {speed 0.1}}}}
  {Fsm
    {state "stand" {tag "stand"} {to "animation"} {to "sit"} {to "kneel"}}
    {state "animation" {tag "animation"} {to "stand"}}
    {state "sit" {tag "sit"} {to "stand"}}
    {state "kneel" {tag "kneel"} {to "stand"}}
    {start "stand"}
    {request "animation" {duration 3} {exit "stand"}}
    {request "stand"}
    {request "sit"}
    {request "kneel"}}
  {Brain "actor"}}
)";

// The arm raised in two frames.
std::string WaveAnimation() {
  // The height of "arm" goes from 10 in frame 0 to 12 in frame 1.
  BoneTests::eAnmWriter wave;
  wave.Header(2, {"arm"});
  wave.Compact(0, 1).Record(0, 0x1).Position(Vec3(0, 0, 10));
  wave.Compact(1, 1).Record(0, 0x1).Position(Vec3(0, 0, 12));
  return wave.Bytes();
}

// Reaches the protected kind setter through a pointer to member.
struct eHumanKind : eActor {
  // A protected member may only be named through the derived class, but the pointer has the type
  // of the class that declares SetKind, so it can be applied to a plain eActor that is no
  // eHumanKind.
  static constexpr auto kSetKind = &eHumanKind::SetKind;
};

// The human bit is added to the present kind, so the other kind bits stay as they were.
void MakeHuman(eActor& actor) {
  (actor.*eHumanKind::kSetKind)(static_cast<uint8_t>(actor.GetKind() | eEntity::KindHuman));
}

// A cover part whose position kind the test sets; kind 1 is "sit", kind 2
// "kneel".
class ePositionCover : public eResource {
 public:
  // Only the test writes the kind; a request is merely recorded in `requested` and leaves the kind
  // unchanged.
  int32_t kind = 0;
  std::vector<int32_t> requested;
};

// What the list runs as its child: "play <name> <speed>" or "wait <ms>",
// each child once, in order. A child is known by the status cell it is
// given when it is first seen (a new child may take a gone one's address).
class eChildren {
 public:
  // Call it after each update of the list. A child that already has a cell was recorded earlier
  // and is skipped, so a wait lasting 79 quanta gives one entry.
  void See(const Order::eSingleOrder& order) {
    Order::eOrder* child = order.GetChild();
    if (!child || child->GetStatusCell()) return;
    child->SetStatusCell(&cells_.emplace_back());
    if (const auto* play = dynamic_cast<const Order::ePlayAnimation*>(child)) {
      // The speed is cut to a whole number, with its sign kept: 2.0 reads "2" and a reversed entry
      // reads "-2".
      seen.push_back("play " + play->GetName() + " " + std::to_string(static_cast<int>(play->GetSpeed())));
    } else if (const auto* wait = dynamic_cast<const Order::eWait*>(child)) {
      seen.push_back("wait " + std::to_string(wait->GetDuration()));
    } else {
      seen.push_back(child->GetClassName());
    }
  }

  std::vector<std::string> seen;

 private:
  // Children hold pointers to these cells. A deque keeps the addresses of its elements when it
  // grows at the end, which a vector would not.
  std::deque<Order::eOrderStatus> cells_;
};

class AnimationOrders : public testing::Test {
 protected:
  // The file must exist and its folder be mounted before the description is read. The handler
  // stands in for a human's and records name and speed, the speed cut to four characters: 1.5
  // becomes "1.500000" and then "1.50".
  void SetUp() override {
    folder_.Write("wave.anm", WaveAnimation());
    IO::Repository::MountFolder(folder_.Path() + "/", "resource/anim_orders/");
    prototype_ = ActorTests::ReadDescription(kSoldier);
    actor_ = ActorTests::Spawn(*prototype_);
    Actor::HumanCalls().setStateAnimation.Bind([this](eActor*, const eTag& name, float speed) {
      handed_.push_back(name.GetText() + " " + std::to_string(speed).substr(0, 4));
    });
  }
  // The repository outlives the test while the folder is temporary, so the mount is taken out
  // before the folder goes.
  void TearDown() override { IO::Repository::Remove(eResourceName("/anim_orders/")); }

  // The order given to the soldier.
  template <class T>
  tRef<T> Own(tRef<T> order) {
    order->SetOwner(actor_.Get());
    return order;
  }
  // One quant: the state machine, then the order; its result.
  int32_t Quant(Order::eOrder& order) {
    // The state machine comes before the order, so a request made in the order's update is acted
    // on in the next quant at the earliest. The time moves last, so all three updates see the same
    // time.
    actor_->GetFsm()->Update();
    actor_->GetAnimationSystem().NextQuant();
    const int32_t result = order.Update();
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + Core::GetQuantControl().GetQuantStep());
    return result;
  }
  const eTag& State() const { return actor_->GetFsm()->GetCurrentState()->name; }
  // Null as long as the animation system has no animator for "wave", so callers test the pointer
  // before IsActive.
  Bone::eAnimator* Wave() const { return actor_->GetAnimationSystem().FindAnimator(eTag("wave")); }
  // The list given to the soldier, run until it ends or has shown `limit`
  // children; its result.
  int32_t RunList(Order::ePlayAnimations& list, eChildren& children, size_t limit) {
    // The limit counts everything the recorder has seen, not just this call's children, so a
    // second call with a higher limit continues the same run. Running means the limit was reached
    // first; -1 means 5000 quanta were not enough.
    list.SetOwner(actor_.Get());
    for (int quant = 0; quant < 5000; ++quant) {
      const int32_t result = Quant(list);
      children.See(list);
      if (result != Order::eOrder::Running || children.seen.size() >= limit) return result;
    }
    return -1;
  }

  // Members are destroyed in reverse order, so the actor goes before its prototype and both go
  // before the world.
  ActorTests::eFakeWorld world_;
  TestSupport::eTempFolder folder_;
  tRef<eActor> prototype_;
  tRef<eActor> actor_;
  std::vector<std::string> handed_;
};

// Only the centres of the delays are set, in seconds, and the waits come out exact: 0.1 gives
// "wait 100" between entries and 0.2 gives "wait 200" between rounds.
Order::ePlayAnimations::eDesc List(const std::string& names, int32_t flags = 0) {
  Order::ePlayAnimations::eDesc desc;
  desc.names = names;
  desc.speed = 2.0f;
  desc.flags = flags;
  desc.delayCentre = 0.1f;
  desc.cycleDelayCentre = 0.2f;
  return desc;
}

// A number in the list is a pause in seconds, so 1.5 becomes "wait 1500", and a leading minus
// plays the animation backwards by negating the speed. The doubled space makes no extra entry.
// After the last entry no pause follows: the list ends or, when it loops, waits the cycle delay
// instead.
TEST_F(AnimationOrders, AListPlaysItsEntriesWithTheirPausesAndRoundsAfterTheCycleDelay) {
  {
    const tRef<Order::ePlayAnimations> empty = Own(Order::NewPlayAnimations(List("")));
    EXPECT_EQ(empty->Update(), Order::eOrder::Done) << "an empty list ends at once";
  }
  const tRef<Order::ePlayAnimations> once = Order::NewPlayAnimations(List("wave  1.5 -wave"));
  ASSERT_EQ(once->GetEntries().size(), 3u);
  EXPECT_TRUE(once->GetEntries()[2].reversed);
  EXPECT_EQ(once->GetEntries()[2].name, "wave");
  eChildren children;
  EXPECT_EQ(RunList(*once, children, 100), Order::eOrder::Done);
  EXPECT_EQ(children.seen,
            (std::vector<std::string>{"play wave 2", "wait 100", "wait 1500", "wait 100", "play wave -2"}));

  const tRef<Order::ePlayAnimations> looping =
      Order::NewPlayAnimations(List("wave 1.5 -wave", Order::ePlayAnimations::Loop));
  eChildren rounds;
  // A looping list does not end by itself, so the limit stops the run. A round is five children
  // and a cycle delay, so 13 covers two full rounds and the first child of the third.
  EXPECT_EQ(RunList(*looping, rounds, 13), Order::eOrder::Running);
  EXPECT_EQ(rounds.seen, (std::vector<std::string>{"play wave 2", "wait 100", "wait 1500", "wait 100", "play wave -2",
                                                   "wait 200", "play wave 2", "wait 100", "wait 1500", "wait 100",
                                                   "play wave -2", "wait 200", "play wave 2"}));
  // `rounds` is declared after the list and so destroyed before it; the list is stopped while the
  // status cells still exist.
  looping->Stop();
}

TEST_F(AnimationOrders, ALimitedLoopEndsWhenAnEntryEndsPastTheLimit) {
  // The third wait begins at 7,900 ms, still under the limit of 10,000, and is not cut short when
  // the limit passes. The list ends only once that wait is over, at 11,850 ms.
  Order::ePlayAnimations::eDesc desc = List("4", Order::ePlayAnimations::Loop);
  desc.limit = 10.0f;
  desc.delayCentre = desc.cycleDelayCentre = 0.0f;
  const tRef<Order::ePlayAnimations> list = Order::NewPlayAnimations(desc);
  eChildren children;
  EXPECT_EQ(RunList(*list, children, 100), Order::eOrder::Done);
  // Each wait of 4 s runs 79 quanta of 50 ms before the quant it ends in
  // (and a pause of 0 s none): 7,900 ms after two, 11,850 after three.
  EXPECT_EQ(children.seen, (std::vector<std::string>{"wait 4000", "wait 0", "wait 4000", "wait 0", "wait 4000"}));
  EXPECT_EQ(list->GetElapsed(), 3 * 79 * 50);
}

TEST_F(AnimationOrders, AShuffledListDrawsOneKeyPerEntryEachRound) {
  // The generator is shared, so only the difference from this count tells what the list drew. The
  // pauses add nothing to it here, as the exact multiples of three show.
  const uint32_t before = Core::g_CurrentRandom->GetCount();
  const tRef<Order::ePlayAnimations> list =
      Order::NewPlayAnimations(List("wave 0.5 1", Order::ePlayAnimations::Shuffle | Order::ePlayAnimations::Loop));
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - before, 3u) << "a key for each entry as the list is made";
  eChildren children;
  EXPECT_EQ(RunList(*list, children, 1), Order::eOrder::Running);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - before, 6u) << "new keys for the first round";
  // Round one takes six children, three entries with a wait after each, so the seventh is the
  // first of round two and proves that its keys have been drawn.
  EXPECT_EQ(RunList(*list, children, 7), Order::eOrder::Running);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - before, 9u) << "and for the second, as it begins";
  // Each round plays every entry once, a pause after each.
  const auto round = [&](size_t first) {
    std::multiset<std::string> played;
    // Entries stand at even places and waits at odd ones, hence the step of two. The order within
    // a round is random, so the round is compared as a multiset.
    for (size_t i = first; i < first + 6; i += 2) played.insert(children.seen[i]);
    return played;
  };
  const std::multiset<std::string> all{"play wave 2", "wait 500", "wait 1000"};
  EXPECT_EQ(round(0), all);
  EXPECT_EQ(children.seen[5], "wait 200") << "the cycle delay";
  list->Stop();
}

TEST_F(AnimationOrders, AListWaitsForTheAnimationState) {
  const tRef<Order::ePlayAnimations> list = Own(Order::NewPlayAnimations(List("wave")));
  bool played = false;
  // The cap of 100 keeps a stuck order from hanging the test; the result would then still be
  // Running and fail the check for Done below.
  for (int quanta = 0; Quant(*list) == Order::eOrder::Running && quanta < 100; ++quanta) {
    if (State() != eTag("animation")) {
      EXPECT_EQ(Wave(), nullptr) << "nothing plays before the state";
    }
    played = played || (Wave() && Wave()->IsActive());
  }
  EXPECT_EQ(list->GetResult(), Order::eOrder::Done);
  EXPECT_TRUE(played);
}

TEST_F(AnimationOrders, AnAnimationPlaysToItsEndAndStopsAtOnceWhenTheOrderStops) {
  const tRef<Order::ePlayAnimation> play = Own(Order::NewPlayAnimation("wave", 1.0f, Bone::ANM_START));
  int playing = 0;
  for (int quanta = 0; Quant(*play) == Order::eOrder::Running && quanta < 100; ++quanta) {
    playing += Wave() && Wave()->IsActive();
  }
  EXPECT_EQ(play->GetResult(), Order::eOrder::Done);
  // The bound is loose on purpose of the check: it rules out an order that ends as soon as the
  // animation starts, without fixing the exact number of quanta.
  EXPECT_GE(playing, 3) << "the order runs while its animation plays";
  EXPECT_FALSE(Wave() && Wave()->IsActive()) << "and ends with it";

  const tRef<Order::ePlayAnimation> stopped = Own(Order::NewPlayAnimation("wave", 1.0f, Bone::ANM_START));
  // The order is run until the animation is really active; otherwise the check after Stop would
  // pass without anything having been stopped.
  for (int quanta = 0; !(Wave() && Wave()->IsActive()) && quanta < 100; ++quanta) Quant(*stopped);
  ASSERT_TRUE(Wave() && Wave()->IsActive());
  stopped->Stop();
  EXPECT_FALSE(Wave() && Wave()->IsActive()) << "stopped with the order";
  EXPECT_TRUE(handed_.empty()) << "a soldier that is no human has no handler to tell";
}

// With the flag, the handler gets the name and speed exactly once, the name in lower case, and no
// animator is created. The order does not wait for an animation to finish: it is done on entering
// the state, after at least one running quant.
TEST_F(AnimationOrders, AHumansHandlerPlaysTheHandedAnimationOnceTheStateIsEntered) {
  MakeHuman(*actor_);
  const tRef<Order::ePlayAnimation> handed =
      Own(Order::NewPlayAnimation("Wave", 1.5f, Order::ePlayAnimation::HandToHandler | Bone::ANM_START));
  std::vector<std::string> states;
  while (Quant(*handed) == Order::eOrder::Running && states.size() < 100) states.push_back(State().GetText());
  EXPECT_EQ(handed->GetResult(), Order::eOrder::Done);
  EXPECT_EQ(State(), eTag("animation")) << "done as soon as the state is entered";
  EXPECT_FALSE(states.empty());
  EXPECT_EQ(handed_, (std::vector<std::string>{"wave 1.50"}));
  EXPECT_EQ(Wave(), nullptr) << "the handler plays it, not the order";
  // Without the flag the human's handler forgets its animation.
  const tRef<Order::ePlayAnimation> played = Own(Order::NewPlayAnimation("wave", 1.0f, Bone::ANM_START));
  Quant(*played);
  // The name handed over is empty, so the recorded text starts with the separating space, followed
  // by the speed 1.00.
  EXPECT_EQ(handed_.back(), " 1.00");
  played->Stop();
}

TEST_F(AnimationOrders, AStateMachineRequestRunsUntilItIsFulfilled) {
  const tRef<Order::eFsmRequest> sit = Own(Order::eFsmRequest::Create(eTag("sit")));
  // The state machine has already updated when the order first runs, so the order cannot be
  // fulfilled within this quant.
  EXPECT_EQ(Quant(*sit), Order::eOrder::Running);
  const Actor::Fsm::eRequest* request = actor_->GetFsm()->FindRequest(eTag("sit"));
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->kind, Actor::eFsm::KindRepeated);
  int quanta = 0;
  while (Quant(*sit) == Order::eOrder::Running && quanta < 100) ++quanta;
  EXPECT_EQ(sit->GetResult(), Order::eOrder::Done);
  EXPECT_EQ(State(), eTag("sit"));
}

TEST_F(AnimationOrders, ACoverMoveAsksTheCoverForItsKindAndWaitsForTheKindsState) {
  Actor::eCoverCalls& cover = Actor::CoverCalls();
  // The casts are unchecked, so every part given to the actor while these calls are bound must be
  // an ePositionCover.
  cover.positionKind.Bind([](const eResource* part) { return static_cast<const ePositionCover*>(part)->kind; });
  cover.requestPositionKind.Bind([](eResource* part, int32_t kind) {
    static_cast<ePositionCover*>(part)->requested.push_back(kind);
  });
  cover.positionState.Bind([](int32_t kind) { return std::string(kind == 1 ? "sit" : "kneel"); });
  // Without a cover part of its own the actor cannot move in cover.
  EXPECT_EQ(Own(Order::eCoverMove::Create(1))->Update(), Order::eOrder::Failed);
  // The new object's first reference is taken over rather than a second one added.
  const tRef<ePositionCover> part(new ePositionCover(), kAdoptRef);
  actor_->SetCover(part);
  part->kind = 1;
  EXPECT_EQ(Own(Order::eCoverMove::Create(1))->Update(), Order::eOrder::Done) << "held already";
  EXPECT_TRUE(part->requested.empty());
  // The part's kind stays 1 to the end, because the bound request only records it. The order
  // therefore finishes on the state "kneel", not on a changed kind, and the single recorded 2
  // shows that it does not ask again each quant.
  const tRef<Order::eCoverMove> kneel = Own(Order::eCoverMove::Create(2));
  int quanta = 0;
  while (Quant(*kneel) == Order::eOrder::Running && quanta < 100) ++quanta;
  EXPECT_EQ(kneel->GetResult(), Order::eOrder::Done);
  EXPECT_EQ(part->requested, (std::vector<int32_t>{2}));
  EXPECT_EQ(State(), eTag("kneel"));
  EXPECT_FALSE(kneel->IsRegistered());
}

TEST_F(AnimationOrders, TheOrdersShowTheirNamesSpeedsAndCurrentEntry) {
  // None of these orders has an owner or has been updated, so the texts need neither. The list
  // accepts names that no animation has, and the tag "Sit" is shown in lower case.
  EXPECT_EQ(Order::NewPlayAnimation("wave", 1.5f, 1)->DumpText(), "[ePlayAnimation] \"wave\" speed 1.5");
  EXPECT_EQ(Order::NewPlayAnimations(List("a b"))->DumpText(), "[ePlayAnimations] Current : 0");
  EXPECT_EQ(Order::eFsmRequest::Create(eTag("Sit"))->DumpText(), "[eFsmRequest] \"sit\"");
}

TEST_F(AnimationOrders, TheCommandsListAndThePlacesAnimationReachTheActor) {
  Helper::eOrderMakerCalls::ePlayRecord play;
  play.collage = "wave 2 -wave";
  play.speed = 0.5f;
  play.totalTime = 30.0f;
  play.cicledelay = eRandomParameter(3.0f, 1.0f);
  play.delay = eRandomParameter(0.5f, 0.0f);
  play.flags = Order::ePlayAnimations::Loop;
  // The call returns a raw pointer whose reference passes to the caller, so it is adopted and
  // released with `made`.
  const tRef<Order::eOrder> made(Helper::OrderMakerCalls().newPlayAnimations(play), kAdoptRef);
  const auto* list = dynamic_cast<const Order::ePlayAnimations*>(made.Get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetEntries().size(), 3u);
  EXPECT_EQ(made->GetRetries(), 0u);

  // The last argument is a delay in seconds: 0.25 makes the held order due 250 ms after the
  // current time. No speed is passed, and the order plays at 1.
  Rules::OrderWordCalls().playAnimation(actor_.Get(), eTag("wave"), 0.25f);
  const std::vector<Actor::eBrain::eHeldOrder>& held = actor_->GetBrain()->GetHeldOrders();
  // The checks below index the first held order, so the test must stop here if there is none.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].flags, 9u);
  EXPECT_EQ(held[0].due, Core::GetQuantControl().GetTime() + 250);
  EXPECT_EQ(held[0].order->DumpText(), "[ePlayAnimation] \"wave\" speed 1");
}

}  // namespace

}  // namespace AnimationOrderTests
