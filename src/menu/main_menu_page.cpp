/*
 * Lets successive menu pages take turns holding a single background dialog. Creating a page binds
 * Escape, makes the background if no live one exists and has it rebuild its children; activation
 * moves it to the page and asks it to update, and deactivation lets go of it again. The link to it
 * is shared by the pages, so each use fetches it afresh and copes with null. Quitting goes through
 * a modal box whose OK comes back to the page as a command.
 */
#include "menu/main_menu_page.h"

#include "core/error.h"
#include "core/format.h"
#include "core/soft_link.h"
#include "dda/function.h"
#include "dda/path.h"
#include "dda/type_registry.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/menu/menu_skin.h"
#include "io/localised_text.h"
#include "menu/background_page.h"
#include "menu/menu_dialog_box.h"

namespace {

const GUI::eDialogRegistrar g_menuPage(eMainMenuPage::kName, [] { return static_cast<eDialog*>(new eMainMenuPage()); });

constexpr uint32_t kKeyEscape = 1;  // a single press

SoftLink<eDialog>& SharedBackground() {
  static SoftLink<eDialog> background;
  return background;
}

// Calls the background's reflected function; a background without it is
// the reflection layer's error naming the function.
void CallBackground(const char* function) {
  eDialog* background = SharedBackground().Get();
  if (!background) return;
  if (!DDA::Call(*background, DDA::ePath(function), nullptr, nullptr, nullptr)) {
    ERROR_REPORT(DDA::FormatNotFound("Function", *background, function).c_str());
  }
}

}  // namespace

eDialog* eMainMenuPage::GetBackground() { return SharedBackground().Get(); }

void eMainMenuPage::Create() {
  BindKey(kKeyEscape, kCommandEscape, this);
  {
    const GUI::eMenuSkinSelector skin(GUI::kMainMenuSkin);
    eLocator<eDialogPage>::Create();
    // Create runs for each page, but the background is made only while the link is empty: later
    // pages reuse it, and one that has gone is replaced by the next page created.
    if (!SharedBackground().Get()) SharedBackground().Set(GUI::CreateDialog(eDP_Background::kName, this));
  }
  CreateDialogs();
}

void eMainMenuPage::CreateDialogs() {
  const GUI::eMenuSkinSelector skin(GUI::kMainMenuSkin);
  CallBackground("CreateDialogs");
}

void eMainMenuPage::OnActivated() {
  eLocator<eDialogPage>::OnActivated();
  eDialog* background = SharedBackground().Get();
  if (background) {
    if (background->GetParent() != this) background->SetParent(this);
    // Drawn first, beneath the page's own children.
    if (GetChildCount() > 0 && GetChildren().back() == background) MoveChild(background, 0);
    CallBackground("Update");
  }
  // Shown already: this only makes the page current again.
  Activate();
}

void eMainMenuPage::OnDeactivated() {
  eLocator<eDialogPage>::OnDeactivated();
  eDialog* background = SharedBackground().Get();
  // Only the holder lets go: if the next page was activated first, the background already belongs
  // to that page and must stay there.
  if (background && background->GetParent() == this) background->SetParent(nullptr);
}

void eMainMenuPage::Detach() {
  if (GUI::eDesktop* desktop = GUI::GetDesktop()) {
    // Each leaves the desktop as it is destroyed (at once, or deleted later
    // when its own handler runs), so the next search finds the next one.
    for (eDialog* popup = desktop->FindByPath(kPopupName); popup; popup = desktop->FindByPath(kPopupName)) {
      popup->Destroy();
    }
  }
  eLocator<eDialogPage>::Detach();
}

void eMainMenuPage::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandQuit) {
    ConfirmQuit();
    return;
  }
  eLocator<eDialogPage>::OnNotify(info);
}

void eMainMenuPage::DestroyChildrenKeepBackground() {
  eDialog* background = SharedBackground().Get();
  if (background && background->GetParent() == this) {
    // Taken out of the child list first, since DestroyChildren would otherwise destroy it with the
    // rest and the other menu pages would lose it too.
    background->SetParent(nullptr);
    DestroyChildren();
    background->SetParent(this);
    return;
  }
  DestroyChildren();
}

void eMainMenuPage::ConfirmQuit() {
  const std::string text = (eFormat(Core::GetText("main_menu/quit_confirm")) << Core::GetProgramName()).GetText();
  eMenuDialogBox* box = GUI::OpenMenuBox(text, true);
  box->SetTitle(Core::GetText("dialog_box/title_confirm"));
  box->AddButtons(eDialogBox::kButtonOk | eDialogBox::kButtonCancel, kCentre);
  box->MapNotify(this, eDialogBox::kOk, kCommandQuitRequest);
  // Detach finds the box by this name; without it an open question would outlast its page.
  box->SetName(kPopupName);
  box->Activate();
}
