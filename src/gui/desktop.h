// The desktop: the root of the dialog tree, a screen-sized dialog that owns
// the console, the hint window and every top-level window, and the door of
// every input message.
//
// Keys go from the keyboard focus up to the input root (the top modal
// dialog, the open console or the desktop): first the key handlers of
// focusable dialogs, then the key bindings of that chain, then the bindings
// of the whole input-root subtree, then Tab focus movement; a few global
// keys (the console, Alt+X, Print Screen, Escape over a drag) come before
// all of them. An unconsumed press repeats after 500 ms every 20 ms until
// its release, the loss of activation or a modal change. Mouse messages go
// to the capture dialog or the dialog under the mouse inside the input
// root, moves update the hover dialog, and the edges of the screen send
// events 109 (scroll) and 110 (back inside). The wheel goes to the nearest
// wheel receiver above the hover dialog.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "gui/dialog.h"
#include "platform/counted_ref.h"

namespace GUI {

// The desktop follows the screen's size on it.
inline constexpr int kEventScreenReset = 104;
// Sent at once after the desktop changed its size.
inline constexpr int kEventDesktopSized = 127;
// The mouse is at the screen's edge {0, 0, dx, dy}; it is back inside.
inline constexpr int kEventScreenEdge = 109;
inline constexpr int kEventScreenInside = 110;

class eDesktop : public eDialog {
 public:
  static constexpr int kRepeatTimer = 1;
  static constexpr int kRepeatDelayMs = 500;
  static constexpr int kRepeatPeriodMs = 20;

  eDesktop();
  ~eDesktop() override;

  void HandleEvent(eEvent& event) override;
  void OnTimer(int key) override;
  void OnSize() override;
  void Create() override;
  void OnChildAdded(eDialog* child) override;
  void Detach() override;

  void HandleInput(eInputEvent& message);
  bool DispatchMouse(eInputEvent& message);
  void DispatchKey(const eInputEvent& message);
  bool HandleGlobalKey(const eInputEvent& message);
  void StartKeyRepeat(int32_t key);
  void StopKeyRepeat();

  // Weak: each is null once its dialog is destroyed.
  eDialog* GetHintWindow() const { return hint_.Get(); }
  eDialog* GetConsoleWindow() const { return console_.Get(); }
  eDialog* GetDebugView() const { return debugView_.Get(); }
  int32_t GetRepeatKey() const { return repeatKey_; }
  eSprite* GetDragLabel() const { return dragLabel_.Get(); }

 private:
  SoftLink<eDialog> hint_;
  SoftLink<eDialog> console_;
  SoftLink<eDialog> debugView_;
  int32_t repeatKey_ = 0;
  tRef<eSprite> dragLabel_;
  bool arranging_ = false;
};

// The input devices' entry: the message goes to the desktop, nothing
// without one.
void SendInputToDesktop(const Device::Input::eInputEvent& message);
// While a drag runs: a release of its button drops, a move finds its target.
void DispatchDragMouse(Device::Input::eInputEvent& message);
// Tries the key bindings of the root and then, depth first in child order,
// of every enabled descendant.
bool MatchKeyBindInSubtree(eDialog& root, const Device::Input::eInputEvent& message);
// Inverts the console's enabled flag.
void ToggleConsole();

}  // namespace GUI
