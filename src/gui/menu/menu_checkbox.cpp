/*
 * Picks the check box's picture slot and alpha from its ticked, focused, pressed and enabled
 * state, and centres its caption vertically.
 */
#include "gui/menu/menu_checkbox.h"

#include "gui/input_root.h"
#include "gui/widgets/static_text.h"

void eMenuCheckbox::Create() {
  eCheckbox::Create();
  flags |= kAlphaSurface;
  showUncheckedPicture = true;
  UpdateState();
}

void eMenuCheckbox::OnTextChanged() {
  eCheckbox::OnTextChanged();
  if (!caption) return;
  caption->SetLocation({caption->GetLocation().x, eDialog::kCentre});
}

void eMenuCheckbox::UpdateState() {
  const bool ticked = state == kChecked;
  int32_t slot = ticked ? kSlotChecked : kSlotUnchecked;
  if (GUI::GetKeyboardFocus() == this && !pressed) slot = ticked ? kSlotCheckedFocused : kSlotUncheckedFocused;
  // The low three bytes are kept and only the alpha is replaced: 0xFFFFFFFF becomes 0x80FFFFFF
  // when disabled.
  const uint32_t colour = (Color & 0x00FFFFFFu) | (((flags & kEnabled) ? 0xFFu : kDisabledAlpha) << 24);
  if (colour != Color) {
    Color = colour;
    MarkInvalid();
  }
  SetVisualState(slot);
}
