/*
 * Tracks which dialogs have a handler running, and whether the GUI is busy and on which thread.
 * Scope objects push and pop the dialogs, while the queries search the one shared stack. The busy
 * state is atomic because another thread reads it; the stack has no lock.
 */
#include "gui/dispatch_stack.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "gui/dialog.h"

namespace GUI {
namespace {

// Routing and flushes run on the main thread; the render worker reads these.
std::atomic<int> g_busy{0};
std::atomic<std::thread::id> g_busyThread;

}  // namespace

std::vector<eDialog*>& DispatchStack() {
  static std::vector<eDialog*> stack;
  return stack;
}

bool IsOnDispatchStack(const eDialog* dialog) {
  const std::vector<eDialog*>& stack = DispatchStack();
  return dialog && std::find(stack.begin(), stack.end(), dialog) != stack.end();
}

bool IsDispatching(const eDialog* dialog) {
  if (!dialog) return false;
  for (const eDialog* entry : DispatchStack()) {
    for (const eDialog* p = entry; p; p = p->GetParent()) {
      if (p == dialog) return true;
    }
  }
  return false;
}

// Scopes still alive then pop nothing, as the size no longer matches their depth.
void ClearDispatchStack() { DispatchStack().clear(); }

void ForgetOnDispatchStack(const eDialog* dialog) {
  for (eDialog*& entry : DispatchStack()) {
    // Nulled rather than erased, so the depths held by live scopes stay right.
    if (entry == dialog) entry = nullptr;
  }
}

eDispatchScope::eDispatchScope(eDialog* dialog) : dialog_(dialog), depth_(DispatchStack().size()) {
  DispatchStack().push_back(dialog);
}

eDispatchScope::~eDispatchScope() {
  std::vector<eDialog*>& stack = DispatchStack();
  // The entry of a dialog deleted meanwhile reads null.
  if (stack.size() == depth_ + 1 && (stack.back() == dialog_ || stack.back() == nullptr)) stack.pop_back();
}

eBusyScope::eBusyScope() {
  // Only the outermost scope records its thread; nested ones just count.
  if (g_busy++ == 0) g_busyThread = std::this_thread::get_id();
}
eBusyScope::~eBusyScope() { --g_busy; }
bool IsBusy() { return g_busy > 0; }
bool IsBusyElsewhere() { return g_busy > 0 && g_busyThread.load() != std::this_thread::get_id(); }

}  // namespace GUI
