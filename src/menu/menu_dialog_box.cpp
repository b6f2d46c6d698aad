/*
 * Builds a message box in the menu's look: a titled frame whose client area holds a text line
 * above a row of buttons, with a fade that is shown only while the box is modal. Changing the text
 * or adding a button measures that part again and then runs Layout, which fits the client's height
 * and places both parts. Create has to come first, as the other methods work on the children it
 * makes.
 */
#include "menu/menu_dialog_box.h"

#include <algorithm>

#include "gamecontrol/interface_events.h"
#include "gui/dialog_factory.h"
#include "gui/menu/fade_dialog.h"
#include "gui/menu/menu_factories.h"
#include "gui/menu/menu_layout.h"
#include "gui/menu/menu_skin.h"
#include "gui/skinner.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"

namespace {

constexpr tPoint2<int> kMenuBoxClient(320, 160);
constexpr int32_t kContentBelowLine = 60;

}  // namespace

eMenuDialogBox::eMenuDialogBox() : eDialogBox(false) {}

void eMenuDialogBox::HandleEvent(eEvent& event) {
  if (event.id == GameControl::kEventClosePopups) {
    Destroy();
    return;
  }
  eDialogBox::HandleEvent(event);
}

void eMenuDialogBox::Create() {
  const GUI::eMenuSkinSelector skin(GUI::kMainMenuSkin);
  Subscribe(GameControl::kEventClosePopups);
  eDialogBox::Create();
  flags |= kOwnSkinner;
  flags &= ~(kFrame | kFill);
  // The frame carries the title; the dialog box's own bar stays out of sight.
  if (eTitleBar* bar = GetTitleBar()) {
    bar->SetVisible(false);
    bar->SetEnabled(false);
  }
  fade_ = GUI::CreateFade(this, kFadeValue);
  fade_->SetVisible(false);
  fade_->SetEnabled(false);
  frame_ = GUI::CreateWindow2(this, std::string(), kMenuBoxClient);
  frame_->SetSize(-1, -1);
  client_ = frame_->client;
  GUI::eMenuLayout at;
  at.location = {0, kLineY};
  at.flags = GUI::eMenuLayout::kApplyLocation;
  textLine_ = GUI::CreateLabel(client_, std::string(), &at);
  textLine_->SetSkinner(this);
  textLine_->Resize(client_->GetSize().x, textLine_->GetSize().y);
  buttonRow_ = GUI::CreatePanel(client_, {0, 0}, {0, 0});
  buttonRow_->SetName("buttons");
}

void eMenuDialogBox::OnTextChanged() {
  eDialogBox::OnTextChanged();
  // The text can change before Create has made the line; there is nothing to measure until then.
  if (!textLine_) return;
  if (textLine_->GetCaption() != GetCaption()) textLine_->SetText(GetCaption());
  textLine_->SetSize(-1, -1);
  if (textLine_->GetSize().x > kMaxLineWidth) textLine_->Resize(kMaxLineWidth, textLine_->GetSize().y);
  const int32_t wanted = textLine_->GetSize().x + kLineMargin;
  // The client is only ever widened here, so a shorter text set later keeps the width of the
  // longer one.
  if (client_->GetSize().x < wanted) client_->Resize(wanted, client_->GetSize().y);
  textLine_->SetLocation({kCentre, kLineY});
  Layout();
}

int32_t eMenuDialogBox::ContentHeight() { return textLine_ ? textLine_->GetSize().y + kContentBelowLine : 0; }

// The order matters: the client gets its height first, then the box its size, and the button row
// is placed last because it is aligned to the far edge of the client.
void eMenuDialogBox::Layout() {
  if (!client_ || !buttonRow_) return;
  client_->Resize(client_->GetSize().x, buttonRow_->GetSize().y + ContentHeight());
  if (textLine_) textLine_->SetLocation({kCentre, kLineY});
  SetSize(-1, -1);
  buttonRow_->SetLocation({buttonRowX_, kFarEdge});
}

void eMenuDialogBox::UpdateModal() {
  if (!fade_) return;
  fade_->SetVisible(modal != 0);
  fade_->SetEnabled(modal != 0);
}

void eMenuDialogBox::SetTitle(const std::string& text) {
  if (frame_) frame_->SetTitle(text);
}

void eMenuDialogBox::AddButtons(uint32_t buttons, int32_t x) {
  const struct {
    uint32_t flag;
    const char* text;
    int32_t command;
  } kinds[] = {{kButtonOk, "button/ok", kOk},
               {kButtonCancel, "button/cancel", kCancel},
               {kButtonYes, "button/yes", kYes},
               {kButtonNo, "button/no", kNo}};
  // Buttons appear in the order of the table, whatever the order of the caller's flags: Cancel
  // with OK still puts OK first.
  for (const auto& kind : kinds) {
    if (buttons & kind.flag) (void)AddButton(Core::GetText(kind.text), kind.command);
  }
  SetButtonsX(x);
}

eDialog* eMenuDialogBox::AddButton(const std::string& text, int32_t command) {
  if (!buttonRow_) return nullptr;
  eDialog* button = nullptr;
  {
    const GUI::eMenuSkinSelector skin(GUI::kMainMenuSkin);
    GUI::eMenuLayout at;
    // The first button sits at 0 and each later one a gap beyond the row's present width, which is
    // why the row is sized again after every button.
    at.location = {buttonRow_->GetChildCount() == 0 ? 0 : buttonRow_->GetSize().x + kButtonGap, 0};
    at.flags = GUI::eMenuLayout::kApplyLocation;
    button = GUI::CreateMenuTextButton(buttonRow_, text, &at);
  }
  SetupStandardButton(button, command);
  button->MapNotify(this, 3, command);
  button->flags2 |= kFocusable;
  buttonRow_->SetSize(-1, -1);
  Layout();
  return button;
}

void eMenuDialogBox::SetButtonsX(int32_t x) {
  // Kept because Layout places the row anew after each change of text or buttons and would
  // otherwise lose the position.
  buttonRowX_ = x;
  if (buttonRow_) buttonRow_->SetLocation({x, kFarEdge});
}

GUI::eSkinner* eMenuDialogBox::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eMenuDialogBox::LoadSkinParameters);
  return &skinner;
}

void eMenuDialogBox::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(2, "dialogbox/text_style");
}

namespace GUI {

// The text is set after Create, when the line exists to take it, and UpdateModal follows the modal
// field because Create leaves the fade hidden. The box is returned without being activated; that
// is left to the caller, which can add a title and buttons first.
eMenuDialogBox* OpenMenuBox(const std::string& text, bool modal) {
  const eMenuSkinSelector skin(kMainMenuSkin);
  auto* box = new eMenuDialogBox();
  box->Create();
  box->SetText(text);
  box->modal = modal ? 1 : 0;
  box->UpdateModal();
  return box;
}

}  // namespace GUI
