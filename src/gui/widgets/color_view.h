// The colour view: a framed swatch filled with its own colour. It answers
// its face colour (parameter 0) itself and every other parameter from its
// class's skin.
#pragma once

#include <cstdint>

#include "gui/dialog.h"
#include "gui/skinner.h"

class eColorView : public eDialog {
 public:
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  void SetColor(uint32_t argb);
  uint32_t GetColor() const { return static_cast<uint32_t>(colour.value); }

  GUI::eSkinParameter colour;  // the value is the colour; the text stays empty
};

namespace GUI {

// Attached, placed, sized, filled with the colour and framed; transparent
// to the mouse.
eColorView* CreateColorView(eDialog* parent, const tPoint2<int>& size, uint32_t colour, const tPoint2<int>& location);

}  // namespace GUI
