// Events: the small fixed-size records through which objects of every area
// talk to each other, and eEventable, the base of every receiver.
//
// A sender addresses one receiver directly or broadcasts to every receiver
// that subscribed to the event's id. Engine events use small fixed ids that
// the sending code defines; named events get ids from a registry that starts
// above every fixed id. Events can also be posted: they wait in a queue that
// the quant thread empties once per quant.
//
// Everything here runs on the main thread (the logical threads are stepped one
// after the other there), so nothing is locked. Handlers may send further
// events, subscribe, unsubscribe and destroy receivers while a dispatch runs:
// a receiver subscribed during a dispatch first hears the next one, and one
// removed before its turn is skipped.
#pragma once

#include <cstdint>
#include <string>

class eEventable;

// One event record. The deferred queue and timed events copy it whole.
struct eEvent {
  int id = 0;
  intptr_t param = 0;            // first parameter, meaning fixed by the id's owner
  eEventable* target = nullptr;  // null: every subscriber of id
  intptr_t data = 0;             // second parameter, often a pointer to caller data
  int32_t extra1 = 0;
  int32_t extra2 = 0;

  // The id of a named event. The first name ever registered gets 0x10000001,
  // each new name the next number; the same name always gets the same id.
  // Named ids are never released.
  static int Register(const std::string& name);

  // Stores the target into the record and delivers it at once: to the target
  // alone, or to the id's subscribers in subscription order.
  static void Send(eEvent& event, eEventable* target = nullptr);

  // Queues a copy of the record (with the target stored) for the next
  // DispatchDeferred. A queued event whose target is destroyed before then is
  // not delivered.
  static void Post(const eEvent& event, eEventable* target = nullptr);

  // Sends the queued events in queue order. Events posted by their handlers
  // wait for the next call. Called once per quant by the quant thread.
  static void DispatchDeferred();
};

// The base of every receiver. A receiver that is destroyed leaves no trace:
// its subscriptions, pending timers and queued events addressed to it are
// removed, so it is never called again.
class eEventable {
 public:
  eEventable() = default;
  // A copy starts without subscriptions or timers of its own.
  eEventable(const eEventable&) {}
  eEventable& operator=(const eEventable&) { return *this; }
  // Cancels the timers (their events go to this base's OnTimedEventDropped,
  // which does nothing: a class whose timed events own resources kills its
  // timers in its own destructor), unsubscribes and drops queued events.
  virtual ~eEventable();

  virtual void HandleEvent(eEvent& event);
  // A plain timer fired.
  virtual void OnTimer(int key);
  // A pending timed event was cancelled or replaced before it was sent; the
  // receiver releases what the record refers to. The record is freed after.
  virtual void OnTimedEventDropped(eEvent* event);

  // on: appends this receiver to the id's subscribers unless it is already
  // there; off: removes it (nothing when absent).
  void Subscribe(int id, bool on = true);

  // One-shot timers, at most one per key and receiver: arming a key that is
  // pending replaces that timer. A timer fires at the first clock period
  // boundary at or after its deadline (now + delay). To repeat, arm the key
  // again in the callback.
  void SetTimer(int key, int delayMs);
  // Takes ownership of the heap-allocated event and sends it to this receiver
  // when due. A key of 0 means the event's own address.
  void SetTimedEvent(eEvent* event, int delayMs, intptr_t key = 0);
  void KillTimer(intptr_t key);
  void KillAllTimers();

 private:
  friend struct eEvent;
  friend class eTimerQueue;

  enum : uint8_t {
    kMayHaveTimers = 0x01,
    kSubscribed = 0x02,  // never cleared by unsubscribing
    kMayHavePosted = 0x04,
  };
  uint8_t flags_ = 0;
};
