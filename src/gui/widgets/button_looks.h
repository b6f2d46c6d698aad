// The two looks of the buttons, each a template over the behaviour class
// (eButton, eAutobutton, eStatebutton, and the radio button), and the
// buttons the program creates.
//
// The text look draws a bevelled face in the face colour of the visual
// state (raised, sunken while pressed) and the caption centred in the text
// style of the state; its size is the caption's in the state it was created
// in (normal) plus margins. Its skin keys are the button's ("button/...").
//
// The picture look shows one frame of a five-frame picture strip per
// state: the strip holds normal, under the mouse, pressed, disabled,
// focused by the keyboard, in that order; a state whose frame the strip
// lacks shows the mouse-over frame. It takes the mouse only over the
// picture's opaque pixels when its viewer builds hit masks.
#pragma once

#include <cstdint>
#include <string>

#include "gui/fx_dialog.h"
#include "gui/skinner.h"
#include "gui/widgets/button.h"

namespace GUI {

// The text style and face colour parameter of each visual state.
int32_t ButtonTextStyleIndex(int32_t visualState);
int32_t ButtonFaceColorIndex(int32_t visualState);
// The four dialog keys, then the button's: text styles 2, 4-7 and face
// colours 0, 8-11 ("button/text_style/normal", "button/face_color/pressed",
// ...).
void LoadButtonSkinParameters(eStaticSkinner& skinner);

// What the text look's operations do, for any button.
tPoint2<int> ButtonTextPreferredSize(eButton& button, int32_t horizontalMargin, int32_t verticalMargin);
void DrawButtonText(eButton& button, eDrawContext& context, bool drawFace);

}  // namespace GUI

template <class T>
class eButtonWithText : public T {
 public:
  tPoint2<int> GetPreferredSize() override {
    return GUI::ButtonTextPreferredSize(*this, horizontalMargin, verticalMargin);
  }
  void DrawContent(GUI::eDrawContext& context) override { GUI::DrawButtonText(*this, context, drawFace); }
  GUI::eSkinner* GetDefaultSkinner() override {
    static GUI::eStaticSkinner skinner(&GUI::LoadButtonSkinParameters);
    return &skinner;
  }

  int32_t horizontalMargin = 11;
  int32_t verticalMargin = 5;
  bool drawFace = true;
};

template <class T>
class eButtonWithPicture : public eFXDialog<T> {
 public:
  // The state's slot, or the mouse-over one when the picture lacks it.
  void SetVisualState(int32_t state) override {
    T::SetVisualState(state);
    this->SetCurrent(this->HasFX(state) ? state : eButton::kStateMouseFocus);
  }
};

class eTextbutton : public eButtonWithText<eButton> {};
class eTextAutobutton : public eButtonWithText<eAutobutton> {};
class eTextStatebutton : public eButtonWithText<eStatebutton> {};
class ePicturebutton : public eButtonWithPicture<eButton> {};
class ePictureAutobutton : public eButtonWithPicture<eAutobutton> {};
class ePictureStatebutton : public eButtonWithPicture<eStatebutton> {};

namespace GUI {

// Buffered; created, attached, captioned and sized to the text in the
// normal state, then placed.
template <class B>
B* CreateTextButtonOf(eDialog* parent, const std::string& text, const tPoint2<int>& location) {
  auto* button = new B();
  button->SetBuffered(true);
  button->Create();
  button->SetParent(parent);
  button->SetText(text);
  button->SetSize(-1, -1);
  button->SetLocation(location);
  return button;
}

// The five frames of the strip into the slots of their states, point
// sampled, sized to the largest frame; an empty name leaves the button
// without picture at (0, 0) size.
void FillButtonPicture(eFXViewer& viewer, const std::string& picture);

template <class B>
B* CreatePictureButtonOf(eDialog* parent, const std::string& picture, const tPoint2<int>& location) {
  auto* button = new B();
  button->Create();
  button->SetParent(parent);
  if (!picture.empty()) {
    FillButtonPicture(*button, picture);
    button->UpdateState();
    button->SetSize(-1, -1);
  }
  button->SetLocation(location);
  return button;
}

eTextbutton* CreateTextButton(eDialog* parent, const std::string& text, const tPoint2<int>& location);
eTextAutobutton* CreateTextAutoButton(eDialog* parent, const std::string& text, const tPoint2<int>& location);
eTextStatebutton* CreateTextStateButton(eDialog* parent, const std::string& text, const tPoint2<int>& location);
ePicturebutton* CreatePictureButton(eDialog* parent, const std::string& picture, const tPoint2<int>& location);
ePictureAutobutton* CreatePictureAutoButton(eDialog* parent, const std::string& picture, const tPoint2<int>& location);
ePictureStatebutton* CreatePictureStateButton(eDialog* parent, const std::string& picture,
                                              const tPoint2<int>& location);

}  // namespace GUI
