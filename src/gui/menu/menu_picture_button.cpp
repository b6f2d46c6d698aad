/*
 * Keeps a label child that shows the button's caption in the text style of its visual state.
 * Caption and state changes both pass through UpdateText, which does nothing until Create has made
 * the label; a caption change also refits and centres it.
 */
#include "gui/menu/menu_picture_button.h"

#include <string>

#include "core/format.h"
#include "gui/menu/menu_button_skinner.h"
#include "gui/menu/menu_factories.h"
#include "gui/skinner.h"
#include "gui/widgets/static_text.h"

void eMenuPictureTextButton::Create() {
  eButtonWithPicture<eButton>::Create();
  text = GUI::CreateLabel(this, std::string(), nullptr);
  text->SetName("text");
  // Keeps the label from taking the mouse away from the button beneath it.
  text->flags2 = static_cast<uint16_t>(text->flags2 & ~kHitTestable);
  UpdateText();
}

void eMenuPictureTextButton::OnTextChanged() {
  eButtonWithPicture<eButton>::OnTextChanged();
  UpdateText();
  if (!text) return;
  text->SetSize(-1, -1);
  // Over the middle of the picture.
  text->SetLocation({eDialog::kCentre, eDialog::kCentre});
}

void eMenuPictureTextButton::SetVisualState(int32_t state) {
  eButtonWithPicture<eButton>::SetVisualState(state);
  UpdateText();
}

tPoint2<int> eMenuPictureTextButton::GetPreferredSize() {
  if (!GetSlots().empty()) return GUI::eFXViewer::GetPreferredSize();
  return text ? text->GetSize() : tPoint2<int>(0, 0);
}

void eMenuPictureTextButton::UpdateText() {
  if (!text) return;
  const GUI::eSkinParameter* style = GetSkinParameter(GUI::eMenuButtonSkinner::StyleIndexOf(visualState));
  // The style goes in front as a tag: style text "s" and caption "Play" give "<s>Play".
  const std::string shown = (eFormat("<%1%>%2%") << style->text << GetCaption()).GetText();
  if (shown != text->GetCaption()) text->SetText(shown);
}
