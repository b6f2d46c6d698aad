#include "editor/dialogs_by_name.h"

#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/widgets/dialog_box.h"

namespace GUI {

eDialog* FindDialog(const std::string& name) {
  if (name.empty()) return nullptr;
  eDialog* desktop = GetDesktop();
  return desktop ? desktop->FindByPath(name) : nullptr;
}

eDialog* ShowDialog(const std::string& name, bool show) {
  eDialog* dialog = FindDialog(name);
  if (dialog) {
    auto* box = dynamic_cast<eDialogBox*>(dialog);
    if (!show) {
      // A box closes as its close button closes it, so it stores its place.
      if (box) {
        box->SendNotify(eDialogBox::kCancel, nullptr);
      } else {
        dialog->Destroy();
      }
      return nullptr;
    }
    if (box) box->Activate();
    return dialog;
  }
  if (!show || name.empty()) return nullptr;
  dialog = CreateDialogOnDesktop(name);
  if (!dialog) return nullptr;
  // SetName tells the dialog when its name changed.
  dialog->SetName(name);
  if (auto* box = dynamic_cast<eDialogBox*>(dialog)) box->Activate();
  return dialog;
}

eDialog* ToggleDialog(const std::string& name) { return ShowDialog(name, FindDialog(name) == nullptr); }

}  // namespace GUI
