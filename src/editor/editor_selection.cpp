/*
 * Fills a caller's vector with the entities to act on, trying three sources in turn and stopping
 * at the first that answers; the two public functions share one collector and differ only in a
 * flag that filters the last source.
 */
#include "editor/editor_selection.h"

#include "core/tag.h"
#include "editor/control/scene_control.h"
#include "editor/selection.h"
#include "entity/game_entity/game_entity.h"
#include "mission/mine_services.h"

namespace SceneEditor {

namespace {

void CollectEditorSelection(std::vector<eEntity*>& out, bool unitMustBeGameEntity) {
  out.clear();
  static const eTag entityManager("entity_manager");
  if (eSceneControl::IsRegistered(entityManager)) {
    if (eSceneControl* mode = eSceneControl::Get(entityManager)) {
      eSelectionAbstract& selection = mode->GetSelection();
      const int count = selection.GetCount();
      for (int i = 0; i < count; ++i) {
        if (eEntity* entity = selection.GetEntity(i)) out.push_back(entity);
      }
      // The count decides, not what was collected: a selection holding nothing but null entries
      // still ends the search here, with out left empty.
      if (count > 0) return;
    }
  }
  // Game control's own groups, the ones the mine commands ask too.
  for (eEntity* entity : Helper::GameControlSelectionCalls().getSelection()) {
    if (entity) out.push_back(entity);
  }
  if (!out.empty()) return;
  eEntity* unit = Helper::GameControlSelectionCalls().getActiveUnit();
  if (unit && (!unitMustBeGameEntity || dynamic_cast<eGameEntity*>(unit))) out.push_back(unit);
}

}  // namespace

void GetEditorSelection(std::vector<eEntity*>& out) { CollectEditorSelection(out, false); }

void GetEditorGameSelection(std::vector<eEntity*>& out) { CollectEditorSelection(out, true); }

}  // namespace SceneEditor
