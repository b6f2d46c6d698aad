/*
 * Shows a three-state box beside a caption by choosing a picture slot from the state and the
 * brightness of the normal face colour. Mouse and Space input meet in OnLeftPress and
 * OnLeftRelease; a release flips the state while pressed is set, then OnStateChanged clicks and
 * has UpdateState pass a new slot to SetVisualState. The caption looks up its style through
 * GetParameter, so each slot change also invalidates it. Create must run before the caption or the
 * pictures can show.
 */
#include "gui/widgets/checkbox.h"

#include <algorithm>

#include "device/key_code.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/skinner.h"
#include "gui/widgets/static_text.h"
#include "render/sprite/sprite.h"

namespace {

constexpr int32_t kSpaceKey = 57;
constexpr int32_t kCheckPictureParameter = 12;
constexpr int32_t kCaptionGap = 4;
// The slot of each frame of the check picture.
constexpr int32_t kCheckSlotOfFrame[10] = {8, 7, 6, 5, 10, 9, 13, 11, 14, 12};
constexpr int32_t kBoxSlot = 8;

bool IsPlainSpace(const eDialog::eInputEvent& message) {
  return message.key == kSpaceKey &&
         (message.modifiers & (Device::Input::kShift | Device::Input::kCtrl | Device::Input::kAlt)) == 0;
}

}  // namespace

void eCheckbox::OnSkinnerChanged() {
  eDialog::OnSkinnerChanged();
  if (caption) caption->SetSkinner(GetSkinner());
}

void eCheckbox::OnTextChanged() {
  eDialog::OnTextChanged();
  if (!caption) return;
  caption->SetText(GetCaption());
  caption->SetSize(-1, -1);
  const bool shown = !GetCaption().empty();
  caption->SetVisible(shown);
  caption->SetEnabled(shown);
}

void eCheckbox::Create() {
  eButton::Create();
  const std::string picture = GetSkinParameter(kCheckPictureParameter)->text;
  // The frames are loaded before the caption is placed, because GetBoxSize measures slot 8.
  // Without a sprite there the caption starts at 0 + 4 = 4.
  SetFXFrames(kCheckSlotOfFrame, 10, picture);
  caption = GUI::CreateStaticText(this, GetCaption(), {GetBoxSize().x + kCaptionGap, 0});
  // The caption asks this box for its style, which follows the box's state.
  caption->SetSkinner(this);
  const bool shown = !GetCaption().empty();
  caption->SetVisible(shown);
  caption->SetEnabled(shown);
  UpdateState();
}

tPoint2<int> eCheckbox::GetBoxSize() const {
  const eSlot* box = GetFX(kBoxSlot);
  if (!box || !box->sprite) return {0, 0};
  const Rect& rect = box->sprite->GetFrame().rect;
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// A 16 by 16 box with a 50 by 20 caption gives 16 + 50 + 4 = 70 by 20; an empty text adds no gap.
tPoint2<int> eCheckbox::GetPreferredSize() {
  tPoint2<int> size = GetBoxSize();
  if (!GetCaption().empty() && caption) {
    size.x += caption->GetSize().x + kCaptionGap;
    size.y = std::max(size.y, caption->GetSize().y);
  }
  return size;
}

bool eCheckbox::OnMouseDown(const eInputEvent& message) {
  if (IsPlainSpace(message)) {
    OnLeftPress(message);
    return true;
  }
  return eDialog::OnMouseDown(message);
}

bool eCheckbox::OnMouseUp(const eInputEvent& message) {
  if (IsPlainSpace(message)) {
    OnLeftRelease(message);
    return true;
  }
  return eDialog::OnMouseUp(message);
}

// The order of the tests sets the precedence, and GetParameter uses the same one, so face and
// caption agree: a pressed box under the mouse gives 10 here and style 6 there.
int32_t eCheckbox::FaceColorIndex() const {
  if ((flags & kEnabled) == 0) return 11;
  if (pressed) return 10;
  if (IsUnderMouse()) return 8;
  if (GUI::GetKeyboardFocus() == this) return 9;
  return 0;
}

void eCheckbox::DrawContent(GUI::eDrawContext& context) {
  // A lent skin may turn a dark face light.
  if (GetSkinner() != GetDefaultSkinner()) UpdateState();
  if (!showUncheckedPicture && HasFX(kBoxSlot)) {
    const tPoint2<int> box = GetBoxSize();
    const Rect square(0, 0, box.x, box.y);
    const auto face = static_cast<uint32_t>(GetSkinParameter(FaceColorIndex())->value);
    context.FillRect(square, face);
    context.DrawBevel(square, face, 0x1000);
  }
  // The current slot is drawn after the square, so a check mark lands on top of it.
  Draw(context);
}

void eCheckbox::OnLeftRelease(const eInputEvent&) {
  if (!pressed) return;
  // Cleared before OnStateChanged, so that styles looked up from there on see a box no longer
  // pressed.
  pressed = false;
  state = state == kChecked ? kUnchecked : kChecked;
  OnStateChanged();
}

void eCheckbox::OnLeftPress(const eInputEvent& message) {
  eButton::OnLeftPress(message);
  // The toggle happens at once and clears pressed, so the real release that follows returns early
  // instead of flipping the state back.
  if (toggleOnPress) OnLeftRelease(message);
}

GUI::eSkinner* eCheckbox::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eCheckbox::LoadSkinParameters);
  return &skinner;
}

bool eCheckbox::IsLightFace(uint32_t colour) {
  const uint32_t rgb = colour & 0xFFFFFFu;
  // The three bytes are compared as one number with their complement: 0x800000 exceeds 0x7FFFFF
  // and is light, 0x7FFFFF is dark.
  return rgb > 0xFFFFFFu - rgb;
}

int32_t eCheckbox::PictureSlot(int32_t state, bool alternative, bool showUnchecked, bool light) {
  switch (state) {
    case kUnchecked:
      if (alternative) return light ? 12 : 14;
      if (showUnchecked) return light ? 5 : 6;
      return -1;
    case kChecked:
      if (alternative) return light ? 11 : 13;
      return light ? 7 : 8;
    default:
      return light ? 9 : 10;
  }
}

void eCheckbox::UpdateState() {
  // Parameter 0 decides even while another face colour is drawn, so hovering or pressing does not
  // swap the light and dark pictures.
  const bool light = IsLightFace(static_cast<uint32_t>(GetSkinParameter(0)->value));
  SetVisualState(PictureSlot(state, alternativePictures, showUncheckedPicture, light));
}

void eCheckbox::SetVisualState(int32_t slot) {
  SetCurrent(slot);
  if (caption) caption->MarkInvalid();
}

const GUI::eSkinParameter* eCheckbox::GetParameter(const eDialog*, int32_t) {
  int32_t style = 2;
  if ((flags & kEnabled) == 0) {
    style = 7;
  } else if (pressed) {
    style = 6;
  } else if (IsUnderMouse()) {
    style = 4;
  } else if (GUI::GetKeyboardFocus() == this) {
    style = 5;
  }
  return GetSkinParameter(style);
}

void eCheckbox::OnStateChanged() {
  Click();
  // Runs after Click, so a state that a handler assigns during the click is the one shown.
  UpdateState();
}

void eCheckbox::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(2, "checkbox/text_style/normal");
  skinner.AddTextStyle(4, "checkbox/text_style/focused_mouse");
  skinner.AddTextStyle(5, "checkbox/text_style/focused_keyboard");
  skinner.AddTextStyle(6, "checkbox/text_style/pressed");
  skinner.AddTextStyle(7, "checkbox/text_style/disabled");
  skinner.AddColor(0, "checkbox/face_color/normal");
  skinner.AddColor(8, "checkbox/face_color/focused_mouse");
  skinner.AddColor(9, "checkbox/face_color/focused_keyboard");
  skinner.AddColor(10, "checkbox/face_color/pressed");
  skinner.AddColor(11, "checkbox/face_color/disabled");
  skinner.AddTextStyle(kCheckPictureParameter, "checkbox/check");
}

namespace GUI {

eCheckbox* CreateCheckbox(eDialog* parent, const std::string& text, const tPoint2<int>& location) {
  auto* box = new eCheckbox();
  box->Create();
  box->SetParent(parent);
  // Set after Create, so that OnTextChanged finds a caption, and before SetSize, so that the
  // preferred size includes the text.
  box->SetText(text);
  box->SetSize(-1, -1);
  box->SetLocation(location);
  return box;
}

}  // namespace GUI
