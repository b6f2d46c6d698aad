/*
 * Keeps posted events in one shared vector and delivers them in posting order. FlushEvents and
 * DestroyDeferredDialogs both swap that vector into a local one before touching an entry, so
 * handlers can post during the loop without invalidating its iterators. RequestUpdate either
 * bypasses the queue or posts into it.
 */
#include "gui/event_queue.h"

#include <algorithm>
#include <vector>

#include "core/soft_link.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dispatch_stack.h"
#include "gui/input_root.h"
#include "gui/screen_calls.h"
#include "platform/clock.h"

namespace GUI {
namespace {

struct eQueuedEvent {
  eEvent event;
  SoftLink<eDialog> target;
  bool broadcast = false;
};

std::vector<eQueuedEvent>& Queue() {
  static std::vector<eQueuedEvent> queue;
  return queue;
}

// The performance counter of the last mouse nudge; 0 before the first.
int64_t g_lastNudge = 0;
bool g_nudged = false;

}  // namespace

void PostEvent(const eEvent& event, eDialog* target, bool unique) {
  std::vector<eQueuedEvent>& queue = Queue();
  if (unique && std::any_of(queue.begin(), queue.end(),
                            [&event](const eQueuedEvent& entry) { return entry.event.id == event.id; })) {
    return;
  }
  eQueuedEvent entry;
  entry.event = event;
  entry.event.target = target;
  entry.target.Set(target);
  // Recorded at posting time because the link of a destroyed target also reads as null; without
  // the flag the flush could not tell the two apart.
  entry.broadcast = target == nullptr;
  queue.push_back(std::move(entry));
}

void FlushEvents() {
  const eBusyScope busy;
  ClearDispatchStack();
  std::vector<eQueuedEvent> entries;
  entries.swap(Queue());
  for (eQueuedEvent& entry : entries) {
    eDialog* target = entry.target.Get();
    if (!target && !entry.broadcast) continue;  // destroyed meanwhile
    eEvent event = entry.event;
    eEvent::Send(event, target);
  }
  if (IsMainWindowActive()) {
    const int64_t now = Platform::QueryPerformanceCounter();
    // The flag lets the first flush with an active window nudge whatever the counter reads. Later
    // nudges need more than ten seconds: at 10,000,000 ticks per second, a difference above
    // 100,000,000.
    if (!g_nudged || now - g_lastNudge > 10 * Platform::QueryPerformanceFrequency()) {
      g_nudged = true;
      g_lastNudge = now;
      NudgeMouse();
    }
  }
}

void RequestUpdate(bool immediate) {
  eEvent event;
  event.id = kEventUpdate;
  if (immediate) {
    if (eDesktop* desktop = GetDesktop()) eEvent::Send(event, desktop);
    return;
  }
  // Before the desktop exists there is nothing to re-route.
  if (eDesktop* desktop = GetDesktop()) PostEvent(event, desktop, true);
}

void DestroyDeferredDialogs() {
  std::vector<eQueuedEvent> entries;
  entries.swap(Queue());
  for (eQueuedEvent& entry : entries) {
    if (entry.event.id != 100) continue;
    // A second event 100 for the same dialog finds its link cleared.
    if (eDialog* target = entry.target.Get()) target->Destroy();
  }
  // Drops whatever was posted during the destruction, which went into the shared vector and not
  // the local one.
  Queue().clear();
}

void ClearEvents() { Queue().clear(); }

size_t GetQueuedEventCount() { return Queue().size(); }

}  // namespace GUI
