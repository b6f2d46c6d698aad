// The scene files: a level's map file, each of its mission files and a saved
// game's game file, all in the text data language. A file is one outer block
// whose first word is its signature ("map", "mission", "game"), then one
// block per thing the level keeps, each under a word of the scene keyword
// list (names matched without regard to case).
//
// Reading goes through eScene::Read, which dispatches every block to its
// owner. Entities are made from their descriptions' prototypes and register
// with the scene as they are read; the records that refer to entities
// (links, trailers, tags, inventories, slicers, brains, sensors) name them by
// identifier, passed through Scene::RemapEntityId as soon as it is read so
// a reference follows an entity whose identifier had to change in this
// load. Links that go through more than one place, and tags, wait until
// eScene::Init (ResolvePendingLinks, ResolvePendingTags), when every file is
// read and every entity exists.
//
// Writing goes through eScene::WriteMap, WriteMission and WriteGame; the
// save flags (scene_record.h) decide how much runtime state goes in. Blocks
// marked optional are dropped by the writer when their owner wrote nothing.
//
// Owners above the scene (mission objects, covers, squads, bullets, damage,
// game control, threads, the objective, the message history, statistics,
// the entity manager, inventories, brains, sensors, human breeds) are
// reached through eSceneFileCalls. Unbound, a reader skips its block's
// content and a writer writes nothing, so the file stays well formed and a
// load goes on without that part.
//
// Main thread (the quant step).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"

class eActor;
class eEntity;
class eScene;
class eGameEntity;
class eSDLKeyword;
class eSDLReader;
class eSDLWriter;

namespace Scene {

// The scene keyword list and its ids.
enum eSceneKeyword : int32_t {
  kSceneEnvironment = 313,
  kSceneAzimuth = 314,
  kSceneEntity = 315,
  kSceneHuman = 316,
  kSceneClip = 317,
  kSceneClips = 318,
  kSceneClipForAll = 319,
  kSceneHelpers = 320,
  kSceneLand = 321,
  kSceneCovers = 322,
  kScenePlayers = 323,
  kSceneUser = 324,
  kSceneLink = 325,
  kSceneLinkTrailer = 326,
  kSceneInventory = 327,
  kSceneSlicer = 328,
  kSceneTags = 329,
  kSceneBullets = 330,
  kSceneParticleManager = 331,
  kSceneMusic = 332,
  kSceneCurrentObjective = 333,
  kSceneTimer = 334,
  kSceneQuant = 335,
  kSceneBrain = 336,
  kSceneSensor = 337,
  kSceneGameProgress = 338,
  kSceneDamages = 339,
  kSceneSquads = 340,
  kSceneControl = 341,
  kSceneSubmission = 342,
  kSceneThreads = 343,
  kSceneCamera = 344,
  kSceneFog = 345,
  kSceneTo = 346,
  kSceneEntityManager = 347,
  kSceneMessageHistory = 348,
  kSceneStatistics = 349,
  kSceneVisibilityRefresh = 350,
  kSceneHidden = 351,
  kSceneRandom = 352,
};
const eSDLKeyword* SceneKeywords();
// The blocks of a mission file (the reader inside its outer block) read for
// the game time alone: its Quant block is read, every other block skipped.
// A saved game's load runs it before the map file, whose deadlines count
// from that time.
void ReadSavedGameTime(eSDLReader& reader);

// Entity modes of the writers: bit 0 the map's entities, bit 1 the others.
inline constexpr int32_t kModeMap = 1;
inline constexpr int32_t kModeMission = 2;

// Save-flag bits the writers read.
inline constexpr uint32_t kSaveMapLayer = 1u << 0;
inline constexpr uint32_t kSaveRuntime = 1u << 1;
inline constexpr uint32_t kSaveLinked = 1u << 6;
inline constexpr uint32_t kSaveHumanExtra = 1u << 8;

// A record naming an entity, or an entity inside the places of others: the
// root entity's identifier and the place names that lead from it down
// through the placers (each name a place of the current entity whose
// occupant becomes the current entity). Written as the bare identifier when
// there are no names, else as a block of the identifier and the names.
struct eEntityReference {
  uint16_t root = 0xFFFF;
  std::vector<eTag> places;

  // Either form; the identifier is remapped, the names lower-cased and
  // interned.
  void Read(eSDLReader& reader);
  void Write(eSDLWriter& writer) const;
  // Climbs from the entity through its parents while it sits in a place,
  // stopping at an entity written in this save (except at the first step
  // of a reference made for a link).
  static eEntityReference FromEntity(const eGameEntity* entity, bool forLink);
  // The entity reached, or null. With `place`, the walk stops before the
  // last name, which must name a place of the entity reached: its index.
  eGameEntity* Resolve(int32_t* place) const;
};

// A whole scene file: the outer block, its signature, the blocks one of the
// scene's writers gives, the outer block's end.
void WriteSceneFile(eSDLWriter& writer, const char* signature, eScene& scene, void (eScene::*write)(eSDLWriter&));

// Blocks Entity, Human and Land (the reader just past the keyword): the new
// entity, registered with the scene, or null when its description is
// unknown (the block skipped with a warning).
eGameEntity* ReadEntity(eSDLReader& reader, int32_t keyword);

// Writes one Entity or Human block; whether the entity counts as written.
bool WriteEntity(eSDLWriter& writer, eGameEntity* entity, int32_t mode);
// The same with the text of its progress step ("storing/entities") looked
// up by the caller, once for a whole list.
bool WriteEntity(eSDLWriter& writer, eGameEntity* entity, int32_t mode, const std::string& progressText);
// Whether writing the entity and its inventory would write anything.
bool EntityWritesSomething(eGameEntity* entity);
// Whether the entity was written in the save under way.
bool IsWrittenInThisSave(const eGameEntity* entity);

// The links through two or more places and the tags the files left for
// eScene::Init; both lists are emptied.
void ResolvePendingLinks();
void ResolvePendingTags(bool report);
// Forgets both lists (a load that failed).
void ClearPending();
size_t PendingLinkCount();
size_t PendingTagCount();

// What the scene files read and write of owners above the scene.
struct eSceneFileCalls : Core::eServiceGroup {
  eSceneFileCalls();

  using eReadBlock = Core::tService<void(eSDLReader& reader)>;
  using eWriteBlock = Core::tService<void(eSDLWriter& writer)>;

  // The mission objects; the writers pass mode 1 (the map's) or 2.
  eReadBlock readHelpers{*this, "Helper::Load", "the mission objects of scene files are skipped", SkipBlock};
  Core::tService<void(eSDLWriter& writer, int32_t mode)> writeHelpers{*this, "Helper::Save"};
  eReadBlock readCovers{*this, "Cover::eBase::Read", "no cover base is read", SkipBlock};
  eWriteBlock writeCovers{*this, "Cover::eBase::Write"};
  eReadBlock readSquads{*this, "Actor::Squads::Read", "no squads are read", SkipBlock};
  Core::tService<void(eSDLWriter& writer, int32_t mode)> writeSquads{*this, "Actor::Squads::Write"};
  eReadBlock readBullets{*this, "Actor::Bullets::Load", "no bullets are read", SkipBlock};
  eWriteBlock writeBullets{*this, "Actor::Bullets::Save"};
  eReadBlock readDamages{*this, "Damage::LoadEffects", "no damage effects are read", SkipBlock};
  eWriteBlock writeDamages{*this, "Damage::SaveEffects"};
  eReadBlock readControl{*this, "GameControl::Read", "no game control state is read", SkipBlock};
  eWriteBlock writeControl{*this, "GameControl::Write"};
  eReadBlock readThreads{*this, "Helper::Threads::Read", "no mission threads are read", SkipBlock};
  eWriteBlock writeThreads{*this, "Helper::Threads::Write"};
  eReadBlock readMessageHistory{*this, "Scene::eMessageHistory::Read", "no message history is read", SkipBlock};
  eWriteBlock writeMessageHistory{*this, "Scene::eMessageHistory::Write"};
  eReadBlock readStatistics{*this, "Scene::Stats::eCollector::Read", "no statistics are read", SkipBlock};
  eWriteBlock writeStatistics{*this, "Scene::Stats::eCollector::Write"};
  eReadBlock readEntityManager{*this, "eEntityManager::Read", "no entity manager state is read", SkipBlock};
  eWriteBlock writeEntityManager{*this, "eEntityManager::Write"};
  // The current objective (-1 none) and its change, which the tasks hear.
  Core::tService<int32_t()> getObjective{*this, "Helper::eTasks::GetCurrentObjective", "no objectives",
                                         [] { return -1; }};
  Core::tService<void(int32_t index)> setObjective{*this, "Helper::eTasks::SetCurrentObjective"};
  // The camera paths hear that a saved camera was put back.
  Core::eCall cameraRestored{*this, "Helper::Camera::eTrajectories::SetCameraRestored"};
  // An entity's inventory: read with the entity current, written against
  // the prototype's, and whether it holds anything.
  Core::tService<void(eGameEntity* entity, eSDLReader& reader)> readInventory{
      *this, "Inventory::Read", "inventories are not read",
      [](eGameEntity*, eSDLReader& reader) { SkipBlock(reader); }};
  Core::tService<void(eSDLWriter& writer, eGameEntity* entity, const eGameEntity* prototype)> writeInventory{
      *this, "Inventory::Write"};
  Core::tService<bool(const eGameEntity* entity)> hasInventory{*this, "Inventory::HoldsSomething"};
  // An actor's brain and sensor, with the actor current.
  Core::tService<void(eActor* actor, eSDLReader& reader)> readBrain{
      *this, "Actor::eBrain::Read", "brains are not read", [](eActor*, eSDLReader& reader) { SkipBlock(reader); }};
  Core::tService<void(eSDLWriter& writer, eActor* actor)> writeBrain{*this, "Actor::eBrain::Write"};
  Core::tService<void(eActor* actor, eSDLReader& reader)> readSensor{
      *this, "Actor::eSensor::Read", "sensors are not read", [](eActor*, eSDLReader& reader) { SkipBlock(reader); }};
  Core::tService<void(eSDLWriter& writer, eActor* actor)> writeSensor{*this, "Actor::eSensor::Write"};
  // A human's breed: given after its block is read, asked when it is
  // written.
  Core::tService<void(eGameEntity* human, const eTag& breed)> setBreed{*this, "eHuman::SetBreedTag",
                                                                       "humans keep no breed"};
  Core::tService<std::string(const eGameEntity* human)> getBreed{*this, "eHuman::GetBreedName"};
  // The level's renaming of descriptions and breeds.
  Core::tService<std::string(const std::string& name)> remapName{*this, "Scene::Remap::Apply", "names are not remapped",
                                                                 [](const std::string& name) { return name; }};

  // The stand-in of a block reader: the block's content is passed over.
  static void SkipBlock(eSDLReader& reader);
};
eSceneFileCalls& SceneFileCalls();

}  // namespace Scene
