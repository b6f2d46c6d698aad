/*
 * Edits one set of modifiers as a document through the base editor, adding the file type, a
 * default document and a reload of the mission's modifier files after a successful save.
 */
#include "editor/mission/modifiers_window.h"

#include "core/tag.h"
#include "gui/cursors.h"
#include "gui/dialog_factory.h"
#include "io/resource_name.h"
#include "mission/objects/modifier_files.h"

namespace GUI {

namespace {

const eDialogRegistrar g_modifiersWindow(eModifiersWindow::kName, []() -> eDialog* {
  auto* window = new eModifiersWindow();
  window->SetName(eModifiersWindow::kName);
  return window;
});

}  // namespace

eModifiersWindow::eModifiersWindow() {
  documentName = "Modifiers";
  fileExtension = ".mod";
  fileDialogName = "file_browser";
  fileSignature = kSignature;
}

void eModifiersWindow::Create() {
  // A document set before creation is kept; otherwise the base creation starts from an empty one.
  if (!GetDocument()) NewDocument();
  eDDAServerEditor::Create();
  SetStateKey(eTag(kName));
}

std::string eModifiersWindow::GetRootFolder() const {
  eResourceName root("/");
  root.Normalize();
  return root.str();
}

void eModifiersWindow::NewDocument() { SetDocument(new Helper::eModifiers()); }

bool eModifiersWindow::SaveDocument() {
  // A failed save returns before the reload, so the scene keeps its present modifiers. LoadAll
  // comes before UpdateAll so that the update works from the values just read.
  if (!eDDAServerEditor::SaveDocument()) return false;
  const GUI::eBusyCursor busy;
  Helper::eModifierFiles& files = Helper::ModifierFiles();
  files.LoadAll();
  files.UpdateAll();
  return true;
}

}  // namespace GUI
