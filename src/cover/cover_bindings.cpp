// The cover entries of the scene, its files, the placer, the mission logic,
// the cover orders' reservation test and the editor's cover manager, bound to the cover database and the
// scene covers.
#include <string>
#include <vector>

#include "actor/services.h"
#include "core/service.h"
#include "core/tag.h"
#include "editor/mission/cover_record.h"
#include "editor/services.h"
#include "entity/placement/placement_services.h"
#include "mission/unit_services.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "scene/files/scene_file.h"
#include "scene/services.h"

namespace {

// Gives the names in the order of the scene's cover list. A cover without a name is left out, and
// a name that several covers share appears once for each of them.
std::vector<eTag> SceneCoverNames() {
  std::vector<eTag> names;
  for (const Cover::eRecord& record : Cover::GetSceneCovers()) {
    if (!record.name.IsEmpty()) names.push_back(record.name);
  }
  return names;
}

const Core::tBinding g_initCoverDatabase(Scene::PerceptionCalls().initCoverDatabase,
                                         [] { Cover::InitReservations(); });
const Core::tBinding g_releaseCoverDatabase(Scene::PerceptionCalls().releaseCoverDatabase,
                                            &Cover::ClearReservations);
// Building the base only resolves the links of covers that are already in the list; the covers
// themselves come in through `readCovers` or `storeEditorList`.
const Core::tBinding g_buildCoverBase(Scene::PerceptionCalls().buildCoverBase, &Cover::ResolveSceneLinks);
const Core::tBinding g_clearCoverBase(Scene::PerceptionCalls().clearCoverBase, &Cover::ClearSceneCovers);
const Core::tBinding g_readCovers(Scene::SceneFileCalls().readCovers, &Cover::ReadSceneCovers);
const Core::tBinding g_writeCovers(Scene::SceneFileCalls().writeCovers, &Cover::WriteSceneCovers);
// Turns a kind's name into its number, the numbering that a cover record's kind uses.
const Core::tBinding g_findCoverType(Entity::CoverCalls().findCoverType,
                                     [](const std::string& name) { return Cover::GetKindByName(name); });
const Core::tBinding g_coverNames(Helper::CoverCalls().coverNames, &SceneCoverNames);
// The editor's two directions: filling its list goes through `RebuildSceneCovers`, and storing it
// hands the edited list to `SetSceneCovers`.
const Core::tBinding g_fillEditorList(SceneEditor::Services::Covers().fillEditorList, &Cover::RebuildSceneCovers);
const Core::tBinding g_storeEditorList(SceneEditor::Services::Covers().storeEditorList, &Cover::SetSceneCovers);
// Reservations are compared on the ground plane: the height is dropped, so two positions one above
// the other ask about the same place.
const Core::tBinding g_spotOccupied(Actor::CoverCalls().isSpotOccupied, [](const Vec3& position, const eActor* actor) {
  return Cover::IsTaken(Vec2(position.x, position.y), actor);
});
const Core::tBinding g_kindName(SceneEditor::Services::Covers().kindName, &Cover::GetKindName);

}  // namespace
