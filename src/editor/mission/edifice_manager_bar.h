// The buildings' bar "se_edifice_manager": the mission's edifices in a tree,
// the live entities of the chosen one in a list, "Add" for the entities the
// editor has selected, "Delete" for the chosen row, and "Show interiors"
// over the console variable `v_interior`.
//
// Choosing an edifice selects its live entities in the entity manager and
// centres the view on them. The bar is bound to the entity manager mode
// ("entity_manager"); without that mode there is no selection to read or
// fill, so "Add" stays disabled.
//
// The chosen edifice is kept by name and looked up at each use, so an
// edifice deleted from the tree is never reached again. Each row holds the
// index of its entity among the edifice's entities: destroyed entities have
// no row, so a row's place in the list is not its entity's index.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "editor/scene_control_bar.h"

class eCheckbox;
class eGroup;
class eListbox;

namespace GUI {
class eDDAEditor;
}

namespace Helper {
class eEdifice;
}

namespace SceneEditor {

class eEdificeManagerBar : public eSceneControlBar<eSceneControl> {
 public:
  static constexpr const char* kModeName = "entity_manager";
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int kEventSelectionChanged = 1028;
  static constexpr const char* kItemsCaption = " Items ";
  static constexpr const char* kItemsOfCaption = " Items of \"%1%\" ";
  // Commands.
  static constexpr int32_t kCommandShowInteriors = 3;
  static constexpr int32_t kCommandChooseEdifice = 4;
  static constexpr int32_t kCommandSceneInitialised = 5;
  static constexpr int32_t kCommandSelectionChanged = 6;
  static constexpr int32_t kCommandAdd = 7;
  static constexpr int32_t kCommandDelete = 8;
  static constexpr int32_t kCommandChooseItem = 9;
  static constexpr int32_t kCommandEdificesChanged = 10;

  eEdificeManagerBar();
  ~eEdificeManagerBar() override;

  void Create() override;
  void OnVisibilityChanged() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // The tree's chosen row becomes the chosen edifice, whose live entities
  // become the entity manager's selection.
  void ChooseEdifice();
  // "Add" and "Delete" enabled as the choice and the selection allow.
  void UpdateButtons();
  // One row per live entity of the chosen edifice.
  void FillItems();
  // The editor's selected game entities join the chosen edifice.
  void AddSelected();
  // The chosen row's entity leaves the edifice; the same row (or the one
  // before, when it was the last) is chosen again.
  void DeleteChosen();

  // Null when none is chosen or it is gone.
  Helper::eEdifice* GetChosen() const;
  GUI::eDDAEditor* GetTree() const { return tree_; }
  eListbox* GetItems() const { return items_; }
  eGroup* GetItemsGroup() const { return itemsGroup_; }
  eCheckbox* GetShowInteriors() const { return interiors_; }
  eDialog* GetAddButton() const { return add_; }
  eDialog* GetDeleteButton() const { return delete_; }

 private:
  void ShowCollection();

  eTag chosen_;
  GUI::eDDAEditor* tree_ = nullptr;
  eGroup* itemsGroup_ = nullptr;
  eListbox* items_ = nullptr;
  eDialog* add_ = nullptr;
  eDialog* delete_ = nullptr;
  eCheckbox* interiors_ = nullptr;
};

}  // namespace SceneEditor
