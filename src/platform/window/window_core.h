// The machinery both back ends of the window layer share: the class and
// window tables, the per-thread queues, timers, the paint cycle, activation,
// the pointer, the keyboard layout, the accessibility keys, display modes and
// the gamma ramp, all in memory. A back end adds the native side through the
// hooks below (an on-screen window per window, showing painted pixels,
// reading the desktop's events) and feeds what the desktop reports back in
// through the Notify calls.
//
// Locking: one lock guards the tables and queues. Hooks and window
// procedures are always called with it released, so a back end may take a
// lock of its own inside a hook, and a procedure may call the layer again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/native_window.h"

namespace Platform::Window {

class eWindowCore : public eWindowSystem {
 public:
  eWindowCore();
  ~eWindowCore() override;

  [[nodiscard]] bool RegisterClass(const eWindowClass& windowClass) override;
  bool UnregisterClass(const std::string& name) override;
  eHandle CreateWindow(const std::string& className, const std::string& title, uint32_t style, int x, int y, int width,
                       int height) override;
  bool DestroyWindow(eHandle window) override;
  bool IsWindow(eHandle window) const override;
  intptr_t DefWindowProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  bool ShowWindow(eHandle window, eShow command) override;
  bool IsWindowVisible(eHandle window) const override;
  bool IsIconic(eHandle window) const override;
  bool MoveWindow(eHandle window, int x, int y, int width, int height, bool repaint) override;
  bool GetWindowRect(eHandle window, eRect& rect) const override;
  bool GetClientRect(eHandle window, eRect& rect) const override;
  std::string GetWindowText(eHandle window) const override;

  bool SetForegroundWindow(eHandle window) override;
  eHandle SetFocus(eHandle window) override;
  eHandle GetForegroundWindow() const override;

  bool PostMessage(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  intptr_t SendMessage(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuitMessage(int exitCode) override;
  bool PeekMessage(eMessage& message, eHandle filter, bool remove) override;
  int GetMessage(eMessage& message, eHandle filter) override;
  bool WaitMessage(int timeoutMs) override;
  bool TranslateMessage(const eMessage& message) override;
  intptr_t DispatchMessage(const eMessage& message) override;

  bool SetTimer(eHandle window, uintptr_t id, int intervalMs) override;
  bool KillTimer(eHandle window, uintptr_t id) override;

  bool InvalidateRect(eHandle window, const eRect* rect, bool erase) override;
  bool ValidateRect(eHandle window, const eRect* rect) override;
  bool UpdateWindow(eHandle window) override;
  eDC* BeginPaint(eHandle window, ePaintStruct& paint) override;
  bool EndPaint(eHandle window, ePaintStruct& paint) override;
  std::unique_ptr<eDC> GetDC(eHandle window) override;

  eCursor SetCursor(eCursor cursor) override;
  eCursor GetCursor() const override;
  bool SetColorCursor(uint64_t key, const eCursorImage* image) override;
  void ClearColorCursors() override;
  bool GetCursorPos(ePoint& point) const override;
  bool SetCursorPos(int x, int y) override;
  std::string GetKeyboardLayoutName() const override;
  // The clipboard in memory; the real back end uses the desktop's.
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string& text) const override;

  void GetStickyKeys(eStickyKeys& keys) const override;
  void SetStickyKeys(const eStickyKeys& keys) override;
  void GetFilterKeys(eFilterKeys& keys) const override;
  void SetFilterKeys(const eFilterKeys& keys) override;
  void GetToggleKeys(eToggleKeys& keys) const override;
  void SetToggleKeys(const eToggleKeys& keys) override;

  eRect GetDesktopRect() const override;
  bool EnumDisplaySettings(int index, eDisplayMode& mode) const override;
  eDisplayChange ChangeDisplaySettings(const eDisplayMode* mode) override;
  bool SetDeviceGammaRamp(const eDC& dc, const eGammaRamp& ramp) override;
  bool GetDeviceGammaRamp(const eDC& dc, eGammaRamp& ramp) const override;

  uint32_t GetSystemId(eHandle window) const override;
  bool ActivateSystemWindow(uint32_t systemId) override;

  // The interval of a running timer in milliseconds, -1 when there is none.
  int GetTimerInterval(eHandle window, uintptr_t id) const;

 protected:
  // --- Hooks for the native side (called without the lock) --------------------
  // A window was created (hidden); false refuses the creation.
  virtual bool NativeCreate(eHandle, const std::string& /*className*/, const std::string& /*title*/,
                            const eRect& /*rect*/) {
    return true;
  }
  virtual void NativeDestroy(eHandle) {}
  virtual void NativeShow(eHandle, eShow) {}
  virtual void NativeMove(eHandle, const eRect&) {}
  // The style of the window's class (0 for no window).
  uint32_t ClassStyleOf(eHandle window) const;
  // Raise the window and give it the input focus.
  virtual void NativeActivate(eHandle) {}
  // Show these pixels of the window's client area.
  virtual void NativePresent(eHandle, const eBitmap& /*pixels*/, const eRect& /*rect*/) {}
  virtual void NativeSetCursor(eCursor) {}
  // Make (image given) or choose the colour shape of the key; false when it
  // cannot be made. Clear forgets every shape.
  virtual bool NativeSetColorCursor(uint64_t /*key*/, const eCursorImage* /*image*/) { return true; }
  virtual void NativeClearColorCursors() {}
  // Read the desktop's events and hand them in through the Notify calls.
  virtual void NativePump() {}
  // How long a wait may go without calling NativePump; -1 without limit.
  virtual int NativeWaitSliceMs() const { return -1; }

  // --- What the desktop reports ----------------------------------------------
  // The focus went to this window (0: to another program).
  void NotifyFocus(eHandle window);
  // Part of the window must be painted again (null: all of it).
  void NotifyExposed(eHandle window, const eRect* rect);
  void NotifyClose(eHandle window, uintptr_t origin);
  // The pointer moved over the window; one kMsgSetCursor waits at a time.
  void NotifyPointerOver(eHandle window);
  void NotifyPointerPosition(const ePoint& point);
  // The keyboard layout changed to the one with this name.
  void NotifyLayout(const std::string& name);
  // The desktop moved, resized or minimised the window itself.
  void NotifyGeometry(eHandle window, const eRect& rect);
  void NotifyMinimised(eHandle window, bool minimised);

  // --- Set-up by the back end ---------------------------------------------------
  // The display's modes and the desktop's own; the current mode becomes the
  // desktop's.
  void SetDisplayModes(std::vector<eDisplayMode> modes, const eDisplayMode& desktop);
  // The thread a window belongs to (for back ends that route events).
  bool IsOwnedByCallingThread(eHandle window) const;

 private:
  struct eTimer {
    uintptr_t id = 0;
    int intervalMs = 0;
    std::chrono::steady_clock::time_point due;
  };
  struct eWindow {
    eHandle handle = 0;
    std::thread::id thread;
    eWindowClass windowClass;
    std::string title;
    uint32_t style = 0;
    eRect rect;
    bool visible = false;
    bool minimised = false;
    bool destroying = false;
    eRect update;
    bool erase = false;
    bool cursorPending = false;
    std::shared_ptr<eBitmap> surface;
    std::vector<eTimer> timers;
  };
  struct eQueue {
    std::vector<eMessage> posted;
    bool quit = false;
    int quitCode = 0;
    std::condition_variable wake;
  };
  struct eDelivery {
    eHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  enum class eTake { None, Message, Quit };

  eWindow* Find(eHandle window) const;
  eWindow* FindOwn(eHandle window) const;
  eQueue& QueueOf(std::thread::id thread);
  void Wake(std::thread::id thread);
  // The next message for the calling thread, under the lock; also gives the
  // time the next timer falls due.
  eTake Take(eMessage& message, eHandle filter, bool remove, std::chrono::steady_clock::time_point& nextDue);
  // Moves the focus and lists the activation messages, under the lock.
  void MoveFocus(eHandle to, std::vector<eDelivery>& deliveries);
  void Deliver(const std::vector<eDelivery>& deliveries);
  std::chrono::steady_clock::time_point WaitLimit(std::chrono::steady_clock::time_point nextDue) const;

  mutable std::mutex lock_;
  std::map<std::string, eWindowClass> classes_;
  std::map<eHandle, std::unique_ptr<eWindow>> windows_;
  std::map<std::thread::id, std::unique_ptr<eQueue>> queues_;
  eHandle nextHandle_ = 1;
  eHandle focus_ = 0;

  eCursor cursor_ = eCursor::Arrow;
  std::vector<uint64_t> colorCursors_;  // the keys of the shapes made
  std::string clipboard_;
  bool hasClipboard_ = false;
  ePoint pointer_;
  std::string layout_ = "00000409";
  eStickyKeys stickyKeys_;
  eFilterKeys filterKeys_;
  eToggleKeys toggleKeys_;
  std::vector<eDisplayMode> modes_;
  eDisplayMode desktopMode_;
  eDisplayMode currentMode_;
  eGammaRamp gamma_{};
};

}  // namespace Platform::Window
