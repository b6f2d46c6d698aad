// The menu check box: the toolkit's check box drawn from the menu skin's
// check picture without a face of its own, its caption centred on the box's
// height. It shows the picture pair for a box holding the keyboard focus
// (ticked or not) unless it is pressed, the other pair otherwise; disabled
// it is drawn at half alpha.
#pragma once

#include <cstdint>

#include "gui/widgets/checkbox.h"

class eMenuCheckbox : public eCheckbox {
 public:
  // Slots of the check picture's frames the menu box shows.
  static constexpr int32_t kSlotUncheckedFocused = 5;
  static constexpr int32_t kSlotUnchecked = 6;
  static constexpr int32_t kSlotCheckedFocused = 7;
  static constexpr int32_t kSlotChecked = 8;
  static constexpr uint32_t kDisabledAlpha = 128;

  // The box's own part takes an alpha surface; the pictures are chosen.
  void Create() override;
  // The caption, centred on the box's height.
  void OnTextChanged() override;
  // The slot of the state and the focus, the alpha of the enabled state (the
  // button base refreshes it on a change of focus or enabled state).
  void UpdateState() override;
};
