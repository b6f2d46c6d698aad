// The tags browser ("tags_browser"): the tags of the selected game entities
// (the editor's selection, with game control's active unit only when it is
// a game entity), merged into one list, and a line to add a tag to all of
// them or a button to remove the selected one from all of them. Tags are
// stored lower-cased and never twice on one entity; the entities change at
// once (no undo record), through SetTags, so the scene's list of tagged
// entities follows, and the mission (which stores every entity's tags) is
// marked changed. A tag beginning with '-' is refused: saved, it would read
// back as the removal of a tag.
//
// While the browser is open the scene labels every entity with its tags
// (the console variable v_tags is switched on, and put back as it was when
// the browser closes, whatever the result). "ok" with a typed tag adds it
// and keeps the browser open; with an empty line it closes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/dialog_box.h"

class eEntity;
class eInputLine;
class eListbox;
class eTag;

namespace SceneEditor {

class eTagsBrowser : public eDialogBox {
 public:
  static constexpr int32_t kCommandSelection = 9;
  static constexpr int32_t kCommandAdd = 10;
  static constexpr int32_t kCommandRemove = 11;
  static constexpr int32_t kCommandLineChanged = 12;
  static constexpr const char* kRefusedMinus = "A tag can't begin with '-'";

  eTagsBrowser();
  ~eTagsBrowser() override;

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // The list again from the selected entities' tags, keeping the selected
  // index (the last row at most).
  void RefreshList();
  // Adds (or removes) the tag on every selected entity.
  void ApplyTag(const eTag& tag, bool add);
  // Adds the typed tag; false when the line is empty. A tag beginning with
  // '-' is refused with a message (true: the browser stays open).
  bool AddTyped();

  static std::vector<eEntity*> SelectedEntities();

  eListbox* list = nullptr;
  eInputLine* tagLine = nullptr;
  bool savedShowTags = false;

 private:
  // The selected row's tag, lower-cased and interned; false without a row.
  bool SelectedTag(eTag& out) const;
  bool restoreShowTags_ = false;
};

}  // namespace SceneEditor
