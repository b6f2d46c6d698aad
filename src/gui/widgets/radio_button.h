// Radio buttons and radio groups. A radio button is checked by a click and
// unchecked only by code; it looks pressed while checked. A radio group
// holds only radio buttons, keeps at most one of them checked and tells its
// owner which through notify code 3 and its index (-1 for none).
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "gui/widgets/button.h"
#include "gui/widgets/button_looks.h"

class eRadiobutton : public eButton {
 public:
  // An unchecked, pressed button becomes checked; a checked one stays as it
  // is and raises nothing.
  void OnLeftRelease(const eInputEvent& message) override;
  // With act on press, the release step follows at once.
  void OnLeftPress(const eInputEvent& message) override;
  // Raises notify code 3 only while checked.
  void Click() override;
  // The pressed look while checked.
  void UpdateState() override;

  // --- Added operation --------------------------------------------------------------------------
  // After checked changed: clicks (which raises 3 only when now checked),
  // then shows the state.
  virtual void OnStateChanged();

  int32_t checked = 0;
  bool actOnPress = false;
};

class eTextRadiobutton : public eButtonWithText<eRadiobutton> {};
class ePictureRadiobutton : public eButtonWithPicture<eRadiobutton> {};

class eRadiogroup : public eDialog {
 public:
  // Whichever child notified: the group unchecks the one it had (unless
  // that one notified), takes the notifying child's position when that
  // child is checked, and raises 3.
  void OnNotify(eNotifyInfo& info) override;
  // Every child's code 3 comes to the group.
  void OnChildAdded(eDialog* child) override;

  // Made, created, attached and placed; the owner then creates the radio
  // buttons with the group as their parent.
  static eRadiogroup* New(eDialog* parent, const tPoint2<int>& location);
  // Clears; then checks the radio button at that child position (notifying
  // the group, which raises 3 once). A negative index only clears.
  void Select(int32_t position);
  // Unchecks the checked radio button without notifying anyone; index -1.
  void Clear();
  // The radio button at that position among the children, or null.
  eRadiobutton* GetRadio(int32_t position) const;
  // The radio button the group checked, while it is still one of its
  // children; null for none.
  eRadiobutton* CheckedRadio() const;

  // The checked button's position among the radio buttons when it was
  // checked; -1 for none.
  int32_t index = -1;

 private:
  // Kept by the button, not its position, so that removing or moving other
  // buttons never leaves the group unchecking the wrong one.
  SoftLink<eRadiobutton> checked_;
};

namespace GUI {

eTextRadiobutton* CreateTextRadioButton(eDialog* parent, const std::string& text, const tPoint2<int>& location);
ePictureRadiobutton* CreatePictureRadioButton(eDialog* parent, const std::string& picture,
                                              const tPoint2<int>& location);

}  // namespace GUI
