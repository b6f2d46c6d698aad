// The entity browser: the entity descriptions and the human breeds as one
// folder tree (from the program-wide catalogue, entity_tree.h), so that the
// designer can choose what to spawn or which description a property names.
// It finds a description by a name mask (typing selects the shortest match,
// Enter the next one), finds the description of the entity selected in the
// scene (" Find "), and Alt+M switches to the descriptions the scene's
// entities use. Descriptions a mod brings show in the mod's colour.
//
// The picker box "entity_browser" holds one: the opener writes "value" (a
// description or breed name) and, on notify 3, reads back the chosen row's
// name; a folder row gives an empty name. The box fills on its first timer
// tick, after the opener's writes, and selects the written description.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dda/path.h"
#include "editor/browser/entity_tree.h"
#include "gui/widgets/dialog_box.h"

class eEntity;
class eInputLine;
class eTreeView;

namespace SceneEditor {

class eEntityBrowser : public eDialog {
 public:
  // Commands.
  static constexpr int32_t kCommandFill = 3;
  static constexpr int32_t kCommandRebuild = 4;
  static constexpr int32_t kCommandToggleScene = 5;
  static constexpr int32_t kCommandMaskChanged = 6;
  static constexpr int32_t kCommandNextMatch = 7;
  static constexpr int32_t kCommandFind = 8;
  static constexpr int32_t kCommandMaskEditing = 9;
  static constexpr int32_t kCommandHint = 10;
  // Events: the game's unit selection, the editor's entity selection, and
  // the descriptions changed.
  static constexpr int kUnitSelectionEvent = 1026;
  static constexpr int kEntitySelectionEvent = 1028;
  static constexpr int kDescriptionsEvent = 1071;

  eEntityBrowser();
  ~eEntityBrowser() override;

  void Create() override;
  void OnSize() override;
  void OnNotify(eNotifyInfo& info) override;
  void HandleEvent(eEvent& event) override;

  // The selected row's name: a description's name, a breed's name, or
  // empty for a folder row or no selection.
  std::string GetValue() const;
  // The tree refilled from the catalogue (or from the scene). Refilled
  // from the same catalogue, the rows the last fill made are put back as
  // new (eTreeView::ResetRows) rather than destroyed and made again.
  void Rebuild();
  // The row of a description's file path (without extension) or a breed's
  // name, made when missing.
  void AddEntry(const std::string& name, bool breed);
  // The tree path of such a name; false when it lies outside `root`.
  [[nodiscard]] bool TreePathOf(const std::string& name, bool breed, DDA::ePath& out) const;

  std::string root = "/entity/";
  eTreeView* tree = nullptr;
  eDialog* treeFrame = nullptr;
  eDialog* bar = nullptr;
  eInputLine* mask = nullptr;
  eDialog* find = nullptr;
  // 0 all descriptions and breeds; 1 only what the scene's entities use.
  int sceneOnly = 0;

 private:
  void Fill();
  void FindByMask(bool next);
  void FindSelected();
  void UpdateFind();

  // What a fill from the catalogue made its rows from: the tree's looks,
  // the root, the catalogue's entries in order (with the colour of a mod's
  // entry), the breeds, and the labels the rows got. The same again, with
  // the tree holding just those rows (its row version) labelled so, gives
  // the same rows again.
  struct eLook {
    uint16_t treeFlags = 0;  // without the expand-all state, which a fill follows
    int32_t rowHeight = 0;
    bool buffered = false;
    int32_t skin = 0;
    bool operator==(const eLook&) const = default;
  };
  // What a fill was made from and made. The catalogue's entries and the
  // rows' labels are kept as texts one after the other in a buffer each,
  // every count and text after its size (a catalogue of thousands would
  // otherwise cost an allocation or more per entry on every fill): an
  // entry is its item count, its items and its colour (empty unless from
  // a mod).
  // A record's bytes: room that is written, not cleared first (a fill of
  // thousands of entries records some hundred kilobytes).
  struct eRecord {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;  // written
    size_t room = 0;
    std::string_view View() const { return {bytes.get(), size}; }
  };
  struct eFilled {
    bool valid = false;
    uint64_t rowsVersion = 0;
    eLook look;
    std::string root;
    size_t entryCount = 0;
    eRecord entries;
    std::vector<std::string> breeds;
    size_t labelCount = 0;
    eRecord labels;
  };
  eLook CurrentLook() const;
  // Completes the record of a fill from the catalogue: the fill itself
  // recorded the entries it walked.
  void RecordFill();
  // Whether a fill from the catalogue now would make the rows the tree holds.
  bool SameAsFilled() const;

  eDialog* maskFrame_ = nullptr;
  eFilled filled_;
};

class eEntityBrowserBox : public eDialogBox {
 public:
  static constexpr int kFillTimer = 1;

  eEntityBrowserBox();
  void Create() override;
  void OnTimer(int key) override;
  void OnNotify(eNotifyInfo& info) override;
  // "value" and "root_folder".
  void DDA_Handle() override;

  eEntityBrowser* browser = nullptr;
  // The current value: the name written by the opener, the chosen one
  // after OK.
  std::string value;
};

}  // namespace SceneEditor
