// The window layer's real back end: every window is a borderless SDL2 window
// (created hidden, shown when the engine shows it), painted pixels reach the
// screen through the window's framebuffer (except on windows of a class with
// its own drawing context, kClassOwnDC: those are OpenGL windows the
// Direct3D layer presents its frames to), and the desktop's events (focus,
// exposure, close requests, pointer moves, keyboard-map changes) come in
// through SDL's event queue. Each thread that waits for messages also reads
// that queue and routes what it finds to the queue of the window's own
// thread, so a window on a thread of its own (the splash) keeps answering
// while the main thread is busy. All SDL calls are made under one lock of
// this back end.
//
// On X11 each window's WM_CLASS is its class name, and a window's desktop-wide
// id is its X11 window, so that another copy of the program can bring it to
// the front; the server fills an OpenGL window black where nothing was drawn.
// The keyboard layout's name comes from the X keyboard extension's active
// group.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/window/window_core.h"

struct SDL_Cursor;
struct SDL_Window;
union SDL_Event;

namespace Platform::Window {

class eSdl2WindowSystem : public eWindowCore {
 public:
  // Starts SDL's video; null when it cannot (the reason in `error`), also
  // when the display the environment names cannot be opened and SDL would
  // fall back to a driver that shows nothing ("x11 not available"), unless
  // SDL_VIDEODRIVER asks for that driver.
  static std::unique_ptr<eSdl2WindowSystem> Create(std::string& error);
  ~eSdl2WindowSystem() override;

  // The SDL window behind a window, for the layer that draws into it with
  // the GPU; null for no window.
  SDL_Window* GetNativeWindow(eHandle window) const;
  // The video driver SDL runs on ("x11", "offscreen", ...).
  std::string GetDriverName() const;
  // Runs SDL work of another layer's (the GPU's) under this back end's lock;
  // the work may call GetNativeWindow.
  void WithSdl(const std::function<void()>& work) const;

  // The input layer's reader of keys, buttons, wheels and pointer motion:
  // every such event the pump takes from SDL's queue, in order, called with
  // no lock of this back end held and from whichever thread pumps. An empty
  // sink drops them.
  using eInputSink = std::function<void(const SDL_Event& event)>;
  void SetInputSink(eInputSink sink);

  bool GetCursorPos(ePoint& point) const override;
  bool SetCursorPos(int x, int y) override;
  // SDL's clipboard, its UTF-8 converted to and from the code page.
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string& text) const override;
  uint32_t GetSystemId(eHandle window) const override;
  bool ActivateSystemWindow(uint32_t systemId) override;

 protected:
  bool NativeCreate(eHandle window, const std::string& className, const std::string& title, const eRect& rect) override;
  void NativeDestroy(eHandle window) override;
  void NativeShow(eHandle window, eShow command) override;
  void NativeMove(eHandle window, const eRect& rect) override;
  void NativeActivate(eHandle window) override;
  void NativePresent(eHandle window, const eBitmap& pixels, const eRect& rect) override;
  void NativeSetCursor(eCursor cursor) override;
  bool NativeSetColorCursor(uint64_t key, const eCursorImage* image) override;
  void NativeClearColorCursors() override;
  void NativePump() override;
  int NativeWaitSliceMs() const override { return 10; }

 private:
  eSdl2WindowSystem();

  bool IsX11() const { return x11_; }
  // Where the pointer is on the desktop; the lock is held.
  ePoint PointerPosition() const;

  // Recursive: another layer's SDL work under it looks windows up.
  mutable std::recursive_mutex sdlLock_;
  std::map<eHandle, SDL_Window*> windows_;
  std::set<eHandle> gpuWindows_;
  std::map<uint32_t, eHandle> bySdlId_;
  std::map<uint64_t, SDL_Cursor*> colorCursors_;
  SDL_Cursor* colorCursor_ = nullptr;  // the chosen colour shape
  eCursor cursorKind_ = eCursor::Arrow;
  std::shared_ptr<const eInputSink> inputSink_;
  bool x11_ = false;
  // After the program moves the focus itself, the desktop may still report
  // the focus moves that came before it for a while; those are not news.
  eHandle activated_ = 0;
  std::chrono::steady_clock::time_point activatedUntil_;
};

}  // namespace Platform::Window
