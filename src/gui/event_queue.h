// The GUI event queue: events that dialogs post to each other and to
// themselves, delivered at the next flush (GUI::FlushEvents, run by the
// core's clock and quant steps). An entry holds a copy of the record, a weak
// link to its target dialog, or none for a broadcast to the id's
// subscribers; an entry whose target was destroyed meanwhile is dropped.
// Events posted while a flush runs wait for the next one.
#pragma once

#include <cstddef>

#include "core/eventable.h"

class eDialog;

namespace GUI {

// The desktop re-evaluates hover and capture on it (RequestUpdate).
inline constexpr int kEventUpdate = 102;

// With unique, nothing is queued when an entry of the same id is queued
// already, whatever its target.
void PostEvent(const eEvent& event, eDialog* target, bool unique);
void FlushEvents();
// Event 102 for the desktop: sent at once when immediate, else posted
// unique, so that several changes in one step cost one re-routing.
void RequestUpdate(bool immediate);
// At shut-down: destroys the target of every queued event 100 (the dialogs
// whose destruction was deferred), each once, and empties the queue.
void DestroyDeferredDialogs();
// Drops every queued entry.
void ClearEvents();
size_t GetQueuedEventCount();

}  // namespace GUI
