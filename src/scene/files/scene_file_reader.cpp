// Reading the scene files: the block dispatcher of eScene, the entity blocks,
// the entity references and the links and tags left for eScene::Init.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "core/tags.h"
#include "dda/server.h"
#include "device/sound/media_manager.h"
#include "entity/entity_names.h"
#include "entity/extenders/extender.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "io/key_tree.h"
#include "io/keyword_list.h"
#include "io/localised_text.h"
#include "io/sdl_reader.h"
#include "render/camera_state.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/load_progress.h"
#include "scene/files/remap.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/link_to_place.h"
#include "scene/play/fog_of_war.h"
#include "scene/play/game_progress.h"
#include "scene/play/mission_timer.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/scene_storage.h"
#include "view/particle/particle_manager.h"

namespace {

// Turns the blocks of a scene file into changes of the running scene. eScene::Read takes one block
// at a time under this keyword list and hands it to ReadSceneBlock, which makes entities, fills in
// parts of existing ones or passes the block to its owner through SceneFileCalls. Records that
// name an entity look it up by its remapped identifier, so the entity's own block has to come
// first in the load. Links through two or more places, and tags, are kept in two lists that live
// between calls until ResolvePendingLinks and ResolvePendingTags work them off or ClearPending
// drops them.
eSDLKeyword* g_sceneKeywords = nullptr;
// The keyword objects are not used by name below: constructing them with the list head is what
// fills the list, so this must happen before the first scene file is read. The id given here is
// what the switches compare, so a new word needs its entry here, its id in eSceneKeyword and a
// case in ReadSceneBlock.
const eSDLKeyword g_kwEnvironment(g_sceneKeywords, "Environment", Scene::kSceneEnvironment);
const eSDLKeyword g_kwAzimuth(g_sceneKeywords, "Azimuth", Scene::kSceneAzimuth);
const eSDLKeyword g_kwEntity(g_sceneKeywords, "Entity", Scene::kSceneEntity);
const eSDLKeyword g_kwHuman(g_sceneKeywords, "Human", Scene::kSceneHuman);
const eSDLKeyword g_kwClip(g_sceneKeywords, "Clip", Scene::kSceneClip);
const eSDLKeyword g_kwClips(g_sceneKeywords, "Clips", Scene::kSceneClips);
const eSDLKeyword g_kwClipForAll(g_sceneKeywords, "ClipForAll", Scene::kSceneClipForAll);
const eSDLKeyword g_kwHelpers(g_sceneKeywords, "Helpers", Scene::kSceneHelpers);
const eSDLKeyword g_kwLand(g_sceneKeywords, "Land", Scene::kSceneLand);
const eSDLKeyword g_kwCovers(g_sceneKeywords, "Covers", Scene::kSceneCovers);
const eSDLKeyword g_kwPlayers(g_sceneKeywords, "Players", Scene::kScenePlayers);
const eSDLKeyword g_kwUser(g_sceneKeywords, "User", Scene::kSceneUser);
const eSDLKeyword g_kwLink(g_sceneKeywords, "Link", Scene::kSceneLink);
const eSDLKeyword g_kwLinkTrailer(g_sceneKeywords, "LinkTrailer", Scene::kSceneLinkTrailer);
const eSDLKeyword g_kwInventory(g_sceneKeywords, "Inventory", Scene::kSceneInventory);
const eSDLKeyword g_kwSlicer(g_sceneKeywords, "Slicer", Scene::kSceneSlicer);
const eSDLKeyword g_kwTags(g_sceneKeywords, "Tags", Scene::kSceneTags);
const eSDLKeyword g_kwBullets(g_sceneKeywords, "Bullets", Scene::kSceneBullets);
const eSDLKeyword g_kwParticleManager(g_sceneKeywords, "ParticleManager", Scene::kSceneParticleManager);
const eSDLKeyword g_kwMusic(g_sceneKeywords, "Music", Scene::kSceneMusic);
const eSDLKeyword g_kwCurrentObjective(g_sceneKeywords, "CurrentObjective", Scene::kSceneCurrentObjective);
const eSDLKeyword g_kwTimer(g_sceneKeywords, "Timer", Scene::kSceneTimer);
const eSDLKeyword g_kwQuant(g_sceneKeywords, "Quant", Scene::kSceneQuant);
const eSDLKeyword g_kwBrain(g_sceneKeywords, "Brain", Scene::kSceneBrain);
const eSDLKeyword g_kwSensor(g_sceneKeywords, "Sensor", Scene::kSceneSensor);
const eSDLKeyword g_kwGameProgress(g_sceneKeywords, "GameProgress", Scene::kSceneGameProgress);
const eSDLKeyword g_kwDamages(g_sceneKeywords, "Damages", Scene::kSceneDamages);
const eSDLKeyword g_kwSquads(g_sceneKeywords, "Squads", Scene::kSceneSquads);
const eSDLKeyword g_kwControl(g_sceneKeywords, "Control", Scene::kSceneControl);
const eSDLKeyword g_kwSubmission(g_sceneKeywords, "Submission", Scene::kSceneSubmission);
const eSDLKeyword g_kwThreads(g_sceneKeywords, "Threads", Scene::kSceneThreads);
const eSDLKeyword g_kwCamera(g_sceneKeywords, "Camera", Scene::kSceneCamera);
const eSDLKeyword g_kwFog(g_sceneKeywords, "Fog", Scene::kSceneFog);
const eSDLKeyword g_kwTo(g_sceneKeywords, "To", Scene::kSceneTo);
const eSDLKeyword g_kwEntityManager(g_sceneKeywords, "EntityManager", Scene::kSceneEntityManager);
const eSDLKeyword g_kwMessageHistory(g_sceneKeywords, "MessageHistory", Scene::kSceneMessageHistory);
const eSDLKeyword g_kwStatistics(g_sceneKeywords, "Statistics", Scene::kSceneStatistics);
const eSDLKeyword g_kwVisibilityRefresh(g_sceneKeywords, "VisibilityRefresh", Scene::kSceneVisibilityRefresh);
const eSDLKeyword g_kwHidden(g_sceneKeywords, "Hidden", Scene::kSceneHidden);
const eSDLKeyword g_kwRandom(g_sceneKeywords, "Random", Scene::kSceneRandom);

// The name of the extender that Slicer blocks fill.
const eTag& SlicerExtenderTag() {
  // Made on the first call and never freed, so the reference handed out stays valid until the
  // program ends.
  static const eTag* tag = new eTag("slicer");
  return *tag;
}

// The identifier and the root of the reference are already remapped when they are stored, so
// resolving them later must not remap them again.
struct ePendingLink {
  uint16_t entity;
  Scene::eEntityReference place;
};
struct ePendingTags {
  eTags tags;
  Scene::eEntityReference entity;
};
std::vector<ePendingLink>& PendingLinks() {
  static std::vector<ePendingLink> links;
  return links;
}
// Unlike the links, entries here can outlive a resolving pass: those whose entity was not found
// stay when ResolvePendingTags is called without a report.
std::vector<ePendingTags>& PendingTags() {
  static std::vector<ePendingTags> tags;
  return tags;
}

uint16_t ReadRemappedId(eSDLReader& reader) {
  // Only the low 16 bits are kept, so -1 in the file becomes 0xFFFF and 65537 becomes 1. The cut
  // comes before the remapping, which works on the 16-bit identifier in place.
  auto id = static_cast<uint16_t>(reader.GetInt());
  Scene::RemapEntityId(id);
  return id;
}

// A Link read at once or resolved in Init.
void ResolveLink(uint16_t id, const Scene::eEntityReference& reference) {
  eGameEntity* entity = Scene::FindEntity(id);
  if (!entity) {
    ERROR_WARNING_FMT(eFormat("Link failed: no entity to link %04x") << static_cast<int32_t>(id));
    return;
  }
  // Resolve fills the place only when it succeeds. A reference that leads nowhere leaves the
  // entity unlinked without a message here, while a missing entity has been reported above.
  int32_t place = -1;
  if (eGameEntity* target = reference.Resolve(&place)) (void)Entity::LinkToPlace(entity, target, place);
}

// The block holds the identifier of the entity to link, then the reference to its new place. The
// number of place names decides what happens: none is refused with a warning, one is linked at
// once, two or more wait.
void ReadLinkBlock(eSDLReader& reader) {
  const uint16_t id = ReadRemappedId(reader);
  Scene::eEntityReference reference;
  reference.Read(reader);
  if (reference.places.empty()) {
    // The writer never makes one: a reference without a place cannot say
    // where the entity goes.
    ERROR_WARNING_FMT(eFormat("Link failed: no place to link %04x") << static_cast<int32_t>(id));
    return;
  }
  // With the names "a" "b" the target is whatever sits in place "a" of the root, and that occupant
  // may itself be linked only by a later block. A single name needs just the root entity, so it
  // can be linked now.
  if (reference.places.size() >= 2) {
    PendingLinks().push_back({id, std::move(reference)});
    return;
  }
  ResolveLink(id, reference);
}

void ReadLinkTrailer(eSDLReader& reader) {
  // The file gives the trailer first and the tractor second, while LinkTrailer below takes them
  // the other way round. Both identifiers are read before either lookup, so the block is used up
  // even when an entity is missing.
  const uint16_t trailerId = ReadRemappedId(reader);
  const uint16_t tractorId = ReadRemappedId(reader);
  eGameEntity* trailer = Scene::FindEntity(trailerId);
  eGameEntity* tractor = Scene::FindEntity(tractorId);
  if (trailer && tractor) {
    Entity::eLinker::LinkTrailer(tractor, trailer, false);
    return;
  }
  ERROR_WARNING_FMT(eFormat("LinkTrailer failed - %04x to %04x")
                    << static_cast<int32_t>(trailerId) << static_cast<int32_t>(tractorId));
}

// Inventory, Slicer, Brain and Sensor: the rest of the block goes to a part
// of the entity the reference names.
void ReadEntityPart(eSDLReader& reader, int32_t keyword) {
  // The reference stands first in the block and is read here; what follows it is left in the
  // reader for the owner of the part.
  Scene::eEntityReference reference;
  reference.Read(reader);
  eGameEntity* entity = reference.Resolve(nullptr);
  if (!entity) {
    // With true, the skip stops before the block's end, which the caller still expects.
    // ReadSavedGameTime passes false and expects no end afterwards.
    reader.SkipBlock(true);
    return;
  }
  const bool wantsActor = keyword == Scene::kSceneBrain || keyword == Scene::kSceneSensor;
  eActor* actor = wantsActor ? Scene::ActorCalls().fromEntity(entity) : nullptr;
  // Brains and sensors need the entity to be an actor, as the actor service tells; inventories and
  // slicers need only the game entity bit in its kind.
  const bool fits = wantsActor ? actor != nullptr : (entity->GetKind() & eEntity::KindGameEntity) != 0;
  if (!fits) {
    ERROR_WARNING_FMT(eFormat("Unsupported entity type for link %s") << Entity::GetDebugName(entity));
    reader.SkipBlock(true);
    return;
  }
  Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
  switch (keyword) {
    case Scene::kSceneInventory:
      calls.readInventory(entity, reader);
      break;
    case Scene::kSceneSlicer: {
      // The record of the cuts made: the extender is made when the entity
      // has none yet (an unknown kind is the entities' fatal error).
      (void)entity->ReadExtender(reader, SlicerExtenderTag());
      break;
    }
    case Scene::kSceneBrain:
      calls.readBrain(actor, reader);
      break;
    // Only the Sensor keyword gets here: ReadSceneBlock calls this for four keywords, and the
    // other three have their own cases.
    default:
      calls.readSensor(actor, reader);
      break;
  }
}

// The tags come before the reference in the block. The reference is not followed yet, because it
// may lead through a place whose occupant arrives with a later link.
void ReadTagsBlock(eSDLReader& reader) {
  ePendingTags pending;
  pending.tags.Load(reader, false);
  pending.entity.Read(reader);
  PendingTags().push_back(std::move(pending));
}

// Clip and Clips: the regions read, recomputed, and none for all players.
void ReadClipsBlock(eSDLReader& reader, bool obsolete) {
  Scene::eClippers& clippers = Scene::Clippers();
  // The old Clip block describes a single region, which is unpacked into the first one of the
  // list; EnsureAuto runs before front() is used for that reason. Clips unpacks the whole list.
  if (obsolete) {
    clippers.EnsureAuto();
    DDA::Unpack(*clippers.front(), reader);
  } else {
    DDA::Unpack(clippers, reader);
  }
  clippers.Recompute();
  // This clears the region for all players after every Clip or Clips block, so a ClipForAll block
  // has effect only when it comes after them in the file.
  clippers.SetForAll(eTag());
  if (obsolete) ERROR_WARNING("Obsolete block clip. Resave map");
}

eTag ReadSceneName(eSDLReader& reader) {
  const std::string name = reader.GetString();
  // An empty string gives the default tag instead of a tag made from empty text.
  return name.empty() ? eTag() : eTag(name);
}

void ReadCameraBlock(eSDLReader& reader) {
  eCameraState state;
  DDA::Unpack(state, reader);
  // The state is applied before the camera paths are told, so that whoever hears the call finds
  // the restored camera in place.
  state.Apply(false);
  Scene::SceneFileCalls().cameraRestored();
}

void ReadSceneBlock(eSDLReader& reader, int32_t keyword) {
  // The keyword has been consumed by the caller, which goes on to expect the block's end. Each
  // case therefore has to use up the block's whole content and leave the end itself unread.
  Scene::eSceneFileCalls& calls = Scene::SceneFileCalls();
  switch (keyword) {
    case Scene::kSceneEnvironment: {
      const eTag name = ReadSceneName(reader);
      Scene::Environment::ApplyPreset(name);
      break;
    }
    case Scene::kSceneAzimuth:
      Scene::SetAzimuth(reader.GetFloat());
      break;
    case Scene::kSceneEntity:
    case Scene::kSceneHuman:
    case Scene::kSceneLand:
      Scene::ReadEntity(reader, keyword);
      break;
    case Scene::kSceneClip:
    case Scene::kSceneClips:
      ReadClipsBlock(reader, keyword == Scene::kSceneClip);
      break;
    case Scene::kSceneClipForAll:
      Scene::Clippers().SetForAll(ReadSceneName(reader));
      break;
    case Scene::kSceneHelpers:
      calls.readHelpers(reader);
      break;
    case Scene::kSceneCovers:
      calls.readCovers(reader);
      break;
    case Scene::kScenePlayers:
      Scene::LoadPlayers(reader);
      break;
    case Scene::kSceneLink:
      ReadLinkBlock(reader);
      break;
    case Scene::kSceneLinkTrailer:
      ReadLinkTrailer(reader);
      break;
    case Scene::kSceneInventory:
    case Scene::kSceneSlicer:
    case Scene::kSceneBrain:
    case Scene::kSceneSensor:
      ReadEntityPart(reader, keyword);
      break;
    case Scene::kSceneTags:
      ReadTagsBlock(reader);
      break;
    case Scene::kSceneBullets:
      calls.readBullets(reader);
      break;
    case Scene::kSceneDamages:
      calls.readDamages(reader);
      break;
    case Scene::kSceneSquads:
      calls.readSquads(reader);
      break;
    case Scene::kSceneControl:
      calls.readControl(reader);
      break;
    case Scene::kSceneThreads:
      calls.readThreads(reader);
      break;
    case Scene::kSceneTimer:
      Scene::MissionTimer::Load(reader);
      break;
    case Scene::kSceneGameProgress:
      Scene::GameProgress::Load(reader);
      break;
    case Scene::kSceneFog:
      Scene::FogOfWar::Load(reader);
      break;
    case Scene::kSceneMusic:
      Device::Media::Manager().Load(reader);
      break;
    case Scene::kSceneQuant:
      Core::GetQuantControl().Read(reader);
      // Only a mission written while play ran holds the game time: in a
      // saved game that means its mission has started.
      if (Scene::Record().loadingGame) {
        if (eScene* scene = Scene::GetCurrent()) scene->SetMissionUnderway();
      }
      break;
    case Scene::kSceneHidden:
      if (eScene* scene = Scene::GetCurrent()) scene->ReadHidden(reader);
      break;
    case Scene::kSceneVisibilityRefresh:
      if (eScene* scene = Scene::GetCurrent()) scene->ReadVisibilityRefresh(reader);
      break;
    case Scene::kSceneRandom:
      if (eScene* scene = Scene::GetCurrent()) scene->ReadGameRandom(reader);
      break;
    case Scene::kSceneParticleManager:
      // The manager is made by the first such block when there is none. The next line uses
      // Current() without a check, so SetParticleManager has to make the new one current.
      if (!eParticleManager::Current()) Scene::SetParticleManager(eParticleManager::Create());
      eParticleManager::Current()->ReadParticles(reader);
      break;
    case Scene::kSceneCurrentObjective: {
      const int32_t objective = reader.GetInt();
      // The objective is set only when it differs, so the tasks hear no change that did not
      // happen. With no objectives service bound, getObjective gives -1, and a file holding -1
      // then sets nothing.
      if (objective != calls.getObjective()) calls.setObjective(objective);
      break;
    }
    case Scene::kSceneCamera:
      ReadCameraBlock(reader);
      break;
    case Scene::kSceneEntityManager:
      calls.readEntityManager(reader);
      break;
    case Scene::kSceneMessageHistory:
      calls.readMessageHistory(reader);
      break;
    case Scene::kSceneStatistics:
      calls.readStatistics(reader);
      break;
    default:
      // User, Submission, To: recognised, and must be empty; the block end
      // that the caller expects says so.
      break;
  }
}

// The description's prototype made into a new entity of the scene.
tRef<eGameEntity> InstanceOfPrototype(eEntity* prototype) {
  tRef<eResource> instance = prototype->Instance(eResource::CopyFlag);
  // A prototype whose copy is not a game entity gives an empty reference. The new reference is
  // taken before the local one to the copy goes, so the copy survives the return.
  auto* entity = dynamic_cast<eGameEntity*>(instance.Get());
  return tRef<eGameEntity>(entity);
}

}  // namespace

// Identifiers are taken until the first token that is not an integer, so an empty block adds none.
// They are appended to what savedHidden_ already holds, each remapped so that it matches the
// entities of this load.
void eScene::ReadHidden(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::Int)) savedHidden_.push_back(ReadRemappedId(reader));
}

void eScene::ReadGameRandom(eSDLReader& reader) {
  // The seed comes first, then the count. Both pass through a signed integer and are cast back, so
  // a value above 2147483647 that was written as a negative number is restored: -1 becomes
  // 4294967295.
  const auto seed = static_cast<uint32_t>(reader.GetInt());
  const auto count = static_cast<uint32_t>(reader.GetInt());
  savedRandom_ = eRandom(seed, count);
}

// Only the block phase is handled here; other phases, and blocks that do not begin with a scene
// keyword, go to eResource.
void eScene::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  // The list has to be pushed before the peek, since a word counts as a keyword only while its
  // list is in force. Each path pops it again; the fallback does so before the base class reads,
  // so that eResource does not see scene words as keywords.
  reader.PushKeywordList(g_sceneKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  ReadSceneBlock(reader, keyword);
  reader.PopKeywordList();
}

namespace Scene {

const eSDLKeyword* SceneKeywords() { return g_sceneKeywords; }

// The walk does not stop at the Quant block but goes on through the remaining ones, leaving the
// reader at the end of the outer block. Unlike the Quant case of ReadSceneBlock, it does not mark
// the mission as under way.
void ReadSavedGameTime(eSDLReader& reader) {
  reader.PushKeywordList(g_sceneKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.Peek(eSDLToken::Keyword, kSceneQuant)) {
      (void)reader.GetKeywordId();
      Core::GetQuantControl().Read(reader);
      reader.ExpectBlockEnd();
    } else {
      (void)reader.SkipBlock(false);
    }
  }
  reader.PopKeywordList();
}

void eEntityReference::Read(eSDLReader& reader) {
  // Clearing first keeps names of an earlier read out of a reused reference, above all for the
  // bare form, which returns without touching the list again.
  places.clear();
  if (!reader.Peek(eSDLToken::BlockStart)) {
    root = ReadRemappedId(reader);
    return;
  }
  reader.ExpectBlockStart();
  root = ReadRemappedId(reader);
  while (reader.Peek(eSDLToken::String)) places.emplace_back(reader.GetString());
  reader.ExpectBlockEnd();
}

// Takes the root 5 with the names "a" "b". Without `place`, the walk makes two steps and returns
// the occupant of "b" inside the occupant of "a". With `place`, it makes one step, returns the
// occupant of "a" and stores the index of its place "b", whether or not anything sits there.
eGameEntity* eEntityReference::Resolve(int32_t* place) const {
  eGameEntity* current = FindEntity(root);
  // Besides refusing a reference without a place, this keeps the size minus one below from
  // wrapping round to a huge count and back() from being called on an empty list.
  if (place && places.empty()) return nullptr;
  const size_t walk = place ? places.size() - 1 : places.size();
  for (size_t i = 0; current && i < walk; ++i) {
    const int16_t index = current->GetPlacer().FindPlaceIndexByTag(places[i]);
    // An unknown name ends the walk here. A known but empty place gives a null occupant, which
    // ends it through the loop's condition.
    if (!current->GetPlacer().IsValidPlace(index)) return nullptr;
    current = current->GetPlacer().GetPlaces()[static_cast<size_t>(index)].GetOccupant();
  }
  if (!current || !place) return current;
  const int16_t index = current->GetPlacer().FindPlaceIndexByTag(places.back());
  if (!current->GetPlacer().IsValidPlace(index)) return nullptr;
  *place = index;
  return current;
}

// The switch only finds or makes the entity; the common tail below sets its layer, loads the
// block's content and registers it. The steps keep that order, so the scene receives an entity
// that is already filled in.
eGameEntity* ReadEntity(eSDLReader& reader, int32_t keyword) {
  tRef<eGameEntity> entity;
  eSceneFileCalls& calls = SceneFileCalls();
  switch (keyword) {
    case kSceneEntity: {
      // The level's renaming comes before the lookup, so the warning below shows the replacement
      // name and not the one in the file.
      const std::string name = Remap::Apply(reader.GetString());
      if (eEntity* prototype = Entity::Raw::GetPrototype(name)) {
        entity = InstanceOfPrototype(prototype);
      } else {
        ERROR_WARNING_FMT(eFormat("can't spawn entity %1%") << name);
        reader.SkipBlock(true);
      }
      break;
    }
    case kSceneHuman: {
      const eTag breed(Remap::Apply(reader.GetString()));
      // The block names only the breed. The body is the one prototype that the registry key
      // "editor/human_model" names, the same for every human, and so a missing model is an error
      // here, where an unknown Entity is just skipped.
      eRegistry::eKey key("editor/human_model");
      const std::string model = key.Exists() ? key.GetNode()->value : std::string();
      eEntity* prototype = Entity::Raw::GetPrototype(model);
      if (!prototype) ERROR_RAISE(eFormat("Can't spawn human model - %s") << model);
      entity = InstanceOfPrototype(prototype);
      if (!entity || !(entity->GetKind() & eEntity::KindHuman)) {
        ERROR_RAISE(eFormat("Human model %s is not a human class") << model);
      }
      // The breed is handed over before Load reads the rest of the block.
      calls.setBreed(entity.Get(), breed);
      break;
    }
    case kSceneLand:
      if (eScene* scene = GetCurrent()) {
        // The land belongs to the scene, so no prototype is looked up: the scene makes it, and the
        // block is then loaded into it like that of any other entity.
        scene->CreateLand(true);
        entity = tRef<eGameEntity>(scene->GetLand());
      }
      break;
    default:
      ERROR_RAISE(eFormat("unexpected token"));
  }
  // The progress moves on even when no entity was made, so it counts the blocks read and not the
  // entities gained.
  LoadProgress::Advance(Core::GetText("loading/entities"), 1.0f);
  if (!entity) return nullptr;
  // The layer is set before the load and comes from the record of the load under way, not from the
  // block's keyword.
  entity->SetLayer(Record().loadOrigin);
  entity->Load(reader);
  RegisterEntity(entity.Get(), true);
  return entity.Get();
}

void ResolvePendingLinks() {
  std::vector<ePendingLink> links;
  // The swap empties the shared list before any link is made, so a link that fails is not tried
  // again. The links are made in one pass in file order: one through "a" "b" finds its target only
  // if the occupant of "a" was linked at once or by an earlier entry.
  links.swap(PendingLinks());
  for (const ePendingLink& link : links) ResolveLink(link.entity, link.place);
}

void ResolvePendingTags(bool report) {
  std::vector<ePendingTags>& pending = PendingTags();
  // The test also does the work: it gives the tags to each entity it finds and has that entry
  // removed. std::erase_if calls it once per entry, so no entity gets the same entry twice.
  std::erase_if(pending, [](const ePendingTags& pair) {
    eGameEntity* entity = pair.entity.Resolve(nullptr);
    if (entity) entity->SetTags(pair.tags);
    return entity != nullptr;
  });
  // Without a report the entries left over are kept for another call; with it, one warning stands
  // for all of them and they are dropped.
  if (report && !pending.empty()) {
    ERROR_WARNING("Not all entities will get their tags");
    pending.clear();
  }
}

// The lists are static and outlast a load. Entries left from a failed one would be resolved
// against the entities of the next, where the same identifiers may belong to others.
void ClearPending() {
  PendingLinks().clear();
  PendingTags().clear();
}

size_t PendingLinkCount() { return PendingLinks().size(); }
size_t PendingTagCount() { return PendingTags().size(); }

eSceneFileCalls::eSceneFileCalls() : eServiceGroup("Scene file owners (for the scene)") {}

void eSceneFileCalls::SkipBlock(eSDLReader& reader) { reader.SkipBlock(true); }

eSceneFileCalls& SceneFileCalls() {
  // Built on the first call, so it can be used while other static objects are still being set up,
  // and never deleted, so that it outlasts them.
  static auto* group = new eSceneFileCalls;
  return *group;
}

namespace {
// Setting this up at program start also creates the group, before any scene file is read.
const Core::eReportedGroups g_reportedSceneFileGroup{&SceneFileCalls()};
}  // namespace

}  // namespace Scene
