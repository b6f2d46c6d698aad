// The placer's console commands: "g_link" puts the first of two selected
// entities into a free place of the second, "g_linkToStructure" hangs it on
// the second as a structure. The selection is the entity manager's in the
// editor; without one, game control's selection, else its active unit.
#include <vector>

#include "core/console.h"
#include "core/log_message.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"

namespace {

// The selected game entities, in order.
std::vector<eGameEntity*> SelectedGameEntities() {
  Entity::eSelectionCalls& calls = Entity::SelectionCalls();
  std::vector<eEntity*> selection = calls.getEditorSelection();
  if (selection.empty() && calls.hasGameControl()) {
    selection = calls.getGameSelection();
    if (selection.empty()) {
      if (eEntity* unit = calls.getActiveUnit()) selection.push_back(unit);
    }
  }
  std::vector<eGameEntity*> games;
  for (eEntity* entity : selection) {
    if (entity && (entity->GetKind() & eEntity::KindGameEntity)) games.push_back(static_cast<eGameEntity*>(entity));
  }
  return games;
}

// The two selected entities, or false with the error line.
bool SelectedPair(eGameEntity*& first, eGameEntity*& second) {
  const std::vector<eGameEntity*> games = SelectedGameEntities();
  if (games.size() != 2) {
    Core::eLogMessage(Core::eLogMessage::Error) << "Selection must include 2 entities\n";
    return false;
  }
  first = games[0];
  second = games[1];
  return true;
}

void LinkCommand(ActiveTemplate::eParser& parser) {
  (void)parser;
  eGameEntity* first = nullptr;
  eGameEntity* second = nullptr;
  if (SelectedPair(first, second)) Entity::PlacementSceneCalls().link(first, second);
}

void LinkToStructureCommand(ActiveTemplate::eParser& parser) {
  (void)parser;
  eGameEntity* first = nullptr;
  eGameEntity* second = nullptr;
  if (SelectedPair(first, second)) (void)Entity::eStructureRoot::Link(first, second);
}

const Core::eCommandRegistrar g_linkCommand("g_link", &LinkCommand, "link - link two selected entities");
const Core::eCommandRegistrar g_linkToStructureCommand("g_linkToStructure", &LinkToStructureCommand,
                                                       "link first entity in selection to structure (second entity)");

}  // namespace
