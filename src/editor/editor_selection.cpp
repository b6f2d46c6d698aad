#include "editor/editor_selection.h"

#include "core/tag.h"
#include "editor/control/scene_control.h"
#include "editor/selection.h"
#include "mission/mine_services.h"

namespace SceneEditor {

void GetEditorSelection(std::vector<eEntity*>& out) {
  out.clear();
  static const eTag entityManager("entity_manager");
  if (eSceneControl::IsRegistered(entityManager)) {
    if (eSceneControl* mode = eSceneControl::Get(entityManager)) {
      eSelectionAbstract& selection = mode->GetSelection();
      const int count = selection.GetCount();
      for (int i = 0; i < count; ++i) {
        if (eEntity* entity = selection.GetEntity(i)) out.push_back(entity);
      }
      if (count > 0) return;
    }
  }
  // Game control's own groups, the ones the mine commands ask too.
  for (eEntity* entity : Helper::GameControlSelectionCalls().getSelection()) {
    if (entity) out.push_back(entity);
  }
  if (!out.empty()) return;
  if (eEntity* unit = Helper::GameControlSelectionCalls().getActiveUnit()) out.push_back(unit);
}

}  // namespace SceneEditor
