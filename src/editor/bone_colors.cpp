/*
 * Offers the colours of the selected entities' bones as editable parameters and writes an edited
 * colour straight back to its bone. OpenBoneColors hands the one server object to a new window as
 * its value, and DDA_Handle builds the parameters from the selection it finds at that moment.
 * bones_ is scratch space, refilled for each entity.
 */
#include "editor/bone_colors.h"

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/format.h"
#include "gui/dialog.h"
#include "core/error.h"
#include "core/rgba_color.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/request.h"
#include "dda/value.h"
#include "editor/editor_selection.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "gui/dialog_factory.h"

namespace SceneEditor {

void eBoneColors::DDA_Handle() {
  std::vector<eEntity*> entities;
  GetEditorSelection(entities);
  DDA::eParamHints hints;
  hints.SetListFunction("color_browser_with_update", 0);
  // The source kind sits in bits 3 to 5, so 0x38 clears them before the browser kind is shifted
  // in; the other bits stay.
  hints.packed = static_cast<uint8_t>((hints.packed & ~0x38) | (DDA::eParamHints::SourceBrowser << 3));
  for (eEntity* entity : entities) {
    eBone* root = entity->GetSkeleton();
    if (!root) continue;
    bones_.clear();
    root->CollectColoredBones(bones_);
    if (bones_.empty()) continue;
    if (!DDA::BeginGroup(Entity::GetDebugName(entity).c_str())) continue;
    for (eBone* bone : bones_) {
      eRGBAColor colour(bone->GetColor());
      if (DDA::Parameter<eRGBAColor>(bone->GetName().c_str(), &colour, &hints) &&
          colour.GetValue() != bone->GetColor()) {
        bone->SetColor(colour.GetValue());
        bone->Refresh();
      }
    }
    DDA::EndGroup();
  }
}

eBoneColors& BoneColors() {
  // Not deleted, so the pointer handed to a window stays valid until the program ends.
  static auto* colours = new eBoneColors();
  return *colours;
}

void OpenBoneColors() {
  eDialog* window = GUI::CreateDialogOnDesktop("server_box_with_apply");
  if (!window) ERROR_RAISE(eFormat("Property"));
  DDA::eValue value;
  DDA::eServer* server = &BoneColors();
  value.Set(server);
  if (!DDA::Set(*window, DDA::ePath("value"), value, nullptr)) ERROR_RAISE(eFormat("Property"));
}

}  // namespace SceneEditor
