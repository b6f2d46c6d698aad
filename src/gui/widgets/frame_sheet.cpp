/*
 * Runs a sheet of pages switched by a row of tabs. The tabs sit in a radio group and the pages in
 * a panel, paired by their order alone, so the chosen tab index picks the page to show. A change
 * in the group comes back to the sheet as a command, which switches the page and then tells the
 * owner. The skinned sheet paints the tab faces itself from sprite slots and takes the tab height
 * from them, so its skin has to be loaded before tabs that take their size from it are added.
 */
#include "gui/widgets/frame_sheet.h"

#include <algorithm>
#include <vector>

#include "gui/dialog_factory.h"
#include "gui/widgets/radio_button.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/char_table.h"
#include "render/sprite/sprite.h"

namespace {

constexpr int32_t kTabsChanged = 4;
constexpr const char* kSheetPieceNames[7] = {"active_left",    "active_center", "active_right", "passive_left",
                                             "passive_center", "passive_right", "divider"};

// Both flags count, and ShowPage sets them together; a tab that is visible but disabled is treated
// as hidden.
bool IsShown(const eDialog& dialog) { return (dialog.flags & eDialog::kVisible) && (dialog.flags & eDialog::kEnabled); }

tPoint2<int> SlotFrameSize(const GUI::eFXViewer& viewer, int32_t id) {
  const GUI::eFXViewer::eSlot* slot = viewer.GetFX(id);
  // An empty slot measures (0, 0), so missing art takes no room in the layout.
  if (!slot || !slot->sprite) return {0, 0};
  const Rect& rect = slot->sprite->GetFrame().rect;
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Shows and enables the page of the tab group's current index, hides and
// disables every other.
void ShowChosenPage(eFrameSheet& sheet) {
  // An index of -1 matches no page, so all of them are hidden.
  const int32_t chosen = sheet.tabs ? sheet.tabs->index : -1;
  int32_t i = 0;
  for (eDialog* page : sheet.pages->GetChildren()) {
    page->SetVisible(i == chosen);
    page->SetEnabled(i == chosen);
    ++i;
  }
}

}  // namespace

// --- eFrameSheet ------------------------------------------------------------------------------

void eFrameSheet::Create() {
  eDialog::Create();
  tabs = eRadiogroup::New(this, {0, 0});
  // The group's 3 arrives as command 4, which OnNotify tells apart from the commands it passes on.
  tabs->MapNotify(this, 3, kTabsChanged);
  pages = GUI::CreatePanel(this, {0, 0}, {0, 0});
}

void eFrameSheet::OnNotify(eNotifyInfo& info) {
  if (info.command != kTabsChanged) {
    eDialog::OnNotify(info);
    return;
  }
  // The page is switched before 3 goes out, so the owner's handler already finds the new page
  // shown.
  ShowChosenPage(*this);
  RaiseNotify(3);
}

void eFrameSheet::OnSize() {
  eDialog::OnSize();
  // The pages lie below the tabs, so the tabs stay in sight and take the mouse.
  if (!pages) return;
  pages->SetLocation({0, tabHeight});
  // A 400 x 300 sheet with tabs 24 high leaves 400 x 276 for the pages; a sheet lower than its
  // tabs leaves height 0, not a negative one.
  pages->Resize(GetSize().x, std::max(GetSize().y - tabHeight, 0));
  for (eDialog* page : pages->GetChildren()) page->Resize(pages->GetSize().x, pages->GetSize().y);
}

eDialog* eFrameSheet::AddTab(const std::string& caption) {
  eTextRadiobutton* tab = GUI::CreateTextRadioButton(tabs, caption, {0, 0});
  tab->actOnPress = false;
  tab->flags |= kAlphaSurface;
  return tab;
}

// --- eFrameSheetSkinned -------------------------------------------------------------------------

eDialog* eFrameSheetSkinned::AddTab(const std::string& caption) {
  auto* tab = static_cast<eTextRadiobutton*>(eFrameSheet::AddTab(caption));
  // The sheet's DrawContent paints the faces, so the button must not draw one over them.
  tab->drawFace = false;
  if (tabsKeepOwnSize == 0) {
    const tPoint2<int> centre = SlotFrameSize(*this, kActiveCenter);
    tab->Resize(centre.x, centre.y);
  }
  return tab;
}

void eFrameSheetSkinned::LoadSkin(const std::string& folder) {
  displayFlags &= static_cast<uint8_t>(~kSmooth);
  for (int32_t i = 0; i < 7; ++i) {
    // The name is appended as it is, so the folder must end in its separator. The order of the
    // names must match the slot constants, as the loop index serves as the slot number.
    std::string name = folder + kSheetPieceNames[i];
    Platform::ToLowerInPlace(name);
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    // The divider is optional: without its image the slot stays empty and DrawContent leaves it
    // out.
    if (i == kDivider && !IO::Repository::ImageExists(eResourceName(name))) continue;
    (void)SetFX(i, name, 0);
  }
  SetCurrent(-1);
  tabHeight = SlotFrameSize(*this, kActiveCenter).y;
  // The tab height has just changed, so the pages are laid out again below the tabs.
  OnSize();
}

eDialog* eFrameSheetSkinned::FindTab(const std::string& name) const {
  for (eDialog* tab : tabs->GetChildren()) {
    if (tab->GetName() == name) return tab;
  }
  return nullptr;
}

void eFrameSheetSkinned::AddPage(eDialog* page, const std::string& caption) {
  eDialog* tab = AddTab(caption);
  // The tab takes the page's name, by which FindTab, ShowPage and CurrentPageName know it.
  tab->SetName(page->GetName());
  page->SetParent(pages);
  page->Resize(pages->GetSize().x, pages->GetSize().y);
  // Hides the new page unless its index is the chosen one.
  ShowChosenPage(*this);
  ArrangeTabs();
}

void eFrameSheetSkinned::ArrangeTabs() {
  int32_t x = tabGap;
  for (eDialog* tab : tabs->GetChildren()) {
    // Hidden tabs take no room. With a gap of 2, shown tabs 60 and 80 wide land at x 2 and 64, and
    // the group becomes 146 wide, the last gap included.
    if (!IsShown(*tab)) continue;
    tab->SetLocation({x, tab->GetLocation().y});
    x = tab->GetLocation().x + tab->GetSize().x + tabGap;
  }
  tabs->Resize(x, tabs->GetPreferredSize().y);
}

void eFrameSheetSkinned::ShowPage(const std::string& name, bool shown) {
  eDialog* tab = FindTab(name);
  if (!tab || IsShown(*tab) == shown) return;
  tab->SetVisible(shown);
  tab->SetEnabled(shown);
  ArrangeTabs();
  // Hiding a tab that is not current leaves the chosen page alone.
  if (shown || tabs->GetRadio(tabs->index) != tab) return;
  const std::vector<eDialog*>& all = tabs->GetChildren();
  const int32_t at = tabs->index;
  // The nearest shown tab before the hidden one is preferred, then the nearest after it: with tab
  // 2 of 0 to 3 hidden, 1 is tried, then 0, then 3. Hidden tabs keep their index, so tabs and
  // pages stay paired.
  for (int32_t i = at - 1; i >= 0; --i) {
    if (IsShown(*all[static_cast<size_t>(i)])) {
      tabs->Select(i);
      return;
    }
  }
  for (size_t i = static_cast<size_t>(at) + 1; i < all.size(); ++i) {
    if (IsShown(*all[i])) {
      tabs->Select(static_cast<int32_t>(i));
      return;
    }
  }
  // No tab left to show: no page is current, which the owner hears of as
  // of any other change (clearing the group raises nothing itself).
  tabs->Select(-1);
  ShowChosenPage(*this);
  RaiseNotify(3);
}

bool eFrameSheetSkinned::IsPageShown(const std::string& name) const {
  const eDialog* tab = FindTab(name);
  return tab && IsShown(*tab);
}

std::string eFrameSheetSkinned::CurrentPageName() const {
  const eDialog* tab = tabs->GetRadio(tabs->index);
  return tab ? tab->GetName() : std::string();
}

void eFrameSheetSkinned::DrawTab(GUI::eDrawContext& context, const eDialog& tab, int32_t left, int32_t centre,
                                 int32_t right) {
  const tPoint2<int>& group = tabs->GetLocation();
  const int32_t x = group.x + tab.GetLocation().x;
  const tPoint2<int> leftSize = SlotFrameSize(*this, left);
  // The side pieces lie outside the tab's rectangle, the left one ending where the tab begins and
  // the right one starting where it ends.
  if (HasFX(left)) DrawSlot(context, x - leftSize.x, group.y, 0, 0, left);
  if (HasFX(centre)) DrawTiled(context, x, group.y, tab.GetSize().x, leftSize.y, centre);
  if (HasFX(right)) DrawSlot(context, x + tab.GetSize().x, group.y, 0, 0, right);
}

void eFrameSheetSkinned::DrawContent(GUI::eDrawContext& context) {
  const eDialog* current = tabs->GetRadio(tabs->index);
  for (eDialog* tab : tabs->GetChildren()) {
    if (tab != current && IsShown(*tab)) DrawTab(context, *tab, kPassiveLeft, kPassiveCenter, kPassiveRight);
  }
  // Drawn after the others so that its side pieces lie over those of its neighbours.
  if (current && IsShown(*current)) DrawTab(context, *current, kActiveLeft, kActiveCenter, kActiveRight);
  if (!HasFX(kDivider)) return;
  const tPoint2<int> right = SlotFrameSize(*this, kActiveRight);
  const tPoint2<int>& group = tabs->GetLocation();
  // The group's width ends with a gap, which is taken off to reach the last tab's right edge. For
  // a group at 0, 146 wide, with gap 2 and a right piece of 8, the divider starts at 152.
  const int32_t x = group.x + tabs->GetSize().x - tabGap + right.x;
  const int32_t width = GetSize().x - x;
  if (width > 0) DrawSlot(context, x, group.y, width, right.y, kDivider);
}

namespace GUI {

eFrameSheetSkinned* CreateFrameSheet(eDialog* parent, const std::string& folder, const tPoint2<int>& size) {
  auto* sheet = new eFrameSheetSkinned();
  sheet->Create();
  sheet->SetParent(parent);
  // The parent's size is used only when both numbers are 0; a single 0 is kept as given.
  const tPoint2<int> wanted = (size.x == 0 && size.y == 0 && parent) ? parent->GetSize() : size;
  sheet->Resize(wanted.x, wanted.y);
  sheet->LoadSkin(folder);
  return sheet;
}

}  // namespace GUI
