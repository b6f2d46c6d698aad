// The dispatch stack: the dialogs whose handlers are running (input routing,
// notification, events, modal changes, creation), innermost last. Destroy
// defers the deletion of a dialog found on it to the next flush of the GUI
// event queue, which is what makes it safe for a handler to destroy its own
// dialog or an ancestor. Pops remove the top entry only when it is the
// dialog that was pushed, so an unbalanced stack never pops a stranger.
//
// The busy count says that input is being routed or the queue flushed, and
// on which thread: GUI::Draw must never run on another thread then (painting
// walks the same tree). On the same thread it may: a long operation started
// by a click shows its progress through GUI::RedrawNow.
#pragma once

#include <cstddef>
#include <vector>

class eDialog;

namespace GUI {

std::vector<eDialog*>& DispatchStack();
bool IsOnDispatchStack(const eDialog* dialog);
// Whether a handler of the dialog or of one of its descendants runs.
bool IsDispatching(const eDialog* dialog);
// Empties the stack (no handler runs where this is called).
void ClearDispatchStack();
// A dialog being deleted leaves a null in its places, so that no later
// lookup finds its address.
void ForgetOnDispatchStack(const eDialog* dialog);

// Pushes the dialog for its lifetime.
class eDispatchScope {
 public:
  explicit eDispatchScope(eDialog* dialog);
  ~eDispatchScope();
  eDispatchScope(const eDispatchScope&) = delete;
  eDispatchScope& operator=(const eDispatchScope&) = delete;

 private:
  eDialog* dialog_;
  size_t depth_;
};

// Marks input routing or a flush on this thread for its lifetime.
class eBusyScope {
 public:
  eBusyScope();
  ~eBusyScope();
  eBusyScope(const eBusyScope&) = delete;
  eBusyScope& operator=(const eBusyScope&) = delete;
};
bool IsBusy();
// Whether input is routed or the queue flushed on a thread other than this.
bool IsBusyElsewhere();

}  // namespace GUI
