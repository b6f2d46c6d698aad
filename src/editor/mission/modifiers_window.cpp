#include "editor/mission/modifiers_window.h"

#include "core/tag.h"
#include "gui/cursors.h"
#include "gui/dialog_factory.h"
#include "io/resource_name.h"
#include "mission/objects/modifier_files.h"

namespace GUI {

namespace {

constexpr int kBusyCursor = 1;

const eDialogRegistrar g_modifiersWindow(eModifiersWindow::kName, []() -> eDialog* {
  auto* window = new eModifiersWindow();
  window->SetName(eModifiersWindow::kName);
  return window;
});

// The busy cursor for as long as it lives; the previous override after.
class eBusyCursor {
 public:
  eBusyCursor() : saved_(GetCursorOverride()) { SetCursorOverride(kBusyCursor); }
  ~eBusyCursor() {
    if (saved_ < 0) {
      ResetCursorOverride();
    } else {
      SetCursorOverride(saved_);
    }
  }
  eBusyCursor(const eBusyCursor&) = delete;
  eBusyCursor& operator=(const eBusyCursor&) = delete;

 private:
  int saved_;
};

}  // namespace

eModifiersWindow::eModifiersWindow() {
  documentName = "Modifiers";
  fileExtension = ".mod";
  fileDialogName = "file_browser";
  fileSignature = kSignature;
}

void eModifiersWindow::Create() {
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
  if (!eDDAServerEditor::SaveDocument()) return false;
  const eBusyCursor busy;
  Helper::eModifierFiles& files = Helper::ModifierFiles();
  files.LoadAll();
  files.UpdateAll();
  return true;
}

}  // namespace GUI
