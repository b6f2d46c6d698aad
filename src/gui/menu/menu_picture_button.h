// The menu picture button: a picture button with a text over it (the label
// child "text"), in a menu button look (menu_button_skinner.h): the text's
// style follows the button's state. A state whose frame the picture lacks
// shows the mouse-over frame.
#pragma once

#include <cstdint>

#include "gui/widgets/button_looks.h"

class eStaticText;

class eMenuPictureTextButton : public eButtonWithPicture<eButton> {
 public:
  // The button, then its text child.
  void Create() override;
  // The look's hook, the text, the text's size.
  void OnTextChanged() override;
  // The state's picture (the mouse-over one when it has none), then the text.
  void SetVisualState(int32_t state) override;
  // The picture's size; without a picture, the text's.
  tPoint2<int> GetPreferredSize() override;

  // --- Added operations, in this order ------------------------------------------------
  // The text child shows the button's text in the style of its state,
  // replaced only when it differs.
  virtual void UpdateText();

  eStaticText* text = nullptr;
};
