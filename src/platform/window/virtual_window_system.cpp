/*
 * Implements the native hooks of the window core by writing each step as text into a call list and
 * by keeping pixels, cursor shapes and stacking order for tests to read. Control runs from a core
 * method such as CreateWindow into a hook here, which may refuse if a test asked for that. The
 * recorded state has its own mutex, separate from the core's, and Record takes it, so hooks close
 * their own locked block before recording.
 */
#include "platform/window/virtual_window_system.h"

#include <algorithm>

namespace Platform::Window {
namespace {

// Gives the edges, not a size: a 320 by 200 window at 10,20 reads "10,20,330,220".
std::string Text(const eRect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom);
}

}  // namespace

eVirtualWindowSystem::eVirtualWindowSystem() {
  SetDisplayModes({{1024, 768, 32, 60},
                   {1024, 768, 32, 75},
                   {1280, 1024, 32, 60},
                   {1280, 1024, 32, 75},
                   {1600, 1200, 32, 60},
                   {1600, 1200, 32, 75}},
                  {1024, 768, 32, 60});
}

// Must be called without lock_ held, because the mutex is not recursive.
void eVirtualWindowSystem::Record(std::string call) {
  std::lock_guard guard(lock_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> eVirtualWindowSystem::Calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

void eVirtualWindowSystem::ClearCalls() {
  std::lock_guard guard(lock_);
  calls_.clear();
}

// Returns a copy, so later paints do not change it. Frames are kept when a window is destroyed and
// can still be read afterwards.
eBitmap eVirtualWindowSystem::CapturedFrame(eHandle window) const {
  std::lock_guard guard(lock_);
  const auto it = frames_.find(window);
  return it == frames_.end() ? eBitmap() : it->second;
}

// Counts creations that were accepted; refused ones are left out and destroyed windows are not
// subtracted.
int eVirtualWindowSystem::CreatedWindowCount() const {
  std::lock_guard guard(lock_);
  return created_;
}

// Holds one name at a time, so a new name replaces the previous one.
void eVirtualWindowSystem::FailRegisterClass(const std::string& className) {
  std::lock_guard guard(lock_);
  failRegister_ = className;
}

void eVirtualWindowSystem::FailCreateWindow(const std::string& className) {
  std::lock_guard guard(lock_);
  failCreate_ = className;
}

bool eVirtualWindowSystem::RegisterClass(const eWindowClass& windowClass) {
  {
    std::lock_guard guard(lock_);
    if (!failRegister_.empty() && failRegister_ == windowClass.name) return false;
  }
  return eWindowCore::RegisterClass(windowClass);
}

// The position is stored even when no window lies under it. The stacking order is copied first so
// the core's queries run without this class's lock.
void eVirtualWindowSystem::MovePointer(int x, int y) {
  NotifyPointerPosition({x, y});
  std::vector<eHandle> order;
  {
    std::lock_guard guard(lock_);
    order = order_;
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    eRect rect;
    // A minimised window still counts as visible in the core, so it has to be skipped separately.
    if (!IsWindowVisible(*it) || IsIconic(*it) || !GetWindowRect(*it, rect)) continue;
    // Right and bottom edges are outside: a window from 0 to 320 contains x 319 but not 320.
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
      NotifyPointerOver(*it);
      return;
    }
  }
}

// Returning false makes the core drop the window and return handle 0. A refused window is neither
// counted nor recorded.
bool eVirtualWindowSystem::NativeCreate(eHandle window, const std::string& className, const std::string& title,
                                        const eRect& rect) {
  {
    std::lock_guard guard(lock_);
    if (!failCreate_.empty() && failCreate_ == className) return false;
    ++created_;
    order_.push_back(window);
  }
  Record("create " + std::to_string(window) + " " + className + " " + title + " " + Text(rect));
  return true;
}

void eVirtualWindowSystem::NativeDestroy(eHandle window) {
  {
    std::lock_guard guard(lock_);
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
  }
  Record("destroy " + std::to_string(window));
}

void eVirtualWindowSystem::NativeShow(eHandle window, eShow command) {
  Record("show " + std::to_string(window) + " " + std::to_string(static_cast<int>(command)));
}

void eVirtualWindowSystem::NativeMove(eHandle window, const eRect& rect) {
  Record("move " + std::to_string(window) + " " + Text(rect));
}

void eVirtualWindowSystem::NativeActivate(eHandle window) {
  {
    std::lock_guard guard(lock_);
    // The activated window comes to the top.
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
    order_.push_back(window);
  }
  Record("activate " + std::to_string(window));
}

void eVirtualWindowSystem::NativePresent(eHandle window, const eBitmap& pixels, const eRect& rect) {
  {
    std::lock_guard guard(lock_);
    // Keeps the whole bitmap, while the recorded text names just the rectangle that was painted.
    frames_[window] = pixels;
  }
  Record("present " + std::to_string(window) + " " + Text(rect));
}

void eVirtualWindowSystem::NativeSetCursor(eCursor cursor) {
  Record(cursor == eCursor::None ? "cursor none" : cursor == eCursor::Arrow ? "cursor arrow" : "cursor color");
}

bool eVirtualWindowSystem::NativeSetColorCursor(uint64_t key, const eCursorImage* image) {
  {
    std::lock_guard guard(lock_);
    // The core passes no image for a key it already knows, so the stored shape is chosen again.
    if (image) colorCursors_[key] = *image;
    lastColorCursor_ = colorCursors_[key];
  }
  Record("color cursor " + std::to_string(key));
  return true;
}

// Empties the shapes without adding a line to the call list.
void eVirtualWindowSystem::NativeClearColorCursors() {
  std::lock_guard guard(lock_);
  colorCursors_.clear();
  lastColorCursor_ = eCursorImage{};
}

eCursorImage eVirtualWindowSystem::LastColorCursor() const {
  std::lock_guard guard(lock_);
  return lastColorCursor_;
}

}  // namespace Platform::Window
