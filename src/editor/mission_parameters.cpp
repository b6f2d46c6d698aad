#include "editor/mission_parameters.h"

#include <string>

#include "dda/handlers.h"
#include "dda/param_hints.h"

namespace SceneEditor {

namespace {

// The entry's own hints over the picker source the caller chose.
void DeclareButtonOnly(const char* name, DDA::eParamHints& hints) {
  hints.SetFlag(DDA::eParamHints::FlagBrowserKeepsValue, true);
  hints.SetFlag(DDA::eParamHints::FlagWrite, false);
  std::string nothing;
  (void)DDA::Parameter<std::string>(name, &nothing, &hints);
}

}  // namespace

void BrowserParameter(const char* name, const char* picker) {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, picker);
  DeclareButtonOnly(name, hints);
}

void PresentationParameter(const char* name, const DDA::eItemPresentationExtended* presenter) {
  DDA::eParamHints hints;
  // The browser's form, with the presentation object as the source.
  DDA::MakeBrowserHints(hints, nullptr);
  hints.packed = static_cast<uint8_t>((hints.packed & ~0x38) | (DDA::eParamHints::SourcePresenter << 3));
  hints.sourceData = presenter;
  DeclareButtonOnly(name, hints);
}

}  // namespace SceneEditor
