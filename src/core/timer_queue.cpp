#include "core/timer_queue.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/eventable.h"
#include "platform/clock.h"

namespace {

// At most one timer per receiver and key. Ordered by receiver first so that
// all timers of one receiver are one range.
using eKeyMap = std::map<std::pair<uintptr_t, intptr_t>, size_t>;

uintptr_t Address(const eEventable* receiver) { return reinterpret_cast<uintptr_t>(receiver); }

struct eSlot {
  eEventable* receiver = nullptr;  // null: the slot is free
  int64_t deadline = 0;
  eKeyMap::iterator key;
  std::unique_ptr<eEvent> event;  // null: a plain timer
};

struct eTimerState {
  std::vector<eSlot> slots;
  std::vector<size_t> freeSlots;  // reused last-freed first
  eKeyMap keys;
  int64_t reference = 0;  // the last period boundary processed
};

// Lives for the whole process, so receivers destroyed during static
// destruction still find it.
eTimerState& TimerState() {
  static eTimerState* state = new eTimerState;
  return *state;
}

// Counter ticks per millisecond. The program clock of the thread manager holds
// the same value (frequency / 1000, set at start-up); until that exists the
// queue derives it from the frequency itself.
int64_t TicksPerMs() {
  static const int64_t ticks = Platform::QueryPerformanceFrequency() / 1000;
  return ticks;
}

// Frees the slot and hands back its event, if any, for the caller to send,
// drop or free.
std::unique_ptr<eEvent> FreeSlot(eTimerState& state, size_t index) {
  eSlot& slot = state.slots[index];
  std::unique_ptr<eEvent> event = std::move(slot.event);
  state.keys.erase(slot.key);
  slot.receiver = nullptr;
  slot.key = eKeyMap::iterator();
  state.freeSlots.push_back(index);
  return event;
}

// Cancellation: the receiver sees the event before it is freed. The slot is
// free by then, so the callback may arm timers again.
void CancelSlot(eTimerState& state, size_t index) {
  eEventable* receiver = state.slots[index].receiver;
  std::unique_ptr<eEvent> event = FreeSlot(state, index);
  if (event) receiver->OnTimedEventDropped(event.get());
}

}  // namespace

void eTimerQueue::Start() { TimerState().reference = Platform::QueryPerformanceCounter(); }

void eTimerQueue::Tick(int64_t now, int64_t period) {
  if (period <= 0) return;
  eTimerState& state = TimerState();
  int64_t passes = static_cast<int64_t>(static_cast<double>(now - state.reference) / static_cast<double>(period));
  if (passes > 20) {
    state.reference = now - period;
    passes = 1;
  }
  for (; passes >= 1; --passes) {
    state.reference += period;
    // Slots added by callbacks lie above the scan and wait for the next pass.
    for (size_t index = state.slots.size(); index-- > 0;) {
      eSlot& slot = state.slots[index];
      if (!slot.receiver || state.reference < slot.deadline) continue;
      eEventable* receiver = slot.receiver;
      const intptr_t key = slot.key->first.second;
      std::unique_ptr<eEvent> event = FreeSlot(state, index);
      if (event) {
        eEvent copy = *event;
        event.reset();
        eEvent::Send(copy, receiver);
      } else {
        receiver->OnTimer(static_cast<int>(key));
      }
    }
  }
}

void eTimerQueue::Clear() {
  eTimerState& state = TimerState();
  state.slots.clear();
  state.freeSlots.clear();
  state.keys.clear();
}

void eTimerQueue::Arm(eEventable* receiver, intptr_t key, int delayMs, eEvent* event) {
  std::unique_ptr<eEvent> owned(event);
  eTimerState& state = TimerState();
  const int64_t deadline = Platform::QueryPerformanceCounter() + static_cast<int64_t>(delayMs) * TicksPerMs();

  auto [it, inserted] = state.keys.try_emplace({Address(receiver), key}, 0);
  if (!inserted) {
    // The timer keeps its slot; an event it held is replaced and dropped
    // (unless the caller re-arms with the very same record).
    eSlot& slot = state.slots[it->second];
    slot.deadline = deadline;
    if (slot.event.get() == event) {
      owned.release();
      return;
    }
    std::unique_ptr<eEvent> replaced = std::exchange(slot.event, std::move(owned));
    if (replaced) receiver->OnTimedEventDropped(replaced.get());
    return;
  }

  size_t index;
  if (!state.freeSlots.empty()) {
    index = state.freeSlots.back();
    state.freeSlots.pop_back();
  } else {
    index = state.slots.size();
    state.slots.emplace_back();
  }
  it->second = index;
  eSlot& slot = state.slots[index];
  slot.receiver = receiver;
  slot.deadline = deadline;
  slot.key = it;
  slot.event = std::move(owned);
}

void eTimerQueue::Cancel(eEventable* receiver, intptr_t key) {
  eTimerState& state = TimerState();
  auto found = state.keys.find({Address(receiver), key});
  if (found != state.keys.end()) CancelSlot(state, found->second);
}

void eTimerQueue::CancelAll(eEventable* receiver) {
  eTimerState& state = TimerState();
  std::vector<size_t> indices;
  for (auto it = state.keys.lower_bound({Address(receiver), INTPTR_MIN});
       it != state.keys.end() && it->first.first == Address(receiver); ++it) {
    indices.push_back(it->second);
  }
  // A drop callback may arm new timers; only the ones pending now go.
  for (size_t index : indices) {
    eSlot& slot = state.slots[index];
    if (slot.receiver == receiver) CancelSlot(state, index);
  }
}
