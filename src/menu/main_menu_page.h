// The menu pages ("menu_page"): pages filled by their page scripts over the
// one shared menu background ("dp_background"), which the first menu page
// makes and each page takes when it is shown. A menu page follows the
// desktop's size with the scales of the 1024 x 768 reference screen, binds
// Escape to its command 263 (the game menu's; a plain page lets it pass),
// asks before the program quits (command 1: a modal "POPUP" menu box whose
// OK sends the quit request, command 2) and closes its "POPUP" boxes when it
// goes.
#pragma once

#include <cstdint>

#include "gui/menu/locator.h"
#include "gui/pages/dialog_page.h"

class eMainMenuPage : public eLocator<eDialogPage> {
 public:
  static constexpr const char* kName = "menu_page";
  static constexpr const char* kPopupName = "POPUP";
  static constexpr int32_t kCommandEscape = 263;
  static constexpr int32_t kCommandQuit = 1;
  static constexpr int32_t kCommandQuitRequest = 2;

  // Escape, the page under the menu skin, the shared background (made by
  // the first menu page), the background's children.
  void Create() override;
  // Command 1 asks before quitting; the rest as any page.
  void OnNotify(eNotifyInfo& info) override;
  // Every "POPUP" box of the desktop goes, then the page.
  void Detach() override;
  // The shared background comes to this page, beneath its children, and
  // shows the current location.
  void OnActivated() override;
  // The background leaves the page (it stays for the next one).
  void OnDeactivated() override;

  // --- Added operations, in this order ------------------------------------------------
  // The background's reflected "CreateDialogs", under the menu skin.
  virtual void CreateDialogs();

  // The modal quit confirmation.
  void ConfirmQuit();
  // Destroys the page's children, keeping the background when it is one.
  void DestroyChildrenKeepBackground();

  // The shared background, or null before the first menu page and after it
  // destroyed itself.
  static eDialog* GetBackground();
};
