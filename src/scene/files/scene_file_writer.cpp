// Writing the scene files: the map, mission and game writers of eScene, the
// entity blocks and the records that refer to entities.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "core/tags.h"
#include "dda/server.h"
#include "device/sound/media_manager.h"
#include "entity/extenders/extender.h"
#include "entity/extenders/extender_services.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_extender.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "io/localised_text.h"
#include "io/memory_stream.h"
#include "io/sdl_lexer.h"
#include "io/sdl_writer.h"
#include "render/camera_state.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/load_progress.h"
#include "scene/files/scene_file.h"
#include "scene/files/written_entities.h"
#include "scene/id_registries.h"
#include "scene/play/fog_of_war.h"
#include "scene/play/game_progress.h"
#include "scene/play/mission_timer.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/scene_storage.h"
#include "view/particle/particle_manager.h"

namespace {

// Serialises the scene's entities and state through an eSDLWriter into keyword blocks.
// WriteSceneFile frames the output of one eScene writer; WriteMap and WriteMission both hand the
// entity list to WriteEntities, which writes entity blocks first and then the link, tag,
// inventory, brain and slicer blocks that refer to them by id. This function holds the shared set
// that ties the passes together: Scene::WriteEntity inserts into it, links and references consult
// it, and WriteEntities erases its entries at the end. Record().saveFlags is the other shared
// state, altered for one entity at a time and then restored.
Scene::eWrittenEntities& WrittenEntities() {
  static Scene::eWrittenEntities written;
  return written;
}

// The azimuth below which none is written.
constexpr float kAzimuthEpsilon = 0.00001f;

// The hex request is made anew for each id, so records holding two ids call this twice. The
// unsigned 16-bit id widens without a sign: 0xFFFE is passed on as 65534, not as a negative
// number.
void WriteHexId(eSDLWriter& writer, uint16_t id) {
  writer.SetHexNext();
  writer.Stream().WriteInt(id);
}

void EndSceneBlock(eSDLWriter& writer) { writer << eSDLWriter::EndBlock << eSDLWriter::NewLine; }

// The description's prototype as a game entity, or null.
const eGameEntity* DescriptionPrototype(const eGameEntity* entity) {
  // The cast gives null both when no prototype is found and when the prototype is not a game
  // entity, so callers must handle null.
  return dynamic_cast<const eGameEntity*>(Entity::Raw::GetPrototype(entity->GetDescName()));
}

bool IsOfMapOrigin(const eGameEntity* entity) { return entity->GetLayer() == 1; }

// Layer 1 belongs to the map and every other layer to the mission. The mode is tested as a bit
// mask, so an entity on layer 2 passes for kModeMission and fails for kModeMap.
bool OriginMatches(const eGameEntity* entity, int32_t mode) {
  return (mode & (IsOfMapOrigin(entity) ? Scene::kModeMap : Scene::kModeMission)) != 0;
}

bool HasLinkedChildren(const eGameEntity* entity) { return !entity->GetLinker().GetChildren().empty(); }

// The place of the parent that the entity occupies, or null.
const Entity::ePlacer::ePlace* OccupiedPlace(const eGameEntity* entity, const eGameEntity* parent) {
  // The index is signed and must pass IsValidPlace before the cast to size_t, since a negative
  // value would turn into a huge subscript.
  const Entity::ePlacer& placer = parent->GetPlacer();
  const int16_t index = placer.FindPlaceIndexOf(entity->GetId());
  return placer.IsValidPlace(index) ? &placer.GetPlaces()[static_cast<size_t>(index)] : nullptr;
}

// The link block of a linked entity, by its link kind.
void WriteLinkBlock(eSDLWriter& writer, const eGameEntity* entity) {
  // Carried, inside and place links share one form: the child's id, then a reference that leads
  // through its parent. A hitched link names the parent by id alone, with kNoId if there is none.
  // Other kinds, boarding included, produce no block here.
  const Entity::eLinker& linker = entity->GetLinker();
  switch (linker.GetLinkKind()) {
    case Entity::eLinker::LinkCarried:
    case Entity::eLinker::LinkInside:
    case Entity::eLinker::LinkPlace: {
      writer.OpenBlock(Scene::kSceneLink);
      WriteHexId(writer, entity->GetId());
      Scene::eEntityReference::FromEntity(entity, true).Write(writer);
      EndSceneBlock(writer);
      break;
    }
    case Entity::eLinker::LinkHitched:
      writer.OpenBlock(Scene::kSceneLinkTrailer);
      WriteHexId(writer, entity->GetId());
      WriteHexId(writer, linker.GetParent() ? linker.GetParent()->GetId() : eEntity::kNoId);
      EndSceneBlock(writer);
      break;
    default:
      break;
  }
}

eTag SlicerExtenderName() { return eTag("slicer"); }

// The entities' and extenders' writers choose what they write by the save
// flags of the save under way.
const Core::tBinding g_saveOptions(Entity::SceneCalls().getSaveOptions, [] { return Scene::Record().saveFlags; });
const Core::tBinding g_saveContent(Entity::PlayerCalls().getSaveContentFlags, &Scene::GetSaveContentFlags);

}  // namespace

namespace Scene {

// The member pointer lets map, mission and game content share the same outer block, which is named
// by the signature. The chosen writer runs between the opening and closing tokens and must leave
// its own blocks balanced.
void WriteSceneFile(eSDLWriter& writer, const char* signature, eScene& scene, void (eScene::*write)(eSDLWriter&)) {
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent(signature, -1);
  writer << eSDLWriter::NewLine;
  (scene.*write)(writer);
  writer << eSDLWriter::NewLine << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

bool IsWrittenInThisSave(const eGameEntity* entity) { return WrittenEntities().Contains(entity); }

// Climbs from the entity through occupied places until it reaches something that can be named by
// id. Take C in place "b" of B, and B in place "a" of A: with none of them written, the climb
// collects "b", "a", ends with root A, and is reversed to "a", "b". If B was written, it stops
// there with root B and the single place "b".
eEntityReference eEntityReference::FromEntity(const eGameEntity* entity, bool forLink) {
  eEntityReference reference;
  const eGameEntity* current = entity;
  bool first = true;
  while (const eGameEntity* parent = current->GetLinker().GetParent()) {
    // A link has to describe where the entity sits, so with forLink the first step ignores that
    // the entity itself was written. Without that exception the reference would stop at once and
    // name only the entity.
    if (IsWrittenInThisSave(current) && !(forLink && first)) break;
    const Entity::ePlacer::ePlace* place = OccupiedPlace(current, parent);
    // With no occupied place there is no name for this step, so the climb ends and the current
    // entity becomes the root.
    if (!place) break;
    reference.places.push_back(place->name);
    current = parent;
    first = false;
  }
  reference.root = current->GetId();
  std::reverse(reference.places.begin(), reference.places.end());
  return reference;
}

// An entity reached directly is a bare hex id. Otherwise a block holds the root id followed by
// place names from the outermost inwards, the order that FromEntity's reversal produces.
void eEntityReference::Write(eSDLWriter& writer) const {
  if (places.empty()) {
    WriteHexId(writer, root);
    return;
  }
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  WriteHexId(writer, root);
  for (const eTag& place : places) writer.WriteString(place.GetText());
  writer.Stream().WriteToken(eSDLToken::BlockEnd);
}

bool EntityWritesSomething(eGameEntity* entity) {
  // Children and tags get records of their own that refer to this entity, so either one settles
  // the answer without a trial write.
  if (HasLinkedChildren(entity) || !entity->GetTags().IsEmpty()) return true;
  IO::eMemoryStream stream(256);
  {
    // The trial writes into a scratch stream with its own writer, hence its own keyword list. The
    // block is marked optional, so an entity that matches its defaults leaves the stream at length
    // zero. Inventory is included although the real save puts it in a later block.
    eSDLWriter writer(stream);
    writer.PushKeywordList(SceneKeywords());
    writer.OpenBlock(kSceneEntity);
    writer.MarkOptional();
    Entity::WriteEntity(writer, *entity);
    SceneFileCalls().writeInventory(writer, entity, DescriptionPrototype(entity));
    writer << eSDLWriter::EndBlock;
    writer.PopKeywordList();
    writer.Close();
  }
  return stream.GetLength() > 0;
}

bool WriteEntity(eSDLWriter& writer, eGameEntity* entity, int32_t mode) {
  // Convenience form for a single entity; it looks up the progress text on each call, so loops
  // should use the overload that takes the text.
  return WriteEntity(writer, entity, mode, Core::GetText("storing/entities"));
}

bool WriteEntity(eSDLWriter& writer, eGameEntity* entity, int32_t mode, const std::string& progressText) {
  if (!entity->HasState(eEntity::StateStoreable) || entity->HasState(eEntity::StateRemoved)) return false;
  // True means that later passes should consider the entity, not that a block was written. A map
  // entity can therefore be collected in a mission save while absent from the written set, which
  // is why several of those passes test the origin again.
  if (!OriginMatches(entity, mode)) {
    // A map entity that a mission gives crew or tags is named by the
    // mission's later passes without being written again.
    return mode == kModeMission && (HasLinkedChildren(entity) || !entity->GetTags().IsEmpty());
  }
  LoadProgress::Advance(progressText, 1.0f);

  eRecord& record = Record();
  // Kept so that both later exits can put the flags back; otherwise one entity's link state would
  // leak into the next one's output.
  const uint32_t saved = record.saveFlags;
  if (const eGameEntity* parent = entity->GetLinker().GetParent()) {
    const int32_t kind = entity->GetLinker().GetLinkKind();
    // Boarding and hitched entities keep the map layer flag, as do those in a place whose flags
    // contain 0x80. For other links the flag is cleared.
    bool keepLayer = kind == Entity::eLinker::LinkBoarding || kind == Entity::eLinker::LinkHitched;
    if (kind == Entity::eLinker::LinkPlace) {
      const Entity::ePlacer::ePlace* place = OccupiedPlace(entity, parent);
      keepLayer = place && (place->flags & 0x80u) != 0;
    }
    // The flags are changed before the trial because the entity writers read them through the
    // getSaveOptions binding, so trial and real write see the same link settings. A linked entity
    // with nothing to write is skipped and remains reachable through its parent's place.
    record.saveFlags = (saved | kSaveLinked) & (keepLayer ? ~0u : ~kSaveMapLayer);
    if (!EntityWritesSomething(entity)) {
      record.saveFlags = saved;
      return false;
    }
  }
  const bool human = (entity->GetKind() & eEntity::KindHuman) != 0;
  if (human && entity->GetLinker().GetLinkKind() != Entity::eLinker::LinkBoarding) {
    record.saveFlags &= ~kSaveHumanExtra;
  }
  if (human) {
    writer.OpenBlock(kSceneHuman).WriteString(SceneFileCalls().getBreed(entity));
  } else {
    writer.OpenBlock(kSceneEntity).WriteString(entity->GetDescName());
  }
  WriteHexId(writer, entity->GetId());
  writer << eSDLWriter::NewLine;
  Entity::WriteEntity(writer, *entity);
  EndSceneBlock(writer);
  // Inserted only after its block is complete. From here until WriteEntities erases it, references
  // name this entity by its own id.
  WrittenEntities().Insert(entity);
  record.saveFlags = saved;
  return true;
}

}  // namespace Scene

void eScene::WriteEntities(eSDLWriter& writer, const std::vector<tRef<eGameEntity>>& entities, int32_t mode) {
  // Pushed even when WriteMap or WriteMission has already done so; the pop at the end balances it.
  writer.PushKeywordList(Scene::SceneKeywords());
  std::vector<eGameEntity*> collected;
  // The progress text is looked up once for the whole list, not per entity.
  const std::string progressText = Core::GetText("storing/entities");
  // The whole list is written before any link, because the choice of links and references depends
  // on knowing which entities were written, including those later in the list.
  for (const tRef<eGameEntity>& entity : entities) {
    if (Scene::WriteEntity(writer, entity.Get(), mode, progressText)) collected.push_back(entity.Get());
  }
  // Links: every written child of a collected entity, then the entity's own
  // link when its parent was not written.
  for (eGameEntity* entity : collected) {
    // Each link comes from one side only. If a mission soldier sits in a map vehicle, the vehicle
    // is skipped here, and the soldier writes his own link because his parent was not written.
    // When both were written, the parent's loop over its children covers it.
    if (!OriginMatches(entity, mode)) continue;
    for (const eGameEntity* child : entity->GetLinker().GetChildren()) {
      if (Scene::IsWrittenInThisSave(child)) WriteLinkBlock(writer, child);
    }
    const eGameEntity* parent = entity->GetLinker().GetParent();
    if (parent && !Scene::IsWrittenInThisSave(parent)) WriteLinkBlock(writer, entity);
  }
  if (mode == Scene::kModeMission) {
    for (eGameEntity* entity : collected) {
      // There is no origin test here, so map entities tagged by the mission are included. The
      // reference is built without forLink: a written entity is named by its id, an unwritten one
      // through its parent's places where it has one.
      if (entity->GetTags().IsEmpty()) continue;
      writer.OpenBlock(Scene::kSceneTags);
      entity->GetTags().Save(writer);
      Scene::eEntityReference::FromEntity(entity, false).Write(writer);
      EndSceneBlock(writer);
    }
  }
  Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
  for (eGameEntity* entity : collected) {
    if (!OriginMatches(entity, mode) || !calls.hasInventory(entity)) continue;
    writer.OpenBlock(Scene::kSceneInventory);
    WriteHexId(writer, entity->GetId());
    // The mark follows the id, so the id alone does not count as content and an inventory that
    // writes nothing leaves no block.
    writer.MarkOptional();
    calls.writeInventory(writer, entity, DescriptionPrototype(entity));
    EndSceneBlock(writer);
  }
  // Brains are saved only with the runtime flag, and only for collected entities that have an
  // actor. Origin is not tested, so a collected map entity can have one in a mission save.
  if (Scene::Record().saveFlags & Scene::kSaveRuntime) {
    for (eGameEntity* entity : collected) {
      eActor* actor = Scene::ActorCalls().fromEntity(entity);
      if (!actor) continue;
      writer.OpenBlock(Scene::kSceneBrain);
      WriteHexId(writer, entity->GetId());
      calls.writeBrain(writer, actor);
      EndSceneBlock(writer);
    }
  }
  const eTag slicerName = SlicerExtenderName();
  for (eGameEntity* entity : collected) {
    Entity::eExtender* slicer = entity->FindExtender(slicerName);
    if (!OriginMatches(entity, mode) || !slicer) continue;
    writer.OpenBlock(Scene::kSceneSlicer);
    WriteHexId(writer, entity->GetId());
    writer.MarkOptional();
    const eGameEntity* prototype = DescriptionPrototype(entity);
    // The prototype's slicer is passed for comparison and may be null, either because there is no
    // prototype or because it has no such extender.
    slicer->Write(writer, prototype ? prototype->FindExtender(slicerName) : nullptr);
    EndSceneBlock(writer);
  }
  // This must come after every link and reference above, since they all consult the set. Entries
  // left behind would make a later save treat these entities as already written.
  WrittenEntities().Erase(collected);
  writer.PopKeywordList();
}

void eScene::WriteHidden(eSDLWriter& writer) const {
  for (const tRef<eGameEntity>& entity : entities_) {
    // The same storeable and removed tests as in WriteEntity, so ids of entities barred from
    // saving are not listed.
    const bool stored = entity->HasState(eEntity::StateStoreable) && !entity->HasState(eEntity::StateRemoved);
    if (stored && entity->HasState(eEntity::StateHidden)) WriteHexId(writer, entity->GetId());
  }
}

void eScene::WriteMap(eSDLWriter& writer) {
  writer.PushKeywordList(Scene::SceneKeywords());
  // The land entity, wherever it stands in the list (Init appends the one
  // it makes), is written first when it shapes the terrain.
  if (land_ && Entity::eLandExtender::Find(land_.Get())) {
    // Clearing the flag makes WriteEntities pass over the land entity, which would otherwise
    // appear a second time as an ordinary block. Land without the extender keeps the flag and goes
    // through the normal list.
    land_->SetState(eEntity::StateStoreable, false);
    writer.OpenBlock(Scene::kSceneLand);
    writer.MarkOptional();
    land_->Write(writer, *land_);
    EndSceneBlock(writer);
  }
  writer.OpenBlock(Scene::kSceneClips);
  writer.MarkOptional();
  DDA::Pack(Scene::Clippers(), writer);
  EndSceneBlock(writer);
  WriteEntities(writer, entities_, Scene::kModeMap);
  writer.OpenBlock(Scene::kSceneHelpers);
  writer.MarkOptional();
  Scene::SceneFileCalls().writeHelpers(writer, Scene::kModeMap);
  EndSceneBlock(writer);
  writer.PopKeywordList();
}

namespace {

// An optional block whose content one call writes.
template <class tWrite>
void WriteOptionalBlock(eSDLWriter& writer, int32_t keyword, tWrite&& write) {
  // The mark is set before the callback runs, so a callback that writes nothing makes the whole
  // block disappear. Callers can thus skip their content without testing for it beforehand.
  writer.OpenBlock(keyword);
  writer.MarkOptional();
  write();
  EndSceneBlock(writer);
}

}  // namespace

void eScene::WriteMission(eSDLWriter& writer) {
  writer.PushKeywordList(Scene::SceneKeywords());
  Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
  // Quant control and the clip region named for all are state of a running play, so a mission
  // saved outside play has neither.
  if (Scene::IsPlayRunning()) {
    WriteOptionalBlock(writer, Scene::kSceneQuant, [&] { Core::GetQuantControl().Write(writer); });
    const eTag& forAll = Scene::Clippers().GetForAllName();
    if (!forAll.IsEmpty()) {
      writer.OpenBlock(Scene::kSceneClipForAll).WriteString(forAll.GetText());
      EndSceneBlock(writer);
    }
  }
  WriteEntities(writer, entities_, Scene::kModeMission);
  const std::string& preset = Scene::Environment::GetCurrentPresetName().GetText();
  if (!preset.empty()) {
    writer.OpenBlock(Scene::kSceneEnvironment).WriteString(preset);
    EndSceneBlock(writer);
  }
  const float azimuth = Scene::GetAzimuth();
  // The absolute value keeps negative angles: -0.5 is written, while 0.000004 falls below the
  // limit and leaves no block.
  if (std::fabs(azimuth) >= kAzimuthEpsilon) {
    writer.OpenBlock(Scene::kSceneAzimuth).Stream().WriteFloat(azimuth);
    EndSceneBlock(writer);
  }
  // Sensors are listed from the actor map rather than from the entities, so an actor without an
  // entity still gets a block, under kNoId.
  if ((Scene::Record().saveFlags & Scene::kSaveRuntime) && !Scene::GetActorMap().empty()) {
    for (const auto& [id, actor] : Scene::GetActorMap()) {
      eEntity* entity = Scene::ActorCalls().toEntity(actor);
      writer.OpenBlock(Scene::kSceneSensor);
      WriteHexId(writer, entity ? entity->GetId() : eEntity::kNoId);
      writer.MarkOptional();
      calls.writeSensor(writer, actor);
      EndSceneBlock(writer);
    }
  }
  WriteOptionalBlock(writer, Scene::kSceneHelpers, [&] { calls.writeHelpers(writer, Scene::kModeMission); });
  WriteOptionalBlock(writer, Scene::kScenePlayers, [&] { Scene::SavePlayers(writer); });
  WriteOptionalBlock(writer, Scene::kSceneFog, [&] { Scene::FogOfWar::Save(writer); });
  WriteOptionalBlock(writer, Scene::kSceneEntityManager, [&] { calls.writeEntityManager(writer); });
  WriteOptionalBlock(writer, Scene::kSceneCovers, [&] { calls.writeCovers(writer); });
  // Squads are divided by mode: this call passes kModeMap, and WriteGame calls the same writer
  // with kModeMission.
  WriteOptionalBlock(writer, Scene::kSceneSquads, [&] { calls.writeSquads(writer, Scene::kModeMap); });
  writer.PopKeywordList();
}

void eScene::WriteGame(eSDLWriter& writer) {
  writer.PushKeywordList(Scene::SceneKeywords());
  Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
  {
    eCameraState state;
    // The state is filled from the current camera at the moment of saving, and its block is not
    // optional.
    state.Capture();
    writer.OpenBlock(Scene::kSceneCamera);
    DDA::Pack(state, writer);
    EndSceneBlock(writer);
  }
  WriteOptionalBlock(writer, Scene::kSceneControl, [&] { calls.writeControl(writer); });
  WriteOptionalBlock(writer, Scene::kSceneSquads, [&] { calls.writeSquads(writer, Scene::kModeMission); });
  WriteOptionalBlock(writer, Scene::kSceneGameProgress, [&] { Scene::GameProgress::Save(writer); });
  WriteOptionalBlock(writer, Scene::kSceneTimer, [&] { Scene::MissionTimer::Save(writer); });
  WriteOptionalBlock(writer, Scene::kSceneMusic, [&] { Device::Media::Manager().Save(writer); });
  const int32_t objective = calls.getObjective();
  // Zero is a valid objective; only a negative value means that there is none to write.
  if (objective >= 0) {
    writer.OpenBlock(Scene::kSceneCurrentObjective).Stream().WriteInt(objective);
    EndSceneBlock(writer);
  }
  WriteOptionalBlock(writer, Scene::kSceneThreads, [&] { calls.writeThreads(writer); });
  WriteOptionalBlock(writer, Scene::kSceneBullets, [&] { calls.writeBullets(writer); });
  WriteOptionalBlock(writer, Scene::kSceneDamages, [&] { calls.writeDamages(writer); });
  WriteOptionalBlock(writer, Scene::kSceneParticleManager, [&] {
    // Without a current manager the callback writes nothing, and the optional block vanishes.
    if (eParticleManager* manager = eParticleManager::Current()) manager->WriteParticles(writer);
  });
  WriteOptionalBlock(writer, Scene::kSceneMessageHistory, [&] { calls.writeMessageHistory(writer); });
  WriteOptionalBlock(writer, Scene::kSceneStatistics, [&] { calls.writeStatistics(writer); });
  WriteOptionalBlock(writer, Scene::kSceneHidden, [&] { WriteHidden(writer); });
  // Zero means that no refresh is pending, so the block is left out.
  if (nextRefresh_ != 0) {
    writer.OpenBlock(Scene::kSceneVisibilityRefresh);
    WriteVisibilityRefresh(writer);
    EndSceneBlock(writer);
  }
  // Written last and unconditionally, so the saved count takes in any draws from the game random
  // made by the writers before it.
  writer.OpenBlock(Scene::kSceneRandom);
  WriteGameRandom(writer);
  EndSceneBlock(writer);
  writer.PopKeywordList();
}

void eScene::WriteGameRandom(eSDLWriter& writer) {
  // The hex request covers the seed only; the count after it is written in the default base. The
  // order, seed then count, is part of the format.
  writer.SetHexNext();
  writer.Stream().WriteInt(static_cast<int32_t>(Core::g_GameRandom.GetSeed()));
  writer.Stream().WriteInt(static_cast<int32_t>(Core::g_GameRandom.GetCount()));
}
