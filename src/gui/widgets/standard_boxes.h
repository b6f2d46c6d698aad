// The standard boxes, each opened by one function as a modal child of the
// desktop: a message with an OK button, a yes/no question, a one-line input
// and a selection from a list. The caller maps the result codes it wants on
// the returned box right away (eDialog::MapNotify); in its handler the box
// still exists, and the input and select boxes hold the accepted text as
// their own dialog text (eDialog::GetCaption).
//
// A select box raises 7 on every change of its selection while it stays
// open, keeps OK disabled while nothing is selected, and remembers its
// selection beside its place ("select_box" states) once it has a state key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/dialog_box.h"

class eListbox;

class eMessageBox : public eDialogBox {
 public:
  eMessageBox() : eDialogBox(true) {}
};

class eConfirmBox : public eDialogBox {
 public:
  eConfirmBox() : eDialogBox(true) {}
};

class eInputBox : public eDialogBox {
 public:
  eInputBox() : eDialogBox(true) {}
  // Whatever ends the box, the line's text becomes the box's text first.
  void EndDialog(int32_t code) override;
};

class eSelectBoxState : public GUI::eDialogBoxState {
 public:
  const char* GetServerName() const override { return "select box state"; }
  // The box's properties and "selected".
  void DDA_Handle() override;

  int32_t selected = -1;
};

class eSelectBox : public eDialogBox {
 public:
  eSelectBox() : eDialogBox(true) {}

  // 3 accepts the selection (ignored without one), 7 takes a new
  // selection; after 8 the list's frame is made again around the list.
  void OnNotify(eNotifyInfo& info) override;
  void SaveState() override;
  void RestoreState() override;
  // The list stretches with the box.
  void MakeResizable() override;
  eTag GetStateClass() const override;

  eListbox* list = nullptr;
};

namespace GUI {

eMessageBox* ShowMessage(const std::string& message);
// Yes gives 5, No 6.
eConfirmBox* ShowConfirm(const std::string& question);
// OK gives 3, Cancel 4; the line's text in the box's text in both cases.
eInputBox* ShowInput(const std::string& prompt, const std::string& value);
// The current entry is the last one equal to the value.
eSelectBox* ShowSelect(const std::string& title, const std::vector<std::string>& entries, const std::string& value);

}  // namespace GUI
