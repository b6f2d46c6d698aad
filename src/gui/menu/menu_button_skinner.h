// The menu buttons' looks: three class skinners whose text styles follow a
// button's state, read from the current skins under "button_dark",
// "button_light" and "button_black" on first use (and again after the key
// tree is read anew). Parameter 2 is the normal style, 4 under the mouse, 5
// focused by the keyboard, 6 pressed, 7 disabled. The in-game windows take
// the dark one, the menu picture buttons, the scenario window and the
// game-over bar the light one, the game menu the black one.
#pragma once

#include "gui/skinner.h"

namespace GUI {

class eMenuButtonSkinner : public eStaticSkinner {
 public:
  // The style indexes of a button state (eButton::kState...).
  static int32_t StyleIndexOf(int32_t visualState);

  using eStaticSkinner::eStaticSkinner;
};

eMenuButtonSkinner& GetDarkMenuButtonSkinner();
eMenuButtonSkinner& GetMenuButtonSkinner();
eMenuButtonSkinner& GetBlackMenuButtonSkinner();

}  // namespace GUI
