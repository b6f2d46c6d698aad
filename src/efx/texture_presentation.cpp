/*
 * Creates the "texture_browser" dialog and sets it up purely by property name, so nothing here
 * depends on the dialog's class. Open configures a new picker on each call and hands it to the
 * caller; the shared object behind Get carries no state from one call to the next.
 */
#include "efx/texture_presentation.h"

#include <string>

#include "core/error.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "gui/dialog.h"
#include "gui/dialog_factory.h"
#include "io/resource_name.h"

namespace EFX {

namespace {

// A picker without the property is a fault of the program's dialog classes.
void SetPickerProperty(eDialog& picker, const char* name, const DDA::eValue& value) {
  if (!DDA::Set(picker, DDA::ePath(name), value, nullptr)) {
    ERROR_REPORT(DDA::FormatNotFound("Property", picker, name).c_str());
  }
}

}  // namespace

const eItemPresentationTextureBrowser& eItemPresentationTextureBrowser::Get() {
  static const eItemPresentationTextureBrowser presentation;
  return presentation;
}

eDialog* eItemPresentationTextureBrowser::Open(const DDA::eParamHints& hints, intptr_t argument) const {
  (void)hints;
  (void)argument;
  eDialog* picker = GUI::CreateDialogOnDesktop("texture_browser");
  if (!picker) return nullptr;
  DDA::eValue root;
  eResourceName folder(kRootFolder);
  folder.Normalize();
  // The folder is packed as text tagged with the type eResourceName, after Normalize has put it in
  // its standard form.
  root.PackStr(folder.str().c_str(), &typeid(eResourceName));
  SetPickerProperty(*picker, "root_folder", root);
  DDA::eValue substitution;
  substitution.Set(true);
  SetPickerProperty(*picker, "use_subst", substitution);
  return picker;
}

}  // namespace EFX
