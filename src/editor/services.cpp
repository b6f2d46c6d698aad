/*
 * Creates the editor's service groups on first use and supplies the answers some services give
 * while nothing is bound to them. The larger fallbacks are a matching pair: WriteOwnBlocks turns
 * entities into text, and ReadOwnBlocks makes entities in the scene from such text, so a change to
 * the block form must be made on both sides. The accessors hand out one lasting object per group,
 * and the static objects among them call these accessors to put the groups into the reported
 * lists.
 */
#include "editor/services.h"

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/editing_layer.h"
#include "scene/files/scene_file.h"
#include "scene/scene_record.h"

namespace SceneEditor::Services {

namespace {

// Each entity's own block, as a scene file holds it: the description, the
// identifier and the keys against the prototype. Linked entities are the
// entity managers' to add.
std::string WriteOwnBlocks(const std::vector<eEntity*>& entities, int32_t, int32_t) {
  IO::eMemoryStream memory(256);
  {
    // The inner scope ends the writer before the memory is read below, so nothing is still being
    // written when the text is copied.
    eSDLWriter writer(memory);
    // The reader pushes the same keyword list; both sides need it to agree on the entity keyword.
    writer.PushKeywordList(Scene::SceneKeywords());
    for (eEntity* entity : entities) {
      // A null entry writes no block, so the text may hold fewer blocks than the list has entries.
      if (!entity) continue;
      // The order is fixed by the reading side: keyword, description name, identifier in
      // hexadecimal, then the entity's own keys.
      writer.OpenBlock(Scene::kSceneEntity).WriteString(entity->GetDescName());
      writer.SetHexNext();
      writer.Stream().WriteInt(entity->GetId());
      writer << eSDLWriter::NewLine;
      Entity::WriteEntity(writer, *entity);
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
    writer.PopKeywordList();
    writer.Close();
  }
  // The length is passed along, so the text does not depend on a closing zero byte.
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

// The blocks WriteOwnBlocks gives, each entity registered with the scene.
// A damaged text is reported and what it made is removed again.
std::vector<tRef<eGameEntity>> ReadOwnBlocks(const std::string& text) {
  // Holds a reference to each new entity, so the list can still be walked for removal if a later
  // block fails.
  std::vector<tRef<eGameEntity>> created;
  // The stream is given a writable pointer and the argument is const. The copy is declared before
  // the stream and so outlives it.
  std::string copy = text;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  // The entities come back on the layer being edited, as a level file's
  // entities take the file's.
  struct eOrigin {
    eOrigin() : saved(Scene::Record().loadOrigin) { Scene::Record().loadOrigin = Scene::GetEditingLayer(); }
    // Puts the former origin back on every way out, including an exception the catch below does
    // not take.
    ~eOrigin() { Scene::Record().loadOrigin = saved; }
    int32_t saved;
  } origin;
  try {
    const Error::eQuietScope quiet;
    eSDLReader reader(stream);
    reader.PushKeywordList(Scene::SceneKeywords());
    // Stops at the first thing that does not open a block; text without blocks gives an empty
    // result.
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      const int32_t keyword = reader.GetKeywordId();
      // Raised into the catch below, so one foreign block also undoes the entities read before it.
      if (keyword != Scene::kSceneEntity) ERROR_RAISE(eFormat("unexpected token"));
      // A null result adds nothing, so the list can be shorter than the number of blocks.
      if (eGameEntity* entity = Scene::ReadEntity(reader, keyword)) created.emplace_back(entity);
      reader.ExpectBlockEnd();
    }
    reader.PopKeywordList();
    reader.Close();
  } catch (const Error::eCustom& error) {
    Error::Clear();
    Core::eLogMessage(Core::eLogMessage::Error).Append("Entities deserialization error: " + error.message + "\n");
    // The result is all or nothing: when the third block is damaged, the two entities already made
    // are taken out of the scene and the caller gets an empty list.
    for (const tRef<eGameEntity>& entity : created) {
      entity->Remove(0);
    }
    created.clear();
  }
  return created;
}

}  // namespace

// Each service registers with the group through the reference to it, so the group base has to be
// built first. These two are set up here because their fallbacks are private to this translation
// unit.
eEntityManagerServices::eEntityManagerServices()
    : eServiceGroup("Map and mission editors, entity managers (for the framework)"),
      serializeEntities(*this, "SceneEditor::SerializeEntities", "undo entity text holds no linked entities",
                        &WriteOwnBlocks),
      deserializeEntities(*this, "SceneEditor::DeserializeEntities", nullptr, &ReadOwnBlocks) {}

// Only names the group; its services and their fallbacks are set up by the member initialisers in
// the class. The human, actor and game control groups work the same way.
eMenuServices::eMenuServices() : eServiceGroup("Menu pages, options and profiles (for the editor)") {}

eHumanServices::eHumanServices() : eServiceGroup("Humans (for the editors)") {}

eActorServices::eActorServices() : eServiceGroup("Actors, squads and vehicles (for the editors)") {}

eGameControlServices::eGameControlServices() : eServiceGroup("Game control (for the editors)") {}

eInGameInterfaceServices::eInGameInterfaceServices()
    : eServiceGroup("In-game interface (for the editors)"),
      allItems{*this, "GameControl::eAllInventory::GetItems", "the all-items panel lists no items", [](int32_t) {
                 Core::NoteStandIn("The in-game interface is not built yet: the all-items panel lists no items");
                 return std::vector<const eStuff*>();
               }} {}
ePerceptionServices::ePerceptionServices() : eServiceGroup("Perception, visibility and cover (for the editors)") {}

ePathfindingServices::ePathfindingServices()
    : eServiceGroup("Pathfinding (for the editors)"),
      findPath(*this, "Pather::Task::ePoint", "route preview legs are straight",
               [](eActor*, const Vec3& from, const Vec3& to, std::vector<Vec3>& points) {
                 // Replaces whatever the caller's list held by the two ends and reports success,
                 // so the preview has a leg to draw even with no pathfinding bound.
                 points = {from, to};
                 return true;
               }) {}

eLocomotionServices::eLocomotionServices()
    : eServiceGroup("Locomotion and chassis (for the editors)"),
      buildSegments(*this, "eChassis::CreateLocomotionPath", "route preview legs are straight",
                    [](eActor*, const std::vector<Vec3>& path) {
                      std::vector<eLegSegment> segments;
                      // Starts at the second point and joins each to the one before it: A, B, C
                      // give A-B and B-C, and a path of one point or none gives no segment. Marker
                      // 0 keeps the pieces visible in the preview.
                      for (size_t i = 1; i < path.size(); ++i) segments.push_back({path[i - 1], path[i], 0});
                      return segments;
                    }) {}

// Never destroyed: state nodes and selections released at exit still find
// the groups.
eEntityManagerServices& EntityManagers() {
  // Made on the first call, so static initialisers elsewhere can use the group whatever order they
  // run in. The other accessors follow the same pattern.
  static auto* group = new eEntityManagerServices;
  return *group;
}
eMenuServices& Menus() {
  static auto* group = new eMenuServices;
  return *group;
}
eHumanServices& Humans() {
  static auto* group = new eHumanServices;
  return *group;
}
eActorServices& Actors() {
  static auto* group = new eActorServices;
  return *group;
}
eGameControlServices& GameControl() {
  static auto* group = new eGameControlServices;
  return *group;
}
eLocomotionServices& Locomotion() {
  static auto* group = new eLocomotionServices;
  return *group;
}

eInGameInterfaceServices& InGameInterface() {
  static auto* group = new eInGameInterfaceServices;
  return *group;
}

ePerceptionServices& Perception() {
  static auto* group = new ePerceptionServices;
  return *group;
}
ePathfindingServices& Pathfinding() {
  static auto* group = new ePathfindingServices;
  return *group;
}

namespace {
// Built during static initialisation; calling the accessors here creates the groups, so they can
// be reported even if no editor code has asked for them yet.
const Core::eReportedGroups g_reportedEditorGroups{&EntityManagers(),  &Menus(),       &Actors(),
                                                   &Perception(),      &Pathfinding(), &Locomotion(),
                                                   &InGameInterface(), &GameControl()};
const Core::eReportedGroups g_reportedHumanGroups{&Humans()};
}  // namespace

// No fallback function is given, only the note on what happens while the service is unbound.
eSceneViewServices::eSceneViewServices()
    : eServiceGroup("Game control, scene view (for the editors)"),
      centerOn(*this, "eSceneView::CenterOn", "the camera stays") {}

eSceneViewServices& SceneView() {
  static auto* group = new eSceneViewServices;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedSceneViewGroups{&SceneView()};
}  // namespace

}  // namespace SceneEditor::Services
