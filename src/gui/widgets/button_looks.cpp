/*
 * Shared bodies behind the button look templates. For text, the visual state selects skin
 * parameter indices, registered by LoadButtonSkinParameters, that give the caption's style and the
 * face colour. For pictures, the frames of a strip go into viewer slots numbered by visual state.
 * The creation functions at the end instantiate the header's templates for the concrete classes.
 */
#include "gui/widgets/button_looks.h"

#include "gui/draw_context.h"
#include "gui/text_functions.h"

namespace GUI {
namespace {

constexpr uint32_t kBevelFill = 0x4000;
constexpr uint32_t kBevelSunken = 0x1000;

// Where each frame of a button strip goes: the slot of the state it shows.
constexpr int32_t kSlotOfFrame[5] = {eButton::kStateNormal, eButton::kStateMouseFocus, eButton::kStatePressed,
                                     eButton::kStateDisabled, eButton::kStateKeyboardFocus};

}  // namespace

int32_t ButtonTextStyleIndex(int32_t visualState) {
  // Ordered by visual state, not by skin index: pressed (1) gives 6, the index registered for the
  // pressed text style. States outside 0 to 4 use the normal style.
  static constexpr int32_t kStyles[5] = {2, 6, 4, 5, 7};
  return visualState >= 0 && visualState < 5 ? kStyles[visualState] : 2;
}

int32_t ButtonFaceColorIndex(int32_t visualState) {
  // Same order as the text styles: keyboard focus (3) gives 9. Colours and styles are both read
  // through GetSkinParameter, so their indices must not overlap.
  static constexpr int32_t kFaces[5] = {0, 10, 8, 9, 11};
  return visualState >= 0 && visualState < 5 ? kFaces[visualState] : 0;
}

void LoadButtonSkinParameters(eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(2, "button/text_style/normal");
  skinner.AddTextStyle(4, "button/text_style/focused_mouse");
  skinner.AddTextStyle(5, "button/text_style/focused_keyboard");
  skinner.AddTextStyle(6, "button/text_style/pressed");
  skinner.AddTextStyle(7, "button/text_style/disabled");
  skinner.AddColor(0, "button/face_color/normal");
  skinner.AddColor(8, "button/face_color/focused_mouse");
  skinner.AddColor(9, "button/face_color/focused_keyboard");
  skinner.AddColor(10, "button/face_color/pressed");
  skinner.AddColor(11, "button/face_color/disabled");
}

tPoint2<int> ButtonTextPreferredSize(eButton& button, int32_t horizontalMargin, int32_t verticalMargin) {
  tPoint2<int> size;
  // Measures in the style of the current state, so the result can differ between states. Each
  // margin is the total for both sides: a 40 by 12 caption with margins 11 and 5 gives 51 by 17.
  MeasureText(size, button.GetCaption(), button.GetSkinParameter(ButtonTextStyleIndex(button.visualState))->text);
  return {size.x + horizontalMargin, size.y + verticalMargin};
}

void DrawButtonText(eButton& button, eDrawContext& context, bool drawFace) {
  const int32_t state = button.visualState;
  const bool sunken = state == eButton::kStatePressed;
  if (drawFace) {
    const auto face = static_cast<uint32_t>(button.GetSkinParameter(ButtonFaceColorIndex(state))->value);
    context.DrawBevel(Rect(0, 0, button.GetSize().x, button.GetSize().y), face,
                      kBevelFill | (sunken ? kBevelSunken : 0));
  }
  // Centred both ways; one pixel right and down while pressed.
  const std::string style =
      button.GetSkinParameter(ButtonTextStyleIndex(state))->text + (sunken ? "x.y.x(+1)y(+1)" : "x.y.");
  context.DrawText(button.GetCaption(), style);
}

void FillButtonPicture(eFXViewer& viewer, const std::string& picture) {
  viewer.displayFlags &= static_cast<uint8_t>(~eFXViewer::kSmooth);
  // Strip order differs from state order: frame 1 goes to slot 2 (mouse focus) and frame 2 to slot
  // 1 (pressed). The result of SetFX is ignored because SetVisualState checks HasFX before it
  // picks a slot.
  for (uint32_t frame = 0; frame < 5; ++frame) {
    (void)viewer.SetFX(kSlotOfFrame[frame], picture, eFXViewer::kSelectFrame | frame);
  }
}

// The template sets the caption before the size, because the size is measured from the caption.
eTextbutton* CreateTextButton(eDialog* parent, const std::string& text, const tPoint2<int>& location) {
  return CreateTextButtonOf<eTextbutton>(parent, text, location);
}

eTextAutobutton* CreateTextAutoButton(eDialog* parent, const std::string& text, const tPoint2<int>& location) {
  return CreateTextButtonOf<eTextAutobutton>(parent, text, location);
}

eTextStatebutton* CreateTextStateButton(eDialog* parent, const std::string& text, const tPoint2<int>& location) {
  return CreateTextButtonOf<eTextStatebutton>(parent, text, location);
}

// The template fills the slots before UpdateState, which ends in SetVisualState and its HasFX
// check.
ePicturebutton* CreatePictureButton(eDialog* parent, const std::string& picture, const tPoint2<int>& location) {
  return CreatePictureButtonOf<ePicturebutton>(parent, picture, location);
}

ePictureAutobutton* CreatePictureAutoButton(eDialog* parent, const std::string& picture, const tPoint2<int>& location) {
  return CreatePictureButtonOf<ePictureAutobutton>(parent, picture, location);
}

// The button starts unchecked. Code that assigns checked later must call OnStateChanged for the
// look to follow, which also raises a click.
ePictureStatebutton* CreatePictureStateButton(eDialog* parent, const std::string& picture,
                                              const tPoint2<int>& location) {
  return CreatePictureButtonOf<ePictureStatebutton>(parent, picture, location);
}

}  // namespace GUI
