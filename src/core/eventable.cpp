#include "core/eventable.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/timer_queue.h"

namespace {

constexpr int kFirstNamedId = 0x10000000;  // the last id given before any name

struct eQueued {
  eEvent event;
  bool dropped = false;  // its target was destroyed before delivery
};

struct eEventState {
  std::map<std::string, int> names;
  int lastNamedId = kFirstNamedId;

  // Entries become null when their receiver leaves during a dispatch; the
  // outermost dispatch that meets a null compacts the vector.
  std::map<int, std::vector<eEventable*>> subscribers;
  int depth = 0;  // dispatches in progress, of any id

  std::vector<eQueued> queue;
  std::vector<std::vector<eQueued>*> delivering;  // batches of running DispatchDeferred calls
};

// Lives for the whole process, so receivers destroyed during static
// destruction still find it.
eEventState& State() {
  static eEventState* state = new eEventState;
  return *state;
}

void Dispatch(eEvent& event) {
  eEventState& state = State();
  ++state.depth;
  struct eDepthGuard {
    eEventState& state;
    ~eDepthGuard() { --state.depth; }
  } guard{state};

  if (event.target) {
    event.target->HandleEvent(event);
    return;
  }
  auto found = state.subscribers.find(event.id);
  if (found == state.subscribers.end()) return;
  // The vector may grow while handlers run (new subscribers are appended and
  // not called now) but never shrinks: only the outermost dispatch compacts.
  std::vector<eEventable*>& receivers = found->second;
  const size_t count = receivers.size();
  bool sawNull = false;
  for (size_t i = 0; i < count; ++i) {
    eEventable* receiver = receivers[i];
    if (receiver) {
      receiver->HandleEvent(event);
    } else {
      sawNull = true;
    }
  }
  if (sawNull && state.depth == 1) std::erase(receivers, nullptr);
}

// Removes one receiver from one id's vector: outside any dispatch the entry
// goes at once, during one it becomes null so that running loops keep their
// indices.
void RemoveReceiver(std::vector<eEventable*>& receivers, eEventable* receiver) {
  if (State().depth == 0) {
    std::erase(receivers, receiver);
  } else {
    std::replace(receivers.begin(), receivers.end(), receiver, static_cast<eEventable*>(nullptr));
  }
}

}  // namespace

int eEvent::Register(const std::string& name) {
  eEventState& state = State();
  auto [it, inserted] = state.names.try_emplace(name, 0);
  if (inserted) it->second = ++state.lastNamedId;
  return it->second;
}

void eEvent::Send(eEvent& event, eEventable* target) {
  event.target = target;
  Dispatch(event);
}

void eEvent::Post(const eEvent& event, eEventable* target) {
  eQueued queued{event};
  queued.event.target = target;
  if (target) target->flags_ |= eEventable::kMayHavePosted;
  State().queue.push_back(queued);
}

void eEvent::DispatchDeferred() {
  eEventState& state = State();
  if (state.queue.empty()) return;
  std::vector<eQueued> batch;
  batch.swap(state.queue);
  state.delivering.push_back(&batch);
  struct eBatchGuard {
    eEventState& state;
    ~eBatchGuard() { state.delivering.pop_back(); }
  } guard{state};
  for (size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].dropped) continue;
    eEvent event = batch[i].event;
    Dispatch(event);
  }
}

eEventable::~eEventable() {
  if (flags_ & kMayHaveTimers) KillAllTimers();
  eEventState& state = State();
  if (flags_ & kSubscribed) {
    for (auto& [id, receivers] : state.subscribers) RemoveReceiver(receivers, this);
  }
  if (flags_ & kMayHavePosted) {
    std::erase_if(state.queue, [this](const eQueued& queued) { return queued.event.target == this; });
    for (std::vector<eQueued>* batch : state.delivering) {
      for (eQueued& queued : *batch) {
        if (queued.event.target == this) queued.dropped = true;
      }
    }
  }
}

void eEventable::HandleEvent(eEvent&) {}

void eEventable::OnTimer(int) {}

void eEventable::OnTimedEventDropped(eEvent*) {}

void eEventable::Subscribe(int id, bool on) {
  eEventState& state = State();
  if (on) {
    flags_ |= kSubscribed;
    std::vector<eEventable*>& receivers = state.subscribers[id];
    if (std::find(receivers.begin(), receivers.end(), this) == receivers.end()) receivers.push_back(this);
    return;
  }
  auto found = state.subscribers.find(id);
  if (found != state.subscribers.end()) RemoveReceiver(found->second, this);
}

void eEventable::SetTimer(int key, int delayMs) {
  flags_ |= kMayHaveTimers;
  eTimerQueue::Arm(this, key, delayMs, nullptr);
}

void eEventable::SetTimedEvent(eEvent* event, int delayMs, intptr_t key) {
  flags_ |= kMayHaveTimers;
  eTimerQueue::Arm(this, key ? key : reinterpret_cast<intptr_t>(event), delayMs, event);
}

void eEventable::KillTimer(intptr_t key) { eTimerQueue::Cancel(this, key); }

void eEventable::KillAllTimers() {
  if (!(flags_ & kMayHaveTimers)) return;
  flags_ &= ~kMayHaveTimers;
  eTimerQueue::CancelAll(this);
}
