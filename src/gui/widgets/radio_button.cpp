/*
 * Checks a radio button on release and lets its group uncheck the one before. The release sets
 * checked and calls OnStateChanged, whose Click raises code 3; the mapping made in OnChildAdded
 * brings it to the group's OnNotify, which clears the former button, records the new one and
 * raises its own 3. Unchecking goes through OnStateChanged too, but Click is silent then, so the
 * group is not called back while it clears.
 */
#include "gui/widgets/radio_button.h"

// --- eRadiobutton ---------------------------------------------------------------------------

void eRadiobutton::OnLeftRelease(const eInputEvent&) {
  if (checked == 0 && pressed) {
    checked = 1;
    OnStateChanged();
  }
  pressed = false;
}

void eRadiobutton::OnLeftPress(const eInputEvent& message) {
  eButton::OnLeftPress(message);
  // This clears pressed as well, so the real release that follows finds nothing to do.
  if (actOnPress) OnLeftRelease(message);
}

void eRadiobutton::Click() {
  if (checked != 0) RaiseNotify(3);
}

void eRadiobutton::UpdateState() {
  if (checked != 0) {
    SetVisualState(kStatePressed);
    return;
  }
  eButton::UpdateState();
}

void eRadiobutton::OnStateChanged() {
  Click();
  UpdateState();
}

// --- eRadiogroup -----------------------------------------------------------------------------

void eRadiogroup::OnNotify(eNotifyInfo& info) {
  // The checked button that notified again (Enter, or code clicking it)
  // stays checked; any other is unchecked.
  if (CheckedRadio() == info.source) {
    // Just the record is dropped; the button keeps its checked flag, and the loop below finds it
    // again at its present position.
    index = -1;
    checked_.Set(nullptr);
  } else {
    Clear();
  }
  int32_t position = 0;
  for (eDialog* child : GetChildren()) {
    auto* radio = dynamic_cast<eRadiobutton*>(child);
    // Other children take no number: after a label, the second radio button still has position 1.
    if (!radio) continue;
    if (radio == info.source && radio->checked != 0) {
      index = position;
      checked_.Set(radio);
      break;
    }
    ++position;
  }
  RaiseNotify(3);
}

void eRadiogroup::OnChildAdded(eDialog* child) { child->MapNotify(this, 3, -1); }

eRadiogroup* eRadiogroup::New(eDialog* parent, const tPoint2<int>& location) {
  auto* group = new eRadiogroup();
  group->Create();
  group->SetParent(parent);
  group->SetLocation(location);
  return group;
}

eRadiobutton* eRadiogroup::GetRadio(int32_t position) const {
  if (position < 0) return nullptr;
  int32_t at = 0;
  for (eDialog* child : GetChildren()) {
    auto* radio = dynamic_cast<eRadiobutton*>(child);
    if (!radio) continue;
    if (at++ == position) return radio;
  }
  return nullptr;
}

void eRadiogroup::Select(int32_t position) {
  // Clearing first lets the button that is already checked be selected again, with a new code 3.
  Clear();
  eRadiobutton* radio = GetRadio(position);
  if (!radio || radio->checked != 0) return;
  radio->checked = 1;
  // index and checked_ are not set here: the button's code 3 gets to OnNotify, which sets them.
  radio->OnStateChanged();
}

void eRadiogroup::Clear() {
  if (eRadiobutton* radio = CheckedRadio(); radio && radio->checked != 0) {
    radio->checked = 0;
    radio->OnStateChanged();
  }
  index = -1;
  checked_.Set(nullptr);
}

eRadiobutton* eRadiogroup::CheckedRadio() const {
  eRadiobutton* radio = checked_.Get();
  // A button moved to another parent is no longer this group's to uncheck.
  return radio && radio->GetParent() == this ? radio : nullptr;
}

namespace GUI {

eTextRadiobutton* CreateTextRadioButton(eDialog* parent, const std::string& text, const tPoint2<int>& location) {
  return CreateTextButtonOf<eTextRadiobutton>(parent, text, location);
}

ePictureRadiobutton* CreatePictureRadioButton(eDialog* parent, const std::string& picture,
                                              const tPoint2<int>& location) {
  return CreatePictureButtonOf<ePictureRadiobutton>(parent, picture, location);
}

}  // namespace GUI
