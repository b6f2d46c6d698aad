/*
 * Checks how events reach receivers: sent to one target, broadcast to subscribers, or posted to a
 * queue that waits for DispatchDeferred. The probes of a test append "name:id" to one shared Log,
 * so comparing that list proves both who was called and in which order. Handlers set through
 * onEvent change subscriptions, destroy receivers or send again in the middle of a dispatch, where
 * mistakes in order and lifetime would show.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/eventable.h"
#include "core/tests/event_probe.h"
#include "core/timer_queue.h"
#include "testsupport/fake_clock.h"

namespace {

using TestSupport::eEventLog;
using TestSupport::eEventProbe;
using Log = eEventLog;

// Ids of these tests, away from the engine's fixed ids.
constexpr int kPing = 5001;
constexpr int kPong = 5002;
constexpr int kOther = 5003;

void Broadcast(int id) {
  eEvent event{.id = id};
  eEvent::Send(event);
}

TEST(EventNames, StartAboveTheFixedIdsAndRepeatForTheSameName) {
  // The only test of this binary that registers names, so it sees the first.
  const int first = eEvent::Register("unit_spotted");
  // Numbers are handed out per new name and a repeated name must not use one up, which is why the
  // third distinct spelling below gets 0x10000003.
  EXPECT_EQ(first, 0x10000001);
  EXPECT_EQ(eEvent::Register("mission_done"), 0x10000002);
  EXPECT_EQ(eEvent::Register("unit_spotted"), first);
  EXPECT_EQ(eEvent::Register("Unit_Spotted"), 0x10000003);  // names compare exactly
  EXPECT_EQ(eEvent::Register(""), 0x10000004);
  EXPECT_EQ(eEvent::Register("mission_done"), 0x10000002);
}

TEST(EventDispatch, ATargetReceivesAloneAndABroadcastReachesSubscribersInOrder) {
  Log log;
  eEventProbe a("a", &log), b("b", &log), c("c", &log);
  c.Subscribe(kPing);
  a.Subscribe(kPing);
  b.Subscribe(kPing);
  a.Subscribe(kPing);                                  // already there: no second entry
  b.Subscribe(kPong, false);                           // absent: nothing
  b.onEvent = [](eEvent& event) { event.data = 42; };  // handlers may fill the record

  eEvent event{.id = kPing, .param = 7};
  // Only b is named as target, so c and a stay silent although they subscribed to the same id.
  eEvent::Send(event, &b);
  EXPECT_EQ(log, (Log{"b:5001"}));
  EXPECT_EQ(event.target, &b);
  EXPECT_EQ(event.data, 42);
  EXPECT_EQ(b.last.param, 7);

  log.clear();
  // The record still carries &b as target from the call above; a Send without a target must
  // overwrite it, or this would reach b alone.
  eEvent::Send(event);
  EXPECT_EQ(log, (Log{"c:5001", "a:5001", "b:5001"}));
  EXPECT_EQ(event.target, nullptr);

  log.clear();
  Broadcast(kOther);  // nobody subscribed
  a.Subscribe(kPing, false);
  Broadcast(kPing);
  EXPECT_EQ(log, (Log{"c:5001", "b:5001"}));
}

TEST(EventDispatch, AReceiverSubscribedDuringADispatchHearsTheNextOne) {
  Log log;
  eEventProbe a("a", &log), b("b", &log), late("late", &log);
  a.Subscribe(kPing);
  b.Subscribe(kPing);
  a.onEvent = [&](eEvent&) { late.Subscribe(kPing); };

  Broadcast(kPing);
  EXPECT_EQ(log, (Log{"a:5001", "b:5001"}));
  log.clear();
  Broadcast(kPing);
  EXPECT_EQ(log, (Log{"a:5001", "b:5001", "late:5001"}));
}

TEST(EventDispatch, AReceiverRemovedBeforeItsTurnIsSkippedAndTheOthersKeepTheirOrder) {
  Log log;
  eEventProbe a("a", &log), b("b", &log), c("c", &log);
  auto d = std::make_unique<eEventProbe>("d", &log);
  a.Subscribe(kPing);
  b.Subscribe(kPing);
  c.Subscribe(kPing);
  d->Subscribe(kPing);
  a.onEvent = [&](eEvent&) {
    b.Subscribe(kPing, false);
    d.reset();  // destroyed while the dispatch runs
  };

  Broadcast(kPing);
  EXPECT_EQ(log, (Log{"a:5001", "c:5001"}));
  // Without this the next broadcast would run the handler again and take b out once more.
  a.onEvent = nullptr;
  b.Subscribe(kPing);  // back in, now after c
  log.clear();
  Broadcast(kPing);
  EXPECT_EQ(log, (Log{"a:5001", "c:5001", "b:5001"}));
}

TEST(EventDispatch, AnInnerDispatchThatRemovesReceiversLeavesTheOuterOneIntact) {
  Log log;
  eEventProbe a("a", &log), b("b", &log), c("c", &log), d("d", &log);
  for (eEventProbe* probe : {&a, &b, &c, &d}) probe->Subscribe(kPing);
  bool nested = false;
  a.onEvent = [&](eEvent&) {
    // The inner broadcast calls a again; the flag ends the recursion after one level.
    if (nested) return;
    nested = true;
    Broadcast(kPing);  // same id, inside the running dispatch
  };
  // Runs first in the inner dispatch, so the outer one goes on after a with a list that has lost c
  // before its turn came.
  b.onEvent = [&](eEvent&) { c.Subscribe(kPing, false); };

  Broadcast(kPing);
  // Outer a; inner a, b, d (c removed); outer b, d. Each receiver once per dispatch.
  EXPECT_EQ(log, (Log{"a:5001", "a:5001", "b:5001", "d:5001", "b:5001", "d:5001"}));
  log.clear();
  Broadcast(kPing);
  EXPECT_EQ(log, (Log{"a:5001", "b:5001", "d:5001"}));
}

TEST(EventLifetime, AReceiverDestroyedWithTimersAndSubscriptionsIsNeverCalledAgain) {
  TestSupport::eFakeClock clock;
  eTimerQueue::Clear();
  eTimerQueue::Start();
  Log log;
  eEventProbe witness("w", &log);
  witness.Subscribe(kPing);
  {
    // Leaving the scope destroys this probe while three subscriptions, a timer, a timed event and
    // a posted event still refer to it.
    eEventProbe doomed("x", &log);
    doomed.Subscribe(kPing);
    doomed.Subscribe(kPong);
    doomed.Subscribe(kOther);
    doomed.SetTimer(1, 10);
    doomed.SetTimedEvent(new eEvent{.id = kPong}, 20);
    eEvent::Post(eEvent{.id = kOther}, &doomed);
  }
  for (int id : {kPing, kPong, kOther}) Broadcast(id);
  eEvent::DispatchDeferred();
  // Five steps of 10 ms pass both the 10 and the 20 set above, so a timer left behind would have
  // fired.
  for (int i = 0; i < 5; ++i) {
    clock.AdvanceMs(10);
    eTimerQueue::Tick(clock.Counter(), 10'000'000);
  }
  EXPECT_EQ(log, (Log{"w:5001"}));
  eTimerQueue::Clear();
}

TEST(EventDeferred, PostedEventsWaitForTheNextDispatchAndArriveInOrder) {
  Log log;
  eEventProbe a("a", &log), b("b", &log);
  b.Subscribe(kPong);
  a.onEvent = [&](eEvent& event) {
    if (event.id == kPing) eEvent::Post(eEvent{.id = kOther}, &a);  // waits for the next call
  };

  eEvent ping{.id = kPing, .data = 3};
  eEvent::Post(ping, &a);
  // a is not subscribed to kPong, so this broadcast reaches b, and a hears kPong through the
  // targeted post that follows.
  eEvent::Post(eEvent{.id = kPong});
  eEvent::Post(eEvent{.id = kPong}, &a);
  EXPECT_TRUE(log.empty());

  // The kOther that a posts while this runs must stay queued, or a handler that keeps posting to
  // itself could keep the call from ending.
  eEvent::DispatchDeferred();
  EXPECT_EQ(log, (Log{"a:5001", "b:5002", "a:5002"}));
  EXPECT_EQ(a.last.target, &a);
  log.clear();
  eEvent::DispatchDeferred();
  EXPECT_EQ(log, (Log{"a:5003"}));
  log.clear();
  eEvent::DispatchDeferred();  // empty queue
  EXPECT_TRUE(log.empty());
}

TEST(EventDeferred, AnEventWhoseTargetIsDestroyedBeforeDeliveryIsDropped) {
  Log log;
  eEventProbe a("a", &log), b("b", &log);
  b.Subscribe(kPong);
  auto early = std::make_unique<eEventProbe>("early", &log);
  auto later = std::make_unique<eEventProbe>("later", &log);
  later->Subscribe(kPong);
  // Two deliveries to later are cut off here: its own queued kPing and the kPong broadcast it
  // subscribed to.
  a.onEvent = [&](eEvent&) { later.reset(); };  // destroyed in the same batch, before its turn

  eEvent::Post(eEvent{.id = kOther}, early.get());
  early.reset();  // destroyed before the dispatch
  eEvent::Post(eEvent{.id = kPing}, &a);
  eEvent::Post(eEvent{.id = kPing}, later.get());
  eEvent::Post(eEvent{.id = kPong});  // a broadcast still reaches the survivors
  eEvent::DispatchDeferred();
  EXPECT_EQ(log, (Log{"a:5001", "b:5002"}));
}

}  // namespace
