// The check box: one of three states (0 unchecked, 1 checked, 2 mixed, which
// only code sets), shown as one frame of the skin's ten-frame check picture,
// with its caption to the right. A click (or Space with no modifier held)
// makes a mixed or unchecked box checked and a checked one unchecked, and
// raises notify code 3; code that assigns the state calls OnStateChanged,
// which raises 3 as well.
//
// The picture's frames come in pairs for dark and light faces (the face
// colour decides): checked, unchecked, mixed, then checked and unchecked in
// the alternative pictures. Without a picture for the unchecked state the
// box draws an empty sunken square of the picture's size instead. The
// caption's text style follows the box's state through the box, which is
// the caption's skinner.
#pragma once

#include <cstdint>
#include <string>

#include "gui/fx_dialog.h"
#include "gui/widgets/button.h"

class eStaticText;

class eCheckbox : public eFXDialog<eButton> {
 public:
  static constexpr int32_t kUnchecked = 0;
  static constexpr int32_t kChecked = 1;
  static constexpr int32_t kMixed = 2;

  void OnSkinnerChanged() override;
  void OnTextChanged() override;
  void Create() override;
  tPoint2<int> GetPreferredSize() override;
  // Space without modifiers presses and releases like the left button;
  // every other input as any dialog (Enter and the arrows do nothing).
  bool OnMouseDown(const eInputEvent& message) override;
  bool OnMouseUp(const eInputEvent& message) override;
  void DrawContent(GUI::eDrawContext& context) override;
  void OnLeftRelease(const eInputEvent& message) override;
  void OnLeftPress(const eInputEvent& message) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // The check picture's slot for the state, the options and the face.
  void UpdateState() override;
  // Makes the slot current (-1 shows no picture) and redraws the caption.
  void SetVisualState(int32_t slot) override;
  // For the caption, whatever it asks: the box's text style of its
  // condition (disabled 7, pressed 6, under the mouse 4, keyboard focus 5,
  // else 2).
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operations, in this order ------------------------------------------------------
  // After the state changed: clicks, then shows the new state.
  virtual void OnStateChanged();
  // After showUncheckedPicture or alternativePictures changed.
  virtual void OnShowUncheckedPictureChanged() { RefreshState(); }
  virtual void OnAlternativePicturesChanged() { RefreshState(); }

  // The dialog keys, then text styles 2, 4-7 and face colours 0, 8-11 of
  // "checkbox/..." and 12, "checkbox/check", the check picture's name.
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);
  // The picture slot that shows the state on a light or dark face.
  static int32_t PictureSlot(int32_t state, bool alternative, bool showUnchecked, bool light);
  // Whether the face colour (alpha left out) is the lighter half.
  static bool IsLightFace(uint32_t colour);
  // The face colour parameter of the box's condition.
  int32_t FaceColorIndex() const;
  // The size of the picture's frame, (0, 0) without a picture.
  tPoint2<int> GetBoxSize() const;

  eStaticText* caption = nullptr;
  int32_t state = kUnchecked;
  bool showUncheckedPicture = false;
  bool toggleOnPress = false;
  bool alternativePictures = false;
};

namespace GUI {

// Made, created, attached, captioned, sized to its preferred size, placed.
eCheckbox* CreateCheckbox(eDialog* parent, const std::string& text, const tPoint2<int>& location);

}  // namespace GUI
