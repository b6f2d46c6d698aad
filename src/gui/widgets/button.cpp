/*
 * Turns mouse, keyboard, focus and timer events into a button's visual state and its click.
 * Handlers usually change the pressed flag first and then call UpdateState, which derives one
 * state from the flags, hover and focus and hands it to the virtual SetVisualState, where a look
 * can react. The repeating and toggling variants replace the press and release handlers but still
 * click through Click.
 */
#include "gui/widgets/button.h"

#include <algorithm>
#include <vector>

#include "gui/focus_order.h"
#include "gui/input_root.h"

namespace {

constexpr int32_t kEnterKey = 28;
constexpr int32_t kKeypadEnterKey = 156;
constexpr int32_t kLeftKey = 203;
constexpr int32_t kRightKey = 205;
constexpr int kAutoRepeatTimer = 0;
constexpr int kAutoFirstTimer = 1;

}  // namespace

// --- eButton ------------------------------------------------------------------------------

void eButton::OnEnableChanged() { RefreshState(); }

void eButton::Create() {
  eDialog::Create();
  flags2 |= kTakesRepeats;
}

void eButton::OnMouseEnter(const eInputEvent&) { RefreshState(); }

void eButton::OnMouseLeave(const eInputEvent& message) {
  eDialog::OnMouseLeave(message);
  // With pressed cleared, a later release returns early in OnLeftRelease and raises no click.
  pressed = false;
  leaving_ = true;
  UpdateState();
  leaving_ = false;
}

bool eButton::OnMouseDown(const eInputEvent& message) {
  switch (message.key) {
    case kEnterKey:
    case kKeypadEnterKey:
      // The keyboard click leaves pressed alone, so the button does not look pressed.
      Click();
      return true;
    case kLeftKey:
      GUI::MoveFocusAlongRow(false);
      return true;
    case kRightKey:
      GUI::MoveFocusAlongRow(true);
      return true;
    default:
      return eDialog::OnMouseDown(message);
  }
}

void eButton::OnLeftRelease(const eInputEvent&) {
  if (!pressed) return;
  pressed = false;
  UpdateState();
  Click();
}

void eButton::OnLeftPress(const eInputEvent&) {
  pressed = true;
  UpdateState();
}

void eButton::OnFocusChanged() { RefreshState(); }

void eButton::Click() { RaiseNotify(3); }

bool eButton::IsUnderMouse() const { return GUI::GetHover() == this && !leaving_; }

void eButton::UpdateState() {
  int32_t state = kStateNormal;
  if ((flags & kEnabled) == 0) {
    state = kStateDisabled;
  } else if (pressed) {
    state = kStatePressed;
  } else if (IsUnderMouse()) {
    state = kStateMouseFocus;
  } else if (GUI::GetKeyboardFocus() == this) {
    state = kStateKeyboardFocus;
  }
  SetVisualState(state);
}

void eButton::SetVisualState(int32_t state) {
  visualState = state;
  if (flags & kValid) MarkInvalid();
}

// --- eAutobutton ----------------------------------------------------------------------------

void eAutobutton::OnTimer(int key) {
  // A release or a leave clears pressed but not the armed timer; this check ends the repeats when
  // it fires.
  if (!pressed) return;
  Click();
  // The press passes kAutoFirstTimer but arms kAutoRepeatTimer, so clicks come at about 0, 500,
  // 550 and 600 ms.
  SetTimer(kAutoRepeatTimer, key == kAutoFirstTimer ? kFirstRepeatMs : kRepeatMs);
}

void eAutobutton::OnLeftRelease(const eInputEvent&) {
  pressed = false;
  SetVisualState(kStateMouseFocus);
}

void eAutobutton::OnLeftPress(const eInputEvent& message) {
  eButton::OnLeftPress(message);
  OnTimer(kAutoFirstTimer);
}

// --- eStatebutton ---------------------------------------------------------------------------

void eStatebutton::OnMouseLeave(const eInputEvent& message) {
  // Skips eButton's handler, which would clear pressed and lose the checked look.
  eDialog::OnMouseLeave(message);
  leaving_ = true;
  RefreshState();
  leaving_ = false;
}

// The press has already toggled and clicked; the inherited release would clear pressed and click
// again.
void eStatebutton::OnLeftRelease(const eInputEvent&) {}

void eStatebutton::OnLeftPress(const eInputEvent&) {
  checked = !checked;
  OnStateChanged();
}

void eStatebutton::OnStateChanged() {
  pressed = checked;
  UpdateState();
  Click();
}

namespace GUI {

void MoveFocusAlongRow(bool next) {
  eDialog* focus = GetKeyboardFocus();
  if (!focus) return;
  eFocusOrder order;
  order.Build(GetInputRoot(kRootConsole | kRootDesktop | kRootDialogBox));
  std::vector<eDialog*> row;
  for (eDialog* dialog : order.Dialogs()) {
    if (dynamic_cast<eButton*>(dialog) && dialog->GetLocation().y == focus->GetLocation().y) row.push_back(dialog);
  }
  const auto at = std::find(row.begin(), row.end(), focus);
  // A focused dialog that is not a button is not in the row, so the focus stays.
  if (row.empty() || at == row.end()) return;
  const size_t i = static_cast<size_t>(at - row.begin());
  // Adding the size first keeps the unsigned index from underflowing: with 3 buttons, the one
  // before index 0 is (0 + 3 - 1) % 3 = 2.
  SetKeyboardFocus(next ? row[(i + 1) % row.size()] : row[(i + row.size() - 1) % row.size()]);
}

}  // namespace GUI
