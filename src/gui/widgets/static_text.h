// The static text: a label showing its dialog text in the text style of its
// skin, buffered and transparent to the mouse. Disabled, it is drawn in
// the skin's disabled colour; with cut set, a text wider than the label
// ends in an ellipsis.
#pragma once

#include <cstdint>
#include <string>

#include "gui/dialog.h"

class eStaticText : public eDialog {
 public:
  void Create() override;
  // The text's size in the text style (parameter 2).
  tPoint2<int> GetPreferredSize() override;
  void DrawContent(GUI::eDrawContext& context) override;
  GUI::eSkinner* GetDefaultSkinner() override;

  // The dialog keys and colour 4 "static_text/disabled_text_color".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  uint8_t cut = 0;
};

namespace GUI {

// Made, attached, given the text, sized to it and placed.
eStaticText* CreateStaticText(eDialog* parent, const std::string& text, const tPoint2<int>& location);
// A label in the control's parent where the control was; the control moves
// beside it (4 pixels right, the label centred on the control's height) or
// below it (4 pixels down).
eStaticText* AttachLabel(eDialog* control, const std::string& text, bool beside);

}  // namespace GUI
