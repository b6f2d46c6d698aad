/*
 * Supplies the shared skinners of the menu buttons and maps a button's visual state to the index
 * of its text style. Each getter returns one static skinner, constructed on the first call with
 * its own load function; that function loads the dialog's parameters, then adds five styles by
 * path. The indexes in the style table and those in StyleIndexOf must stay in step.
 */
#include "gui/menu/menu_button_skinner.h"

#include <string>

#include "gui/dialog.h"
#include "gui/widgets/button.h"

namespace GUI {

namespace {

void AddMenuButtonStyles(eStaticSkinner& skinner, const char* look) {
  eDialog::LoadSkinParameters(skinner);
  static constexpr struct {
    int32_t index;
    const char* state;
  } kStyles[] = {{2, "normal"}, {4, "focused_mouse"}, {5, "focused_keyboard"}, {6, "pressed"}, {7, "disabled"}};
  for (const auto& style : kStyles) {
    // For "button_dark" and index 6 the path is "button_dark/text_style/pressed".
    skinner.AddTextStyle(style.index, (std::string(look) + "/text_style/" + style.state).c_str());
  }
}

void LoadDarkButtonStyles(eStaticSkinner& skinner) { AddMenuButtonStyles(skinner, "button_dark"); }
void LoadLightButtonStyles(eStaticSkinner& skinner) { AddMenuButtonStyles(skinner, "button_light"); }
void LoadBlackButtonStyles(eStaticSkinner& skinner) { AddMenuButtonStyles(skinner, "button_black"); }

}  // namespace

int32_t eMenuButtonSkinner::StyleIndexOf(int32_t visualState) {
  switch (visualState) {
    case eButton::kStatePressed:
      return 6;
    case eButton::kStateMouseFocus:
      return 4;
    case eButton::kStateKeyboardFocus:
      return 5;
    case eButton::kStateDisabled:
      return 7;
    // The normal state and any state not listed share index 2, which the table fills.
    default:
      return 2;
  }
}

eMenuButtonSkinner& GetDarkMenuButtonSkinner() {
  static eMenuButtonSkinner skinner(&LoadDarkButtonStyles);
  return skinner;
}

eMenuButtonSkinner& GetMenuButtonSkinner() {
  static eMenuButtonSkinner skinner(&LoadLightButtonStyles);
  return skinner;
}

eMenuButtonSkinner& GetBlackMenuButtonSkinner() {
  static eMenuButtonSkinner skinner(&LoadBlackButtonStyles);
  return skinner;
}

}  // namespace GUI
