/*
 * Keeps a program-wide list of dialog classes, filled by registrar objects while statics are
 * initialised, and builds dialogs from it by name. CreateDialog walks the list, calls the matching
 * creator, then attaches and creates the result. CreatePanel bypasses the list for plain dialogs.
 */
#include "gui/dialog_factory.h"

#include "core/named_entry.h"
#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/dispatch_stack.h"
#include "gui/input_root.h"

namespace GUI {
namespace {

// The list lives inside the function so that it is constructed on first use: registrars in other
// source files may run before this file's own statics.
std::vector<eDialogClass>& Classes() {
  static std::vector<eDialogClass> classes;
  return classes;
}

template <class T>
eDialog* MakeNamed(const char* name) {
  eDialog* dialog = new T();
  dialog->SetName(name);
  return dialog;
}

const eDialogRegistrar g_desktopClass("desktop", [] { return MakeNamed<eDesktop>("desktop"); });
const eDialogRegistrar g_dialogClass("dialog", [] { return MakeNamed<eDialog>("dialog"); });

}  // namespace

eDialogRegistrar::eDialogRegistrar(const char* name, eDialogCreator creator) { Classes().push_back({name, creator}); }

const std::vector<eDialogClass>& DialogClasses() { return Classes(); }

eDialog* CreateDialog(const std::string& name, eDialog* parent) {
  for (const eDialogClass& entry : Classes()) {
    if (!Core::NamesEqualNoCase(entry.name.c_str(), name.c_str())) continue;
    eDialog* dialog = entry.creator();
    // If Create or a handler destroys the dialog, the deletion is only queued, so the pointer
    // returned below still holds until the next flush.
    const eDispatchScope scope(dialog);
    if (parent) dialog->SetParent(parent);
    dialog->Create();
    return dialog;
  }
  return nullptr;
}

eDialog* CreateDialogOnDesktop(const std::string& name) { return CreateDialog(name, GetDesktop()); }

eDialog* CreatePanel(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location) {
  auto* panel = new eDialog();
  panel->Create();
  panel->SetParent(parent);
  if (size.x != 0 || size.y != 0) panel->SetSize(size.x, size.y);
  if (location.x != 0 || location.y != 0) {
    panel->PlaceAt(location);
    panel->OnMove();
  }
  return panel;
}

}  // namespace GUI
