// The item picker ("inventory_browser"): chooses an item type from the
// all-items panel and gives back the item type's tags as text, tag names
// separated by single spaces (the "value"). Written a tag list, it shows
// the tab of the first item type that holds all those tags (weapons when
// its tags hold "weapon", else ammunition when they hold "ammo", else the
// rest) with that type's row selected; tags that match no item type leave
// the panel as it is, with nothing selected. "ok" is enabled exactly while
// a row is selected; activating a row is "ok".
//
// The all-items panel is the in-game interface's; until that is built the
// picker carries a plain one here (eAllItemsPanel): a tab row and a list
// of the item types the in-game interface's group gives for the tab.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/dialog_box.h"

class eListbox;
class eStuff;

namespace SceneEditor {

class eAllItemsPanel : public eDialog {
 public:
  static constexpr int32_t kCategoryWeapons = 0;
  static constexpr int32_t kCategoryAmmo = 1;
  static constexpr int32_t kCategoryOther = 2;
  static constexpr int32_t kCommandTab = 20;  // + the category

  // The tabs, the list, and the first tab shown.
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // Lists the tab's item types; nothing selected.
  void SetCategory(int32_t category);
  int32_t GetCategory() const { return category_; }
  // The selected row's item type, or null.
  const eStuff* Selected() const;
  // Selects the item type's row; false when it is not listed.
  bool Select(const eStuff* stuff);

  eListbox* list = nullptr;

 private:
  std::vector<const eStuff*> items_;
  int32_t category_ = -1;
};

class eStuffBrowser : public eDialogBox {
 public:
  static constexpr int32_t kCommandSelection = 9;

  eStuffBrowser();
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void DDA_Handle() override;

  eAllItemsPanel* panel = nullptr;
};

}  // namespace SceneEditor
