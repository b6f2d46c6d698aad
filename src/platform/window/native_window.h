// The window layer: the desktop services the engine's devices were written
// against, as one interface with two back ends (real windows on SDL2, and
// virtual in-memory windows for tests and headless runs), chosen once at
// start-up by the devices area.
//
// What the engine calls:
// - window classes (a name and a window procedure) and windows of those
//   classes; a window belongs to the thread that created it, and its
//   procedure runs only there;
// - per-thread message queues: PostMessage from any thread, SendMessage on the
//   window's own thread (the procedure runs inside the call), PeekMessage with
//   remove, GetMessage that waits, PostQuitMessage. A queue hands out posted
//   messages first, then the quit message (only to a call without a window
//   filter), then a paint message for a window whose update region is not
//   empty, then due timers;
// - CreateWindow sends the creation message inside the call, DestroyWindow
//   sends the destroy message and then the final destroy message; closing a
//   window is only a request (kMsgClose) the procedure may ignore;
// - activation: the foreground window has the focus; when it moves to a
//   window of another thread (or to another program, or back) every window of
//   the thread that lost it gets kMsgActivateApp 0 and every window of the
//   thread that gained it kMsgActivateApp 1, and the two windows get
//   kMsgActivate. Messages for windows of the calling thread are sent at once,
//   others are posted to their thread;
// - timers that wake a waiting GetMessage; the paint cycle (InvalidateRect,
//   UpdateWindow, BeginPaint and EndPaint with a drawing context, ValidateRect);
// - the pointer's shape (none, the arrow, or a colour shape of the program's)
//   and position, the clipboard's text, the keyboard layout's name, the
//   accessibility-key settings (stored and given back, never applied), the
//   desktop's size and display modes, the display's gamma ramp and a window's
//   pixels (GetDC).
//
// The desktop is never really changed: a display-mode change is virtual (the
// desktop's reported size follows it and the windows fit themselves to it),
// and the gamma ramp is only kept for whoever presents frames to apply.
//
// Every call is thread-safe. Window procedures are called with no lock held,
// so they may call the layer again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/bitmap.h"
#include "platform/window/device_context.h"
#include "platform/window/window_messages.h"

namespace Platform::Window {

struct eWindowClass {
  std::string name;
  uint32_t style = 0;
  eWindowProc procedure = nullptr;
  int icon = 0;                 // the program's icon resource; kept, not shown
  bool arrowCursor = false;     // false: no class cursor (the pointer is hidden over the window)
  bool blackBackground = true;  // the update region is erased to black when painting begins
};

struct ePaintStruct {
  std::unique_ptr<eDC> dc;
  bool erase = false;  // the background was erased by BeginPaint
  eRect paint;         // the update region that was validated
};

struct eDisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  int refresh = 0;  // Hz; 0 is the adapter's default
  bool operator==(const eDisplayMode&) const = default;
};

// Index values of EnumDisplaySettings.
inline constexpr int kCurrentSettings = -1;
inline constexpr int kRegistrySettings = -2;  // the desktop's own mode

// Results of ChangeDisplaySettings.
enum class eDisplayChange : int { Successful = 0, Restart = 1, Failed = -1, BadMode = -2 };

// The accessibility-key records, with their size fields preset.
struct eStickyKeys {
  uint32_t size = 8;
  uint32_t flags = 0;
  bool operator==(const eStickyKeys&) const = default;
};
struct eFilterKeys {
  uint32_t size = 24;
  uint32_t flags = 0;
  uint32_t waitMs = 0;
  uint32_t delayMs = 0;
  uint32_t repeatMs = 0;
  uint32_t bounceMs = 0;
  bool operator==(const eFilterKeys&) const = default;
};
struct eToggleKeys {
  uint32_t size = 8;
  uint32_t flags = 0;
  bool operator==(const eToggleKeys&) const = default;
};

// Red, green and blue tables of 256 entries each.
using eGammaRamp = std::array<uint16_t, 768>;

// Color: the colour shape chosen last with SetColorCursor.
enum class eCursor { None, Arrow, Color };

// A colour pointer shape: 32-bit ARGB pixels, rows top first, and its hot
// spot.
struct eCursorImage {
  int width = 0;
  int height = 0;
  ePoint hotSpot;
  std::vector<uint32_t> pixels;
};

class eWindowSystem {
 public:
  virtual ~eWindowSystem() = default;

  // --- Classes and windows --------------------------------------------------
  // False when the name is taken or the class has no procedure.
  [[nodiscard]] virtual bool RegisterClass(const eWindowClass& windowClass) = 0;
  virtual bool UnregisterClass(const std::string& name) = 0;
  // 0 when the class is unknown, the system refuses, or the procedure answers
  // the creation message with -1. The window starts hidden.
  virtual eHandle CreateWindow(const std::string& className, const std::string& title, uint32_t style, int x, int y,
                               int width, int height) = 0;
  // Only on the window's own thread.
  virtual bool DestroyWindow(eHandle window) = 0;
  virtual bool IsWindow(eHandle window) const = 0;
  virtual intptr_t DefWindowProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

  virtual bool ShowWindow(eHandle window, eShow command) = 0;
  virtual bool IsWindowVisible(eHandle window) const = 0;
  virtual bool IsIconic(eHandle window) const = 0;
  virtual bool MoveWindow(eHandle window, int x, int y, int width, int height, bool repaint) = 0;
  virtual bool GetWindowRect(eHandle window, eRect& rect) const = 0;
  virtual bool GetClientRect(eHandle window, eRect& rect) const = 0;
  virtual std::string GetWindowText(eHandle window) const = 0;

  // --- Activation -------------------------------------------------------------
  virtual bool SetForegroundWindow(eHandle window) = 0;
  virtual eHandle SetFocus(eHandle window) = 0;
  virtual eHandle GetForegroundWindow() const = 0;

  // --- Messages ---------------------------------------------------------------
  virtual bool PostMessage(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Runs the procedure at once on the window's own thread; from another
  // thread the message is posted instead and the result is 0.
  virtual intptr_t SendMessage(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  // True when a message was taken (with remove) or is there (without).
  virtual bool PeekMessage(eMessage& message, eHandle filter, bool remove) = 0;
  // Waits for a message: 1, 0 for the quit message, -1 when the filter is no
  // window of this thread.
  virtual int GetMessage(eMessage& message, eHandle filter) = 0;
  // Waits up to the time for a message to arrive; true when one is there.
  virtual bool WaitMessage(int timeoutMs) = 0;
  virtual bool TranslateMessage(const eMessage& message) = 0;
  virtual intptr_t DispatchMessage(const eMessage& message) = 0;

  // --- Timers -----------------------------------------------------------------
  virtual bool SetTimer(eHandle window, uintptr_t id, int intervalMs) = 0;
  virtual bool KillTimer(eHandle window, uintptr_t id) = 0;

  // --- Painting ---------------------------------------------------------------
  // A null rectangle is the whole client area.
  virtual bool InvalidateRect(eHandle window, const eRect* rect, bool erase) = 0;
  virtual bool ValidateRect(eHandle window, const eRect* rect) = 0;
  // Sends the paint message at once when the update region is not empty.
  virtual bool UpdateWindow(eHandle window) = 0;
  // Validates the update region, erases it when asked and gives the context
  // clipped to it; null for no window of this thread.
  virtual eDC* BeginPaint(eHandle window, ePaintStruct& paint) = 0;
  // Releases the context and shows what was drawn.
  virtual bool EndPaint(eHandle window, ePaintStruct& paint) = 0;
  // A context on the window's pixels (the whole client area), for reading
  // them or drawing outside the paint cycle; null for no window.
  virtual std::unique_ptr<eDC> GetDC(eHandle window) = 0;

  // --- Pointer and keyboard -------------------------------------------------
  virtual eCursor SetCursor(eCursor cursor) = 0;
  virtual eCursor GetCursor() const = 0;
  // Chooses the colour shape that eCursor::Color shows. A shape is made once
  // per key and kept until ClearColorCursors: under a key already made the
  // image is not read (it may be null). False, with the choice unchanged,
  // when the key is new and no image is given or the shape cannot be made.
  virtual bool SetColorCursor(uint64_t key, const eCursorImage* image) = 0;
  // Forgets every colour shape; eCursor::Color then shows the arrow.
  virtual void ClearColorCursors() = 0;
  virtual bool GetCursorPos(ePoint& point) const = 0;
  virtual bool SetCursorPos(int x, int y) = 0;
  // The active layout as 8 hexadecimal digits ("00000409").
  virtual std::string GetKeyboardLayoutName() const = 0;

  // --- Clipboard (text in the program's code page) -----------------------------
  // False when the desktop refused the text.
  virtual bool SetClipboardText(const std::string& text) = 0;
  // False, with the text emptied, when the clipboard holds no text or cannot
  // be read.
  virtual bool GetClipboardText(std::string& text) const = 0;

  // --- Accessibility keys (kept, never applied) -------------------------------
  virtual void GetStickyKeys(eStickyKeys& keys) const = 0;
  virtual void SetStickyKeys(const eStickyKeys& keys) = 0;
  virtual void GetFilterKeys(eFilterKeys& keys) const = 0;
  virtual void SetFilterKeys(const eFilterKeys& keys) = 0;
  virtual void GetToggleKeys(eToggleKeys& keys) const = 0;
  virtual void SetToggleKeys(const eToggleKeys& keys) = 0;

  // --- Desktop and display ----------------------------------------------------
  virtual eRect GetDesktopRect() const = 0;
  // The mode at an index of the display's list, or kCurrentSettings or
  // kRegistrySettings; false past the end.
  virtual bool EnumDisplaySettings(int index, eDisplayMode& mode) const = 0;
  // Null returns to the desktop's own mode. A refresh of 0 matches any. A
  // mode of 16 or 32 bits that covers the desktop is accepted though the
  // display does not list it: no back end changes the real display, the
  // desktop rectangle (and so the main window) follows the mode.
  virtual eDisplayChange ChangeDisplaySettings(const eDisplayMode* mode) = 0;
  virtual bool SetDeviceGammaRamp(const eDC& dc, const eGammaRamp& ramp) = 0;
  virtual bool GetDeviceGammaRamp(const eDC& dc, eGammaRamp& ramp) const = 0;

  // --- Other programs' windows --------------------------------------------------
  // The desktop-wide id of a window (what another copy of the program can
  // name it by); 0 for no window.
  virtual uint32_t GetSystemId(eHandle window) const = 0;
  // Brings the window with that desktop-wide id to the front; false when
  // there is no such window.
  virtual bool ActivateSystemWindow(uint32_t systemId) = 0;
};

}  // namespace Platform::Window
