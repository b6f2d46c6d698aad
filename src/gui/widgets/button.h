// Push buttons. The base, eButton, keeps a pressed flag and a visual state
// (normal, pressed, focused by the mouse, focused by the keyboard,
// disabled) and raises notify code 3 when it is clicked: the left button
// pressed and released on it, or Enter while it holds the keyboard focus.
// Two behaviours derive from it: eAutobutton repeats its click while held
// (on the press, 500 ms later, then every 50 ms), eStatebutton toggles a
// checked flag on every press and looks pressed while checked.
//
// Each behaviour comes in two looks (button_looks.h): a bevelled face with
// a centred caption in the skin's text styles, or one frame of a picture
// strip per visual state. The leaf classes below are what the program
// creates, each through its creation function. Owners learn of a click only
// through the notify code 3 they map to a command of their own.
#pragma once

#include <cstdint>
#include <string>

#include "gui/dialog.h"

class eButton : public eDialog {
 public:
  // Visual states: also the ids of a picture button's slots.
  static constexpr int32_t kStateNormal = 0;
  static constexpr int32_t kStatePressed = 1;
  static constexpr int32_t kStateMouseFocus = 2;
  static constexpr int32_t kStateKeyboardFocus = 3;
  static constexpr int32_t kStateDisabled = 4;

  // The state refreshes; the dialog's own reaction (a redraw, letting go of
  // the focus) does not run, so a disabled button keeps its focus.
  void OnEnableChanged() override;
  // Lets key repeats through: holding Enter clicks at the repeat rate.
  void Create() override;
  void OnMouseEnter(const eInputEvent& message) override;
  // Leaving while held cancels the click.
  void OnMouseLeave(const eInputEvent& message) override;
  // Enter and keypad Enter click; Left and Right move the keyboard focus
  // along the buttons of the same row; anything else as any dialog.
  bool OnMouseDown(const eInputEvent& message) override;
  void OnLeftRelease(const eInputEvent& message) override;
  void OnLeftPress(const eInputEvent& message) override;
  void OnFocusChanged() override;

  // --- Added operations, in this order --------------------------------------------------
  // Raises notify code 3.
  virtual void Click();
  // Disabled 4, else pressed 1, else under the mouse 2, else holding the
  // keyboard focus 3, else 0; applied through SetVisualState.
  virtual void UpdateState();
  // Stores the state and marks the button for redraw.
  virtual void SetVisualState(int32_t state);

  void RefreshState() { UpdateState(); }
  // The hover dialog, unless the pointer is just leaving it (the desktop
  // names the old hover until its leave message is handled).
  bool IsUnderMouse() const;

  bool pressed = false;
  int32_t visualState = kStateNormal;

 protected:
  bool leaving_ = false;
};

class eAutobutton : public eButton {
 public:
  // While pressed: clicks and arms the next repeat (500 ms after the
  // first, 50 ms after the others).
  void OnTimer(int key) override;
  // No click on the release: the clicks came while held.
  void OnLeftRelease(const eInputEvent& message) override;
  void OnLeftPress(const eInputEvent& message) override;

  static constexpr int kFirstRepeatMs = 500;
  static constexpr int kRepeatMs = 50;
};

class eStatebutton : public eButton {
 public:
  // Leaving keeps the pressed look of a checked button.
  void OnMouseLeave(const eInputEvent& message) override;
  void OnLeftRelease(const eInputEvent& message) override;
  // Toggles on the press.
  void OnLeftPress(const eInputEvent& message) override;

  // After the checked flag changed (a toggle, or code that assigned it):
  // looks pressed exactly while checked, and clicks.
  virtual void OnStateChanged();

  bool checked = false;
};

namespace GUI {

// Moves the keyboard focus to the next (previous) button of the focused
// one's row (the same location y) in the focus order of the input root,
// wrapping.
void MoveFocusAlongRow(bool next);

}  // namespace GUI
