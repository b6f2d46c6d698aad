// The document box of plain dialog boxes: a dialog box that edits one
// document (a file) and answers the questions an owner asks before it lets
// the box go: which file, whether it holds unsaved changes, and the two
// steps that throw the changes away (Reload) or take the edited control's
// content in (Apply). The GUI's own document box, over the property editor,
// is the specialisation for eDDAServerBox; this one serves the editor's
// boxes that edit a document with controls of their own (the mission text
// browser).
//
// Commands: 9 runs Apply, 12 goes on as 11; every other command is the
// dialog box's (which closes the box with that code, and with OK only while
// "ok" is enabled).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/dda/server_editor.h"
#include "gui/widgets/dialog_box.h"

namespace GUI {

template <>
class eRsc<eDialogBox> : public eDialogBox {
 public:
  static constexpr int32_t kCommandApply = 9;
  static constexpr int32_t kCommandWrite = 11;
  static constexpr int32_t kCommandConfirmed = 12;

  explicit eRsc(bool frame) : eDialogBox(frame) {}

  void OnNotify(eNotifyInfo& info) override;

  // --- Added operations, in this order ----------------------------------------------------
  virtual std::string GetFileName() const = 0;
  virtual bool IsModified() = 0;
  // Throws the document's changes away and reads it again.
  virtual void Reload() {}
  // Takes the edited control's content into the document.
  virtual void Apply() {}
};

}  // namespace GUI
