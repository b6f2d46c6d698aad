/*
 * Builds the menu widgets in one pattern: make the widget under its parent, set the menu look,
 * then apply the optional layout. Labels, combo boxes, input lines and sheets take the whole
 * record, while the buttons and check boxes size themselves and take only its location. A layout
 * that asks for a frame leads back here, because eMenuLayout::Apply calls CreateFrame; the factory
 * still returns the widget, not the frame around it.
 */
#include "gui/menu/menu_factories.h"

#include <algorithm>

#include "gui/menu/fade_dialog.h"
#include "gui/menu/menu_button_skinner.h"
#include "gui/menu/menu_checkbox.h"
#include "gui/menu/menu_layout.h"
#include "gui/menu/menu_picture_button.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/frame_sheet.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/static_text.h"
#include "io/resource_name.h"

namespace GUI {

namespace {

constexpr int32_t kMenuTextButtonMarginX = 11;
constexpr int32_t kMenuTextButtonMarginY = 5;
constexpr int32_t kMenuSheetTabGap = 15;
// The picture button's slot of each frame of its picture: normal, under the
// mouse, pressed, disabled, focused by the keyboard.
constexpr int32_t kMenuPictureSlots[5] = {eButton::kStateNormal, eButton::kStateMouseFocus, eButton::kStatePressed,
                                          eButton::kStateDisabled, eButton::kStateKeyboardFocus};

// Has to be a factory's last step: with the frame flag set, Apply wraps the widget at the size and
// place it has by then.
void ApplyMenuLayout(eDialog& widget, const eMenuLayout* layout) {
  if (layout) layout->Apply(widget);
}

// Of the layout, only the location.
void ApplyMenuLocation(eDialog& widget, const eMenuLayout* layout) {
  if (layout && (layout->flags & eMenuLayout::kApplyLocation)) widget.SetLocation(layout->location);
}

}  // namespace

eStaticText* CreateLabel(eDialog* parent, const std::string& text, const eMenuLayout* layout) {
  eStaticText* label = CreateStaticText(parent, text, {0, 0});
  label->flags |= eDialog::kAlphaSurface;
  ApplyMenuLayout(*label, layout);
  return label;
}

eCombobox* CreateMenuCombobox(eDialog* parent, const std::vector<std::string>& entries, const eMenuLayout* layout) {
  eCombobox* box = CreateCombobox(parent, {0, 0}, {0, 0});
  box->flags |= eDialog::kAlphaSurface;
  box->SetFilled(true);
  box->options &= static_cast<uint8_t>(~eCombobox::kFramedList);
  for (const std::string& entry : entries) (void)box->AddItem(entry);
  ApplyMenuLayout(*box, layout);
  return box;
}

eInputLine* CreateMenuInputLine(eDialog* parent, int32_t width, const eMenuLayout* layout) {
  eInputLine* line = CreateInputLine(parent, width, {0, 0});
  line->flags |= eDialog::kAlphaSurface;
  line->SetFilled(false);
  ApplyMenuLayout(*line, layout);
  return line;
}

eMenuTextButton* CreateMenuTextButton(eDialog* parent, const std::string& text, const eMenuLayout* layout) {
  auto* button = new eMenuTextButton();
  button->horizontalMargin = kMenuTextButtonMarginX;
  button->verticalMargin = kMenuTextButtonMarginY;
  button->flags |= eDialog::kAlphaSurface;
  button->Create();
  button->SetParent(parent);
  button->SetText(text);
  // Comes after SetText, since -1 by -1 asks for a size fitted to the text.
  button->SetSize(-1, -1);
  ApplyMenuLocation(*button, layout);
  return button;
}

eMenuPictureTextButton* CreateMenuPictureButton(eDialog* parent, const std::string& text, const std::string& picture,
                                                const eMenuLayout* layout) {
  auto* button = new eMenuPictureTextButton();
  // Set before Create, which makes the text child and already looks up a style for it.
  button->SetSkinner(&GetMenuButtonSkinner());
  button->Create();
  button->SetParent(parent);
  if (!picture.empty()) {
    button->displayFlags &= static_cast<uint8_t>(~eFXViewer::kSmooth);
    button->SetFXFrames(kMenuPictureSlots, 5, picture);
    // Create ran before the frames were known, so the state is applied again to show the right
    // one.
    button->UpdateState();
  }
  button->SetText(text);
  button->SetSize(-1, -1);
  ApplyMenuLocation(*button, layout);
  return button;
}

eMenuCheckbox* CreateMenuCheckbox(eDialog* parent, const std::string& text, const eMenuLayout* layout) {
  auto* box = new eMenuCheckbox();
  box->Create();
  box->SetParent(parent);
  box->SetText(text);
  box->SetSize(-1, -1);
  ApplyMenuLocation(*box, layout);
  return box;
}

eFrameSheetSkinned* CreateMenuSheet(eDialog* parent, const eMenuLayout* layout) {
  eResourceName folder("/interface/skin/game/sheet_menu/");
  eFrameSheetSkinned* sheet = CreateFrameSheet(parent, folder.c_str(), {0, 0});
  sheet->tabGap = kMenuSheetTabGap;
  ApplyMenuLayout(*sheet, layout);
  return sheet;
}

eFadeDialog* CreateFade(eDialog* parent, float value) {
  auto* fade = new eFadeDialog(value);
  fade->SetParent(parent);
  fade->Create();
  return fade;
}

eFrameView* CreateFrameWindow(eDialog* parent, int32_t kind, const std::string& title, const tPoint2<int>& clientSize) {
  eFrameView* frame = CreateFrameView(parent, kind, title);
  frame->client->Resize(clientSize.x, clientSize.y);
  // The client must have its size first, as the frame is fitted around it.
  frame->SetSize(-1, -1);
  return frame;
}

eFrameView* CreateWindow2(eDialog* parent, const std::string& title, const tPoint2<int>& clientSize) {
  return CreateFrameWindow(parent, eFrameView::kWindow2, title, clientSize);
}

eFrameView* CreateFrame(eDialog* dialog, int32_t kind, const tPoint2<int>& frameSize,
                        const tPoint2<int>& frameLocation) {
  const tPoint2<int> size = dialog->GetSize();
  const tPoint2<int> at = dialog->GetLocation();
  eFrameView* frame = CreateFrameWindow(dialog->GetParent(), kind, dialog->GetName(), size);
  // One non-zero coordinate replaces the whole border, so (8, 0) also sets the vertical part to 0.
  // The client is then given the dialog's size again and the frame refitted.
  if (frameSize.x != 0 || frameSize.y != 0) {
    frame->SetBorder(frameSize);
    frame->client->Resize(size.x, size.y);
    frame->SetSize(-1, -1);
  }
  const tPoint2<int>& border = frame->GetBorder();
  // Each axis is decided by itself, and 0 means not given. A dialog at (50, 40) with a border of
  // (8, 20) puts the frame at (42, 20); with a frame location of (300, 0) it goes to (300, 20).
  frame->SetLocation({frameLocation.x != 0 ? frameLocation.x : at.x - border.x,
                      frameLocation.y != 0 ? frameLocation.y : at.y - border.y});
  // The parent changes first, so that (0, 0) is the client's corner and not the old parent's.
  dialog->SetParent(frame->client);
  dialog->SetLocation({0, 0});
  // The size is read back from the client, so the dialog fills it even if it differs from the size
  // asked for.
  dialog->Resize(frame->client->GetSize().x, frame->client->GetSize().y);
  return frame;
}

}  // namespace GUI
