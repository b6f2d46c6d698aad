/*
 * Holds the fill colour as the view's own skin parameter, so a lookup of index 0 returns what
 * SetColor last stored, and SetColor invalidates the view to show it.
 */
#include "gui/widgets/color_view.h"

const GUI::eSkinParameter* eColorView::GetParameter(const eDialog* dialog, int32_t index) {
  if (index == 0) return &colour;
  // Lookups never change the asking dialog; its class skinner is reached
  // through its non-const accessor.
  return dialog ? const_cast<eDialog*>(dialog)->GetDefaultSkinParameter(index) : &GUI::EmptySkinParameter();
}

void eColorView::SetColor(uint32_t argb) {
  // The value is signed, so a colour such as 0xFF000000 is held as a negative number, which
  // GetColor casts back.
  colour.value = static_cast<int32_t>(argb);
  MarkInvalid();
}

namespace GUI {

eColorView* CreateColorView(eDialog* parent, const tPoint2<int>& size, uint32_t colour, const tPoint2<int>& location) {
  auto* view = new eColorView();
  view->Create();
  view->SetParent(parent);
  view->SetLocation(location);
  view->Resize(size.x, size.y);
  view->SetFilled(true);
  view->SetColor(colour);
  view->flags2 &= static_cast<uint16_t>(~eDialog::kHitTestable);
  view->flags |= eDialog::kFrame | eDialog::kOwnSkinner;
  return view;
}

}  // namespace GUI
