// The window layer's test back end: windows, queues and painting entirely in
// memory, deterministic, with every native step recorded and the desktop's
// side scripted by the test: where the focus goes, which keyboard layout is
// active, which display modes exist, where the pointer is, which window the
// window manager asks to close, and which class registration or window
// creation fails. Each paint that ends is captured as a frame of the window.
//
// Message boxes are scripted through the message box's own handler
// (platform/message_box.h), which every back end shares.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/window_core.h"

namespace Platform::Window {

class eVirtualWindowSystem : public eWindowCore {
 public:
  // A desktop of 1024 x 768, 32 bits, 60 Hz, offering 1024 x 768,
  // 1280 x 1024 and 1600 x 1200 at 60 and 75 Hz.
  eVirtualWindowSystem();

  // --- The desktop's side --------------------------------------------------------
  // The user gives the focus to this window (0: to another program).
  void FocusWindow(eHandle window) { NotifyFocus(window); }
  void FocusOtherProgram() { NotifyFocus(0); }
  // The user switches the keyboard layout (8 hexadecimal digits).
  void SwitchKeyboardLayout(const std::string& name) { NotifyLayout(name); }
  // The pointer moves to a desktop position, over the topmost visible window
  // there, if any.
  void MovePointer(int x, int y);
  void RequestClose(eHandle window, uintptr_t origin) { NotifyClose(window, origin); }
  void Expose(eHandle window) { NotifyExposed(window, nullptr); }
  void SetModes(std::vector<eDisplayMode> modes, const eDisplayMode& desktop) {
    SetDisplayModes(std::move(modes), desktop);
  }
  // The next registrations of this class name, or creations of windows of
  // this class, fail until cleared with an empty name.
  void FailRegisterClass(const std::string& className);
  void FailCreateWindow(const std::string& className);

  // --- What happened ---------------------------------------------------------------
  // Native steps in order: "create <handle> <class> <title> <l,t,r,b>",
  // "show <handle> <command>", "move <handle> <l,t,r,b>", "activate <handle>",
  // "present <handle> <l,t,r,b>", "cursor none|arrow|color",
  // "color cursor <key>" (a shape chosen), "destroy <handle>".
  std::vector<std::string> Calls() const;
  void ClearCalls();
  // The window's pixels as the last finished paint left them; an empty
  // bitmap when it never painted.
  eBitmap CapturedFrame(eHandle window) const;
  // How many windows were created so far.
  int CreatedWindowCount() const;
  // The image of the colour shape chosen last; empty when none is.
  eCursorImage LastColorCursor() const;

  [[nodiscard]] bool RegisterClass(const eWindowClass& windowClass) override;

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

 private:
  void Record(std::string call);

  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  std::map<eHandle, eBitmap> frames_;
  std::map<uint64_t, eCursorImage> colorCursors_;
  eCursorImage lastColorCursor_;
  std::vector<eHandle> order_;  // creation order, the last one on top
  std::string failRegister_;
  std::string failCreate_;
  int created_ = 0;
};

}  // namespace Platform::Window
