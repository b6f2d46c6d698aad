/*
 * Measures a dialog once and builds a sibling panel around it, which does not follow later moves.
 */
#include "gui/widgets/frame_panel.h"

#include "gui/dialog.h"
#include "gui/dialog_factory.h"

namespace GUI {

eDialog* CreateFrameAround(eDialog* dialog, int32_t margin) {
  const int32_t m = margin < 0 ? dialog->GetSkinParameter(3)->value : margin;
  const tPoint2<int>& at = dialog->GetLocation();
  const tPoint2<int>& size = dialog->GetSize();
  // Margin 4 turns 100 x 50 at (20, 30) into 108 x 58 at (16, 26).
  eDialog* panel = CreatePanel(dialog->GetParent(), {size.x + 2 * m, size.y + 2 * m}, {at.x - m, at.y - m});
  panel->flags2 &= static_cast<uint16_t>(~eDialog::kHitTestable);
  panel->flags |= eDialog::kFrame;
  return panel;
}

}  // namespace GUI
