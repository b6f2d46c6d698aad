/*
 * Keeps windows, message queues, focus, timers, update rectangles and display modes in memory, and
 * leaves visible effects to Native hooks that a back end supplies. A window belongs to the thread
 * that created it. Posted messages go into that thread's queue, come out through Take in
 * GetMessage or PeekMessage, and reach the window's procedure through DispatchMessage; paint and
 * timer messages are made on demand from window state. What the desktop does comes in through the
 * Notify methods. The state is guarded by lock_, which is released before a window procedure runs,
 * since that can call back into this class.
 */
#include "platform/window/window_core.h"

#include <algorithm>

namespace Platform::Window {
namespace {

using eClock = std::chrono::steady_clock;

// Filter 0 accepts messages of every window.
bool Matches(const eMessage& message, eHandle filter) { return filter == 0 || message.window == filter; }

// Shared edges count as contained, so a rectangle contains itself.
bool Contains(const eRect& outer, const eRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

eWindowCore::eWindowCore() {
  // Starts with an identity ramp in three runs of 256 entries. Multiplying by 257 spreads a byte
  // over 16 bits exactly: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
  for (size_t i = 0; i < 256; ++i) {
    const auto level = static_cast<uint16_t>(i * 257);
    gamma_[i] = gamma_[256 + i] = gamma_[512 + i] = level;
  }
  // A starting mode, so desktop queries have an answer until SetDisplayModes replaces it.
  desktopMode_ = currentMode_ = {1024, 768, 32, 60};
  modes_ = {desktopMode_};
}

eWindowCore::~eWindowCore() = default;

// --- Tables ----------------------------------------------------------------------

eWindowCore::eWindow* eWindowCore::Find(eHandle window) const {
  // Expects lock_ to be held. The pointer is valid while the window stays in the table, so callers
  // do not keep it after unlocking.
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Gives null both for an unknown handle and for a window of another thread, so callers treat the
// two alike.
eWindowCore::eWindow* eWindowCore::FindOwn(eHandle window) const {
  eWindow* found = Find(window);
  return found && found->thread == std::this_thread::get_id() ? found : nullptr;
}

// Makes the queue on first use and expects lock_ to be held. The queue sits behind a pointer, so
// its address holds while other threads add theirs, even with a thread waiting on it.
eWindowCore::eQueue& eWindowCore::QueueOf(std::thread::id thread) {
  std::unique_ptr<eQueue>& queue = queues_[thread];
  if (!queue) queue = std::make_unique<eQueue>();
  return *queue;
}

// Used when window state changes in a way that can produce a message without one being posted,
// such as a new update rectangle or timer.
void eWindowCore::Wake(std::thread::id thread) { QueueOf(thread).wake.notify_all(); }

bool eWindowCore::IsOwnedByCallingThread(eHandle window) const {
  std::lock_guard guard(lock_);
  return FindOwn(window) != nullptr;
}

bool eWindowCore::RegisterClass(const eWindowClass& windowClass) {
  if (windowClass.name.empty() || !windowClass.procedure) return false;
  std::lock_guard guard(lock_);
  // A name already registered keeps its first class, and the call returns false.
  return classes_.emplace(windowClass.name, windowClass).second;
}

bool eWindowCore::UnregisterClass(const std::string& name) {
  std::lock_guard guard(lock_);
  // A class stays registered while a window made from it exists.
  for (const auto& [handle, window] : windows_) {
    if (window->windowClass.name == name) return false;
  }
  return classes_.erase(name) > 0;
}

// Enters the window in the table before the native step and the creation message, so that both can
// already look it up by handle. Returns 0 when the class is unknown, the back end refuses or the
// procedure answers -1.
eHandle eWindowCore::CreateWindow(const std::string& className, const std::string& title, uint32_t style, int x, int y,
                                  int width, int height) {
  eHandle handle = 0;
  eWindowProc procedure = nullptr;
  // Negative sizes become 0: x 10 with width -5 gives left and right both 10.
  const eRect rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  {
    std::lock_guard guard(lock_);
    const auto found = classes_.find(className);
    if (found == classes_.end()) return 0;
    handle = nextHandle_++;
    auto window = std::make_unique<eWindow>();
    window->handle = handle;
    window->thread = std::this_thread::get_id();
    // The window keeps its own copy of the class, which its messages are served from.
    window->windowClass = found->second;
    window->title = title;
    window->style = style;
    window->rect = rect;
    window->surface = std::make_shared<eBitmap>(rect.Width(), rect.Height());
    procedure = window->windowClass.procedure;
    windows_.emplace(handle, std::move(window));
    QueueOf(std::this_thread::get_id());
  }
  // If the back end refuses, the entry is removed directly. The procedure has not heard of the
  // window yet, so no destroy messages are sent.
  if (!NativeCreate(handle, className, title, rect)) {
    std::lock_guard guard(lock_);
    windows_.erase(handle);
    return 0;
  }
  // Here the native window exists, so undoing the creation takes the full DestroyWindow path, and
  // the procedure receives the destroy messages too.
  if (procedure(handle, kMsgCreate, 0, 0) == -1) {
    (void)DestroyWindow(handle);
    return 0;
  }
  return handle;
}

// Works on the owning thread alone. The order is deactivation, native destruction, the two destroy
// messages and then removal from the table, so the procedure can still query the window while it
// handles those messages.
bool eWindowCore::DestroyWindow(eHandle window) {
  eWindowProc procedure = nullptr;
  bool focused = false;
  {
    std::lock_guard guard(lock_);
    eWindow* own = FindOwn(window);
    // The flag stops re-entry: a procedure that calls DestroyWindow again from its destroy message
    // gets false instead of a second round.
    if (!own || own->destroying) return false;
    own->destroying = true;
    procedure = own->windowClass.procedure;
    focused = focus_ == window;
  }
  // A window that goes away with the focus takes the program's activation
  // with it, so its thread hears of the deactivation first.
  if (focused) {
    std::vector<eDelivery> deliveries;
    {
      std::lock_guard guard(lock_);
      MoveFocus(0, deliveries);
    }
    Deliver(deliveries);
  }
  NativeDestroy(window);
  procedure(window, kMsgDestroy, 0, 0);
  procedure(window, kMsgNcDestroy, 0, 0);
  std::lock_guard guard(lock_);
  const std::thread::id thread = std::this_thread::get_id();
  windows_.erase(window);
  auto& posted = QueueOf(thread).posted;
  // Messages still waiting for the window are dropped, including those its procedure posted to it
  // while it was being destroyed.
  posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const eMessage& m) { return m.window == window; }),
               posted.end());
  return true;
}

bool eWindowCore::IsWindow(eHandle window) const {
  std::lock_guard guard(lock_);
  return Find(window) != nullptr;
}

intptr_t eWindowCore::DefWindowProc(eHandle window, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case kMsgClose:
      (void)DestroyWindow(window);
      return 0;
    case kMsgPaint: {
      ePaintStruct paint;
      // Painting nothing still clears the update rectangle. Without this, Take would report the
      // same paint message again and again.
      if (BeginPaint(window, paint)) (void)EndPaint(window, paint);
      return 0;
    }
    case kMsgSetCursor: {
      bool arrow = false;
      {
        std::lock_guard guard(lock_);
        const eWindow* found = Find(window);
        if (!found) return 0;
        arrow = found->windowClass.arrowCursor;
      }
      // Over a window without a class cursor, the program's colour shape
      // stays as the program chose it.
      if (!arrow && GetCursor() == eCursor::Color) return 1;
      SetCursor(arrow ? eCursor::Arrow : eCursor::None);
      return 1;
    }
    default:
      return 0;
  }
}

// --- Placement -------------------------------------------------------------------

bool eWindowCore::ShowWindow(eHandle window, eShow command) {
  bool wasVisible = false;
  bool appears = false;
  {
    std::lock_guard guard(lock_);
    eWindow* found = Find(window);
    if (!found) return false;
    wasVisible = found->visible;
    // A minimised window keeps its visible flag, so being on show needs both flags.
    const bool wasShowing = found->visible && !found->minimised;
    switch (command) {
      case eShow::Hide:
        // Hiding leaves the minimised flag as it is, so a minimised window that is hidden still
        // reports itself as iconic.
        found->visible = false;
        break;
      case eShow::Minimize:
        found->visible = true;
        found->minimised = true;
        break;
      case eShow::Normal:
      case eShow::Restore:
        found->visible = true;
        found->minimised = false;
        break;
    }
    // A full repaint is due just on the change to being on show, from hidden or minimised. Showing
    // a window that already is on show adds none.
    appears = !wasShowing && found->visible && !found->minimised;
    if (appears) {
      found->update = {0, 0, found->rect.Width(), found->rect.Height()};
      found->erase = true;
      Wake(found->thread);
    }
  }
  NativeShow(window, command);
  // Returns the earlier visibility, not success, so false can also mean that the window was hidden
  // before.
  return wasVisible;
}

bool eWindowCore::IsWindowVisible(eHandle window) const {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  return found && found->visible;
}

bool eWindowCore::IsIconic(eHandle window) const {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  return found && found->minimised;
}

bool eWindowCore::MoveWindow(eHandle window, int x, int y, int width, int height, bool repaint) {
  const eRect rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  {
    std::lock_guard guard(lock_);
    eWindow* found = Find(window);
    if (!found) return false;
    if (found->rect.Width() != rect.Width() || found->rect.Height() != rect.Height()) {
      // Contexts taken before keep the old pixels; the window draws on new ones.
      found->surface = std::make_shared<eBitmap>(rect.Width(), rect.Height());
      // A pending update may reach past the new size. An update to 300 in a window shrunk to 200
      // wide is cut to 200.
      found->update = Intersect(found->update, {0, 0, rect.Width(), rect.Height()});
    }
    found->rect = rect;
    if (repaint) {
      // Without repaint, a resize leaves just the update that was already pending, although the
      // new bitmap holds none of the old drawing.
      found->update = {0, 0, rect.Width(), rect.Height()};
      found->erase = true;
      Wake(found->thread);
    }
  }
  NativeMove(window, rect);
  return true;
}

bool eWindowCore::GetWindowRect(eHandle window, eRect& rect) const {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  if (!found) return false;
  rect = found->rect;
  return true;
}

bool eWindowCore::GetClientRect(eHandle window, eRect& rect) const {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  if (!found) return false;
  // The client area is the whole window moved to the origin; no frame is subtracted.
  rect = {0, 0, found->rect.Width(), found->rect.Height()};
  return true;
}

std::string eWindowCore::GetWindowText(eHandle window) const {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  return found ? found->title : std::string();
}

// --- Activation ------------------------------------------------------------------

void eWindowCore::MoveFocus(eHandle to, std::vector<eDelivery>& deliveries) {
  // Runs with lock_ held, so it changes focus_ and collects the messages for the caller to deliver
  // after unlocking. The window losing focus comes before the one gaining it.
  const eHandle from = focus_;
  if (from == to) return;
  const eWindow* fromWindow = Find(from);
  const eWindow* toWindow = Find(to);
  // An unknown target leaves the focus where it was, while 0 takes it away from the program.
  if (to != 0 && !toWindow) return;
  focus_ = to;
  // Application messages go out when the focus crosses threads or enters or leaves the program.
  // Moving from window 1 to 2 on one thread sends two activation messages; moving from 1 to 0
  // sends one to window 1 and an application message to both.
  const bool otherThread = !fromWindow || !toWindow || fromWindow->thread != toWindow->thread;
  if (fromWindow) {
    deliveries.push_back({from, kMsgActivate, 0, static_cast<intptr_t>(to)});
    if (otherThread) {
      for (const auto& [handle, window] : windows_) {
        if (window->thread == fromWindow->thread) deliveries.push_back({handle, kMsgActivateApp, 0, 0});
      }
    }
  }
  if (toWindow) {
    if (otherThread) {
      for (const auto& [handle, window] : windows_) {
        if (window->thread == toWindow->thread) deliveries.push_back({handle, kMsgActivateApp, 1, 0});
      }
    }
    deliveries.push_back({to, kMsgActivate, 1, static_cast<intptr_t>(from)});
  }
}

// Must be called without lock_. SendMessage looks the handle up again, so a window destroyed by an
// earlier delivery is passed over, and windows of other threads get theirs through the queue.
void eWindowCore::Deliver(const std::vector<eDelivery>& deliveries) {
  for (const eDelivery& delivery : deliveries) {
    SendMessage(delivery.window, delivery.message, delivery.wParam, delivery.lParam);
  }
}

bool eWindowCore::SetForegroundWindow(eHandle window) {
  std::vector<eDelivery> deliveries;
  {
    std::lock_guard guard(lock_);
    if (!Find(window)) return false;
    MoveFocus(window, deliveries);
  }
  // The native step comes before the messages, so the procedures run after the back end has been
  // told.
  NativeActivate(window);
  Deliver(deliveries);
  return true;
}

eHandle eWindowCore::SetFocus(eHandle window) {
  eHandle previous = 0;
  std::vector<eDelivery> deliveries;
  {
    std::lock_guard guard(lock_);
    previous = focus_;
    // The focus can go to a window of the calling thread or to 0. A refusal returns 0, which is
    // also the answer when no window had the focus before.
    if (window != 0 && !FindOwn(window)) return 0;
    MoveFocus(window, deliveries);
  }
  Deliver(deliveries);
  return previous;
}

eHandle eWindowCore::GetForegroundWindow() const {
  std::lock_guard guard(lock_);
  return focus_;
}

// --- Messages ----------------------------------------------------------------------

bool eWindowCore::PostMessage(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  if (!found) return false;
  eQueue& queue = QueueOf(found->thread);
  queue.posted.push_back({window, message, wParam, lParam});
  queue.wake.notify_all();
  return true;
}

intptr_t eWindowCore::SendMessage(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  eWindowProc procedure = nullptr;
  {
    std::lock_guard guard(lock_);
    const eWindow* found = Find(window);
    if (!found) return 0;
    // A window of another thread gets the message posted and the caller receives 0 at once. There
    // is no waiting for an answer, so the result has meaning on the owning thread alone.
    if (found->thread != std::this_thread::get_id()) {
      eQueue& queue = QueueOf(found->thread);
      queue.posted.push_back({window, message, wParam, lParam});
      queue.wake.notify_all();
      return 0;
    }
    procedure = found->windowClass.procedure;
  }
  return procedure(window, message, wParam, lParam);
}

void eWindowCore::PostQuitMessage(int exitCode) {
  std::lock_guard guard(lock_);
  eQueue& queue = QueueOf(std::this_thread::get_id());
  // Quitting is a flag, not a queued message, so messages already posted are still handled first.
  // A second call before it is taken replaces the exit code.
  queue.quit = true;
  queue.quitCode = exitCode;
  queue.wake.notify_all();
}

// Looks for the next message of the calling thread with lock_ held, in this order: posted
// messages, quit, paint, timers. If there is none, nextDue holds the earliest timer still to come,
// or the maximum time when there is no timer to wait for.
eWindowCore::eTake eWindowCore::Take(eMessage& message, eHandle filter, bool remove, eClock::time_point& nextDue) {
  const std::thread::id thread = std::this_thread::get_id();
  eQueue& queue = QueueOf(thread);
  nextDue = eClock::time_point::max();

  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Matches(*it, filter)) continue;
    message = *it;
    if (remove) {
      queue.posted.erase(it);
      if (message.message == kMsgSetCursor) {
        // Once the message is taken out, the next pointer move may queue another. A mere peek
        // leaves the mark set.
        if (eWindow* window = Find(message.window)) window->cursorPending = false;
      }
    }
    return eTake::Message;
  }
  // A call filtered to one window does not see quit; the flag waits for an unfiltered call.
  if (queue.quit && filter == 0) {
    message = {0, kMsgQuit, static_cast<uintptr_t>(queue.quitCode), 0};
    if (remove) queue.quit = false;
    return eTake::Quit;
  }
  for (const auto& [handle, window] : windows_) {
    if (window->thread != thread || (filter != 0 && handle != filter)) continue;
    // Asking for removal does not remove a paint message. It returns until BeginPaint or
    // ValidateRect empties the update rectangle.
    if (!window->update.IsEmpty()) {
      message = {handle, kMsgPaint, 0, 0};
      return eTake::Message;
    }
  }
  const eClock::time_point now = eClock::now();
  for (const auto& [handle, window] : windows_) {
    if (window->thread != thread || (filter != 0 && handle != filter)) continue;
    for (eTimer& timer : window->timers) {
      if (timer.due <= now) {
        message = {handle, kMsgTimer, timer.id, 0};
        // The next due time counts from now, so missed ticks are not made up: a 10 ms timer read
        // after 35 ms fires once and is next due 10 ms later.
        if (remove) timer.due = now + std::chrono::milliseconds(timer.intervalMs);
        return eTake::Message;
      }
      nextDue = std::min(nextDue, timer.due);
    }
  }
  return eTake::None;
}

eClock::time_point eWindowCore::WaitLimit(eClock::time_point nextDue) const {
  // A back end that must be pumped gives the longest wait it allows, and a negative value means no
  // limit. With a slice of 5 ms and a timer due in 50, the wait ends after 5. The hook is asked
  // with lock_ held.
  const int slice = NativeWaitSliceMs();
  if (slice < 0) return nextDue;
  return std::min(nextDue, eClock::now() + std::chrono::milliseconds(slice));
}

bool eWindowCore::PeekMessage(eMessage& message, eHandle filter, bool remove) {
  // Pumping comes first and outside the lock, because the back end reports events through Notify
  // methods that take it.
  NativePump();
  std::lock_guard guard(lock_);
  if (filter != 0 && !FindOwn(filter)) return false;
  eClock::time_point nextDue;
  // Quit counts as a message here, so a caller has to look at the message itself to recognise it.
  return Take(message, filter, remove, nextDue) != eTake::None;
}

// Returns 1 for a message, 0 for quit and -1 for a filter that is not a window of this thread. The
// filter is checked on each pass, so a window destroyed in the meantime ends the wait.
int eWindowCore::GetMessage(eMessage& message, eHandle filter) {
  for (;;) {
    NativePump();
    std::unique_lock guard(lock_);
    if (filter != 0 && !FindOwn(filter)) return -1;
    eClock::time_point nextDue;
    switch (Take(message, filter, true, nextDue)) {
      case eTake::Message:
        return 1;
      case eTake::Quit:
        return 0;
      case eTake::None:
        break;
    }
    eQueue& queue = QueueOf(std::this_thread::get_id());
    const eClock::time_point limit = WaitLimit(nextDue);
    if (limit == eClock::time_point::max()) {
      // The lock is held from the search until the wait begins, so a message posted in between
      // cannot be missed. Waking proves nothing by itself; the loop pumps and searches again.
      queue.wake.wait(guard);
    } else {
      queue.wake.wait_until(guard, limit);
    }
  }
}

bool eWindowCore::WaitMessage(int timeoutMs) {
  // A timeout of 0 or less pumps and looks once without waiting.
  const eClock::time_point end = eClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    NativePump();
    std::unique_lock guard(lock_);
    eMessage message;
    eClock::time_point nextDue;
    // The message stays in place for a later GetMessage or PeekMessage.
    if (Take(message, 0, false, nextDue) != eTake::None) return true;
    const eClock::time_point now = eClock::now();
    if (now >= end) return false;
    QueueOf(std::this_thread::get_id()).wake.wait_until(guard, std::min(end, WaitLimit(nextDue)));
  }
}

bool eWindowCore::TranslateMessage(const eMessage&) {
  // Key messages become character messages here on the original desktop;
  // keys reach the engine through the input devices instead.
  return false;
}

intptr_t eWindowCore::DispatchMessage(const eMessage& message) {
  // Quit carries window 0 and has no procedure to go to.
  if (message.window == 0) return 0;
  eWindowProc procedure = nullptr;
  {
    std::lock_guard guard(lock_);
    // The window may have gone since the message was taken, so it is looked up again, and on the
    // calling thread alone.
    const eWindow* found = FindOwn(message.window);
    if (!found) return 0;
    procedure = found->windowClass.procedure;
  }
  return procedure(message.window, message.message, message.wParam, message.lParam);
}

// --- Timers --------------------------------------------------------------------------

bool eWindowCore::SetTimer(eHandle window, uintptr_t id, int intervalMs) {
  std::lock_guard guard(lock_);
  eWindow* found = Find(window);
  if (!found) return false;
  // Intervals below 10 ms are raised to 10, and GetTimerInterval reports the raised value.
  const int interval = std::max(intervalMs, 10);
  const eClock::time_point due = eClock::now() + std::chrono::milliseconds(interval);
  auto it = std::find_if(found->timers.begin(), found->timers.end(), [&](const eTimer& t) { return t.id == id; });
  // Setting a known id restarts that timer from now instead of adding a second one.
  if (it != found->timers.end()) {
    it->intervalMs = interval;
    it->due = due;
  } else {
    found->timers.push_back({id, interval, due});
  }
  // A thread already waiting worked out its limit without this timer, so it has to wake and do so
  // again.
  Wake(found->thread);
  return true;
}

bool eWindowCore::KillTimer(eHandle window, uintptr_t id) {
  std::lock_guard guard(lock_);
  eWindow* found = Find(window);
  if (!found) return false;
  auto it = std::find_if(found->timers.begin(), found->timers.end(), [&](const eTimer& t) { return t.id == id; });
  if (it == found->timers.end()) return false;
  // No timer message can be left in the queue, because Take makes them from this list.
  found->timers.erase(it);
  return true;
}

int eWindowCore::GetTimerInterval(eHandle window, uintptr_t id) const {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  if (!found) return -1;
  for (const eTimer& timer : found->timers) {
    if (timer.id == id) return timer.intervalMs;
  }
  return -1;
}

// --- Painting --------------------------------------------------------------------------

bool eWindowCore::InvalidateRect(eHandle window, const eRect* rect, bool erase) {
  std::lock_guard guard(lock_);
  eWindow* found = Find(window);
  if (!found) return false;
  const eRect client{0, 0, found->rect.Width(), found->rect.Height()};
  const eRect area = rect ? Intersect(*rect, client) : client;
  // An area wholly outside the window succeeds and changes nothing.
  if (area.IsEmpty()) return true;
  // Two small areas grow into one covering both: 0,0,10,10 with 90,90,100,100 gives 0,0,100,100.
  found->update = Union(found->update, area);
  // A request to erase lasts until the next paint, even if later calls do not ask for it.
  found->erase = found->erase || erase;
  Wake(found->thread);
  return true;
}

bool eWindowCore::ValidateRect(eHandle window, const eRect* rect) {
  std::lock_guard guard(lock_);
  eWindow* found = Find(window);
  if (!found) return false;
  // The region is kept as one rectangle: a part of it stays whole until
  // something covers all of it.
  if (!rect || Contains(*rect, found->update)) {
    found->update = {};
    found->erase = false;
  }
  return true;
}

bool eWindowCore::UpdateWindow(eHandle window) {
  {
    std::lock_guard guard(lock_);
    const eWindow* found = FindOwn(window);
    if (!found) return false;
    // With nothing due, the procedure is not called and the result is still true.
    if (found->update.IsEmpty()) return true;
  }
  // The window belongs to this thread, so the procedure runs before this returns, ahead of
  // messages waiting in the queue.
  SendMessage(window, kMsgPaint, 0, 0);
  return true;
}

// The returned context belongs to paint and ends with EndPaint. Sharing the surface keeps its
// pixels alive if the window is resized or destroyed meanwhile.
eDC* eWindowCore::BeginPaint(eHandle window, ePaintStruct& paint) {
  std::shared_ptr<eBitmap> surface;
  bool blackBackground = false;
  {
    std::lock_guard guard(lock_);
    eWindow* found = FindOwn(window);
    if (!found) return nullptr;
    paint.paint = found->update;
    paint.erase = found->erase;
    // Cleared before drawing starts, so an invalidation made during the paint is kept for the next
    // one.
    found->update = {};
    found->erase = false;
    surface = found->surface;
    blackBackground = found->windowClass.blackBackground;
  }
  paint.dc = std::make_unique<eDC>(std::move(surface), paint.paint);
  if (paint.erase && blackBackground) paint.dc->FillRect(paint.paint, 0x000000);
  return paint.dc.get();
}

bool eWindowCore::EndPaint(eHandle window, ePaintStruct& paint) {
  if (!paint.dc) return false;
  // Nothing is presented for an empty paint rectangle, or when the window was destroyed while
  // painting.
  if (!paint.paint.IsEmpty() && IsOwnedByCallingThread(window)) NativePresent(window, paint.dc->Bitmap(), paint.paint);
  // Releasing the context makes a second EndPaint on the same structure return false.
  paint.dc.reset();
  return true;
}

std::unique_ptr<eDC> eWindowCore::GetDC(eHandle window) {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  if (!found) return nullptr;
  // The caller owns this context. It is made without an update rectangle and leaves the pending
  // one alone.
  return std::make_unique<eDC>(found->surface);
}

// --- Pointer, keyboard, accessibility ------------------------------------------------

eCursor eWindowCore::SetCursor(eCursor cursor) {
  eCursor previous;
  {
    std::lock_guard guard(lock_);
    previous = cursor_;
    cursor_ = cursor;
  }
  // The back end hears of changes alone, so setting the same cursor repeatedly costs no native
  // call.
  if (previous != cursor) NativeSetCursor(cursor);
  return previous;
}

eCursor eWindowCore::GetCursor() const {
  std::lock_guard guard(lock_);
  return cursor_;
}

bool eWindowCore::SetColorCursor(uint64_t key, const eCursorImage* image) {
  bool known = false;
  {
    std::lock_guard guard(lock_);
    known = std::find(colorCursors_.begin(), colorCursors_.end(), key) != colorCursors_.end();
  }
  // A key seen for the first time needs an image whose pixel count fits its size: 32 by 16 needs
  // 512. The sizes are widened before multiplying so the product is not computed in int.
  if (!known && (!image || image->width <= 0 || image->height <= 0 ||
                 image->pixels.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height))) {
    return false;
  }
  // For a known key the image is not passed on, even if one is given. Changing a shape under the
  // same key needs ClearColorCursors first.
  if (!NativeSetColorCursor(key, known ? nullptr : image)) return false;
  if (!known) {
    std::lock_guard guard(lock_);
    // The key is kept after the back end accepted the shape, so a failed attempt can be repeated
    // with its image.
    colorCursors_.push_back(key);
  }
  return true;
}

void eWindowCore::ClearColorCursors() {
  {
    std::lock_guard guard(lock_);
    // The keys must go together with the native shapes, or a later call would take a removed shape
    // as known.
    colorCursors_.clear();
  }
  NativeClearColorCursors();
}

bool eWindowCore::GetCursorPos(ePoint& point) const {
  std::lock_guard guard(lock_);
  point = pointer_;
  return true;
}

bool eWindowCore::SetCursorPos(int x, int y) {
  std::lock_guard guard(lock_);
  pointer_ = {x, y};
  return true;
}

std::string eWindowCore::GetKeyboardLayoutName() const {
  std::lock_guard guard(lock_);
  return layout_;
}

bool eWindowCore::SetClipboardText(const std::string& text) {
  std::lock_guard guard(lock_);
  clipboard_ = text;
  hasClipboard_ = true;
  return true;
}

bool eWindowCore::GetClipboardText(std::string& text) const {
  std::lock_guard guard(lock_);
  // The flag tells a clipboard holding empty text, which returns true, from one that was not set.
  text = hasClipboard_ ? clipboard_ : std::string();
  return hasClipboard_;
}

void eWindowCore::GetStickyKeys(eStickyKeys& keys) const {
  std::lock_guard guard(lock_);
  keys = stickyKeys_;
}
void eWindowCore::SetStickyKeys(const eStickyKeys& keys) {
  std::lock_guard guard(lock_);
  stickyKeys_ = keys;
}
void eWindowCore::GetFilterKeys(eFilterKeys& keys) const {
  std::lock_guard guard(lock_);
  keys = filterKeys_;
}
void eWindowCore::SetFilterKeys(const eFilterKeys& keys) {
  std::lock_guard guard(lock_);
  filterKeys_ = keys;
}
void eWindowCore::GetToggleKeys(eToggleKeys& keys) const {
  std::lock_guard guard(lock_);
  keys = toggleKeys_;
}
void eWindowCore::SetToggleKeys(const eToggleKeys& keys) {
  std::lock_guard guard(lock_);
  toggleKeys_ = keys;
}

// --- Desktop and display -------------------------------------------------------------

eRect eWindowCore::GetDesktopRect() const {
  std::lock_guard guard(lock_);
  return {0, 0, currentMode_.width, currentMode_.height};
}

bool eWindowCore::EnumDisplaySettings(int index, eDisplayMode& mode) const {
  std::lock_guard guard(lock_);
  // Two special index values name the current and the desktop mode; others count through the list
  // from 0, and false marks its end.
  if (index == kCurrentSettings) {
    mode = currentMode_;
  } else if (index == kRegistrySettings) {
    mode = desktopMode_;
  } else if (index >= 0 && static_cast<size_t>(index) < modes_.size()) {
    mode = modes_[static_cast<size_t>(index)];
  } else {
    return false;
  }
  return true;
}

eDisplayChange eWindowCore::ChangeDisplaySettings(const eDisplayMode* mode) {
  std::lock_guard guard(lock_);
  if (!mode) {
    currentMode_ = desktopMode_;
    return eDisplayChange::Successful;
  }
  for (const eDisplayMode& known : modes_) {
    // A refresh rate of 0 on either side matches all rates, and the first match wins. With 60 and
    // 75 Hz listed in that order, a request with 0 gets 60.
    if (known.width == mode->width && known.height == mode->height && known.bitsPerPixel == mode->bitsPerPixel &&
        (mode->refresh == 0 || known.refresh == 0 || known.refresh == mode->refresh)) {
      currentMode_ = known;
      if (mode->refresh != 0) currentMode_.refresh = mode->refresh;
      return eDisplayChange::Successful;
    }
  }
  // The display itself never changes here: a mode is what the program's
  // windows are sized to. So a mode that covers the desktop is taken even
  // when the display does not list it, as the working mode of a desktop
  // smaller than the least the program runs at is.
  const bool covers = mode->width >= desktopMode_.width && mode->height >= desktopMode_.height;
  // On a 1024 by 768 desktop an unlisted 1280 by 960 at 32 bits is accepted, while an unlisted 800
  // by 600 is refused.
  if (covers && (mode->bitsPerPixel == 16 || mode->bitsPerPixel == 32)) {
    currentMode_ = *mode;
    if (currentMode_.refresh == 0) currentMode_.refresh = desktopMode_.refresh;
    return eDisplayChange::Successful;
  }
  return eDisplayChange::BadMode;
}

uint32_t eWindowCore::ClassStyleOf(eHandle window) const {
  std::lock_guard guard(lock_);
  const eWindow* found = Find(window);
  return found ? found->windowClass.style : 0;
}

bool eWindowCore::SetDeviceGammaRamp(const eDC&, const eGammaRamp& ramp) {
  std::lock_guard guard(lock_);
  gamma_ = ramp;
  return true;
}

bool eWindowCore::GetDeviceGammaRamp(const eDC&, eGammaRamp& ramp) const {
  std::lock_guard guard(lock_);
  ramp = gamma_;
  return true;
}

void eWindowCore::SetDisplayModes(std::vector<eDisplayMode> modes, const eDisplayMode& desktop) {
  std::lock_guard guard(lock_);
  modes_ = std::move(modes);
  // The desktop mode is put first when the list lacks it, so enumeration can find it.
  if (std::find(modes_.begin(), modes_.end(), desktop) == modes_.end()) modes_.insert(modes_.begin(), desktop);
  desktopMode_ = currentMode_ = desktop;
}

// Here the handle itself serves as the system id, and 0 means no such window. ActivateSystemWindow
// relies on the same equality.
uint32_t eWindowCore::GetSystemId(eHandle window) const { return IsWindow(window) ? window : 0; }

bool eWindowCore::ActivateSystemWindow(uint32_t systemId) {
  if (!IsWindow(systemId)) return false;
  return SetForegroundWindow(systemId);
}

// --- Notifications -------------------------------------------------------------------

void eWindowCore::NotifyFocus(eHandle window) {
  // The desktop has already moved the focus, so the messages are delivered without calling
  // NativeActivate.
  std::vector<eDelivery> deliveries;
  {
    std::lock_guard guard(lock_);
    MoveFocus(window, deliveries);
  }
  Deliver(deliveries);
}

void eWindowCore::NotifyExposed(eHandle window, const eRect* rect) { (void)InvalidateRect(window, rect, true); }

// Closing is posted, so the owning thread handles it in its own loop and its procedure can
// decline. The origin travels in wParam.
void eWindowCore::NotifyClose(eHandle window, uintptr_t origin) { (void)PostMessage(window, kMsgClose, origin, 0); }

void eWindowCore::NotifyPointerOver(eHandle window) {
  {
    std::lock_guard guard(lock_);
    eWindow* found = Find(window);
    // One cursor message per window waits at a time, so a run of pointer moves does not fill the
    // queue.
    if (!found || found->cursorPending) return;
    found->cursorPending = true;
  }
  (void)PostMessage(window, kMsgSetCursor, window, 0);
}

void eWindowCore::NotifyPointerPosition(const ePoint& point) {
  std::lock_guard guard(lock_);
  pointer_ = point;
}

void eWindowCore::NotifyLayout(const std::string& name) {
  eHandle focus = 0;
  {
    std::lock_guard guard(lock_);
    layout_ = name;
    focus = focus_;
  }
  // The window with the focus is told. Without one, the new name is stored and no message goes
  // out.
  if (focus != 0) (void)PostMessage(focus, kMsgInputLanguageChange, 0, 0);
}

void eWindowCore::NotifyGeometry(eHandle window, const eRect& rect) {
  std::lock_guard guard(lock_);
  eWindow* found = Find(window);
  // A report that matches the stored rectangle, such as the echo of MoveWindow, ends here and
  // causes no new surface or repaint.
  if (!found || found->rect == rect) return;
  // A mere move keeps the pixels and the pending update; a new size needs a new bitmap and a full
  // repaint.
  if (found->rect.Width() != rect.Width() || found->rect.Height() != rect.Height()) {
    found->surface = std::make_shared<eBitmap>(rect.Width(), rect.Height());
    found->update = {0, 0, rect.Width(), rect.Height()};
    found->erase = true;
    Wake(found->thread);
  }
  found->rect = rect;
}

void eWindowCore::NotifyMinimised(eHandle window, bool minimised) {
  std::lock_guard guard(lock_);
  eWindow* found = Find(window);
  if (!found || found->minimised == minimised) return;
  found->minimised = minimised;
  // Coming back from minimised makes the whole window due for painting; going down adds nothing.
  if (!minimised) {
    found->update = {0, 0, found->rect.Width(), found->rect.Height()};
    found->erase = true;
    Wake(found->thread);
  }
}

}  // namespace Platform::Window
