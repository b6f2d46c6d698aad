// The frame sheet: pages behind a row of tabs. The tabs are text radio
// buttons in a radio group; choosing one shows its page (every other page is
// hidden and disabled) and raises notify code 3. The skinned sheet draws the
// tabs from seven pictures of a skin folder: the left, centre and right
// pieces of the active and of the passive tabs, and an optional divider
// along the rest of the row.
#pragma once

#include <cstdint>
#include <string>

#include "gui/fx_dialog.h"

class eRadiogroup;

class eFrameSheet : public eDialog {
 public:
  void Create() override;
  // Command 4 (the tabs' choice changed): shows the chosen page, raises 3.
  void OnNotify(eNotifyInfo& info) override;
  // The pages panel follows the sheet's size.
  void OnSize() override;

  // --- Added operation --------------------------------------------------------------------------
  // A tab (a text radio button in the tab group), returned.
  virtual eDialog* AddTab(const std::string& caption);

  eRadiogroup* tabs = nullptr;
  eDialog* pages = nullptr;
  int32_t tabGap = 0;
  int32_t tabHeight = 0;
  uint8_t tabsKeepOwnSize = 1;
};

class eFrameSheetSkinned : public eFXDialog<eFrameSheet> {
 public:
  // Viewer slots of the pieces.
  enum ePiece : int32_t {
    kActiveLeft = 0,
    kActiveCenter,
    kActiveRight,
    kPassiveLeft,
    kPassiveCenter,
    kPassiveRight,
    kDivider
  };

  // Passive tabs first, the current one over them, then the divider.
  void DrawContent(GUI::eDrawContext& context) override;
  // A tab without a face of its own (the sheet draws it), sized to the
  // active centre piece unless tabs keep their own size.
  eDialog* AddTab(const std::string& caption) override;

  // The seven pieces from the folder (the divider only when its picture
  // exists), point sampled; the tab height becomes the active centre's.
  void LoadSkin(const std::string& folder);
  // A tab named like the page; the page in the pages panel at its size.
  void AddPage(eDialog* page, const std::string& caption);
  // Shows and enables the page's tab, or hides and disables it; a hidden
  // current tab hands over to the nearest shown tab before it, else after.
  void ShowPage(const std::string& name, bool shown);
  bool IsPageShown(const std::string& name) const;
  // The current tab's name; "" when none.
  std::string CurrentPageName() const;
  // Every shown tab in a row from the tab gap, the gap between them.
  void ArrangeTabs();

 private:
  eDialog* FindTab(const std::string& name) const;
  void DrawTab(GUI::eDrawContext& context, const eDialog& tab, int32_t left, int32_t centre, int32_t right);
};

namespace GUI {

// Size (0, 0) takes the parent's size.
eFrameSheetSkinned* CreateFrameSheet(eDialog* parent, const std::string& folder, const tPoint2<int>& size);

}  // namespace GUI
