// The history dialog "se_history" ("Operation History"): the undo history as
// a list, oldest first, each row the operation's name and description, the
// undone ones in red. A click on a row walks the history there, one undo or
// redo at a time, redrawing the screen after each step so the user sees the
// scene move: to an undone row, everything up to and including it is
// redone; to an applied row, everything after it is undone. A step the
// current editing mode refuses ends the walk where it stands. Ctrl+Z and
// Ctrl+Y undo and redo; Z and Alt+Z close the dialog. The list follows every
// change of the history (event 1066).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/widgets/dialog_box.h"

class eListbox;

namespace SceneEditor {

class eHistoryDialog : public eDialogBox {
 public:
  // Commands.
  static constexpr int32_t kCommandRowClicked = 9;
  static constexpr int32_t kCommandClose = 10;
  static constexpr int32_t kCommandUndo = 11;
  static constexpr int32_t kCommandRedo = 12;
  // The colour tag of an undone row.
  static constexpr const char* kUndoneColour = "<c(FF0000)>";

  eHistoryDialog();

  // The title, the framed 250 x 300 list at (5, 30) filled, the keys; the
  // box fits its content with 5 pixels to spare and sits at the left edge
  // with its bottom on its parent's.
  void Create() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // Every operation a row; then the last row selected (the list scrolls to
  // its end) and the row of the last applied operation (none when nothing
  // is applied). The list says nothing meanwhile.
  void Fill();
  eListbox* GetList() const { return list_; }

 private:
  // Walks the history to the operation of the selected row.
  void WalkToSelected();

  eListbox* list_ = nullptr;
};

}  // namespace SceneEditor
