#include "scene/files/scene_manager.h"

#include <memory>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "dda/handlers.h"
#include "device/sound/media_manager.h"
#include "io/file_set.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"
#include "platform/counted_ref.h"
#include "platform/posix_files.h"
#include "render/image/bitmap_manager.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/load_progress.h"
#include "scene/files/preload.h"
#include "scene/files/remap.h"
#include "scene/files/save_info.h"
#include "scene/files/save_slot.h"
#include "scene/files/scene_file.h"
#include "scene/files/screenshot_view.h"
#include "scene/id_registries.h"
#include "scene/play/difficulty.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "startup/mod.h"

namespace Scene {

namespace {

constexpr int kEventShutdown = 4;
constexpr uint32_t kSaveFlagsMap = 1;
constexpr uint32_t kSaveFlagsMission = 15;
constexpr uint32_t kSaveFlagsGame = 303;

eManager*& InstalledManager() {
  static eManager* manager = nullptr;
  return manager;
}

bool ProbeInstalledManager(eManagerFacts& facts) {
  eManager* manager = InstalledManager();
  if (!manager) return false;
  facts.playing = manager->IsPlaying();
  facts.modeName = manager->GetModeName();
  facts.missionName = manager->Level().missionName;
  return true;
}

std::string ScreenshotOfInstalled() {
  eManager* manager = InstalledManager();
  return manager ? manager->GetScreenshotPath() : std::string();
}

void SendManagerEvent(int id, intptr_t param, const std::string* text = nullptr) {
  eEvent event;
  event.id = id;
  event.param = param;
  event.data = reinterpret_cast<intptr_t>(text);
  eEvent::Send(event);
}

void ManagerStep(const char* key, float amount) { LoadProgress::Advance(Core::GetText(key), amount); }

std::string NormalisedName(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  Platform::ToLowerInPlace(name);
  return name;
}

bool LevelFileExists(const std::string& name) {
  return !name.empty() && IO::Repository::FindDiskPath(name).has_value();
}

// What a load pushed, popped again however it ends.
struct eLoadGuard {
  bool paused = false;
  std::string define;
  bool progress = false;

  void Unpause() {
    if (!paused) return;
    Core::GetQuantControl().PopState();
    paused = false;
  }
  void Finish() {
    Unpause();
    Record().levelFolder.clear();
    if (!define.empty()) ManagerCalls().removeDefine(define);
    define.clear();
    if (progress) LoadProgress::End();
    progress = false;
  }
};

// The current scene torn down and let go.
void DropCurrentScene() {
  tRef<eScene> scene(GetCurrent());
  if (!scene) return;
  scene->Destroy();
  SetCurrent(nullptr);
  // The current-scene pointer held the one reference the manager made.
  scene->Release();
}

// Reads one scene file of the job into the scene.
// While a level file is read, the level's folder is the current folder:
// relative names in a saved game's files mean the level's files.
class eLevelFolderPush {
 public:
  explicit eLevelFolderPush(const std::string& folder) : pushed_(!folder.empty()) {
    if (!pushed_) return;
    IO::System::PushPath(eResourceName(folder).ToFileName());
    Record().levelFolderPushed = true;
  }
  ~eLevelFolderPush() {
    if (!pushed_) return;
    Record().levelFolderPushed = false;
    IO::System::PopPath();
  }
  eLevelFolderPush(const eLevelFolderPush&) = delete;
  eLevelFolderPush& operator=(const eLevelFolderPush&) = delete;

 private:
  bool pushed_;
};

void ReadLevelFile(eScene& scene, const std::string& file, const std::string& levelFolder, const char* context,
                   const char* signature, int32_t origin, int event, bool quiet) {
  eDebugStack::eScopedText debug(std::string(context) + "\"" + file + "\"");
  Record().loadOrigin = origin;
  if (event && !quiet) SendManagerEvent(event, 0);
  {
    eSDLReader reader(eResourceName(file), signature);
    {
      const eLevelFolderPush folder(levelFolder);
      scene.Load(reader);
    }
    reader.Close();
  }
  Record().loadOrigin = 0;
  if (event && !quiet) {
    SendManagerEvent(event, 1);
  } else if (origin != 0) {
    // The registries end a file's identifier remaps on its event; a quiet
    // load ends them here so the next file's references mean what they say.
    ClearIdRemaps();
  }
}

// A saved game's mission file holds the game time the game was saved at;
// the map file, read before it, holds deadlines (the mission objects'
// schedules) written as the time left from then. The time is restored
// before the map is read, so that those deadlines count from it.
void RestoreSavedGameTime(const std::string& missionFile, const std::string& levelFolder) {
  eDebugStack::eScopedText debug("world: game time of \"" + missionFile + "\"");
  eSDLReader reader(eResourceName(missionFile), "mission");
  const eLevelFolderPush folder(levelFolder);
  ReadSavedGameTime(reader);
  reader.Close();
}

void WriteLevelFile(eScene& scene, const std::string& file, const char* signature, void (eScene::*write)(eSDLWriter&),
                    int before, int after, const eSaveJob& job) {
  const bool quiet = (job.flags & eSaveJob::Quiet) != 0;
  const std::string* previous = job.previousName.empty() ? nullptr : &job.previousName;
  const intptr_t hasPrevious = previous ? 1 : 0;
  if (before && !quiet) SendManagerEvent(before, hasPrevious, previous);
  eSDLWriter writer{eResourceName(file)};
  WriteSceneFile(writer, signature, scene, write);
  // The writer stores the file when it closes: what follows a saved file
  // (the map's grass beside it) must find it there, and a file that could
  // not be stored is never reported saved.
  writer.Close();
  if (after && !quiet) SendManagerEvent(after, hasPrevious, previous);
}

// The journal of a map's file set: beside the disk file the map is written
// to.
std::string MapFilesJournal(const std::string& mapFile) {
  return IO::Repository::GetWritePath(eResourceName(mapFile)) + ".set" + IO::eFileStream::TemporarySuffix;
}

// A map or mission saved under a new name: a name that a level location
// would refuse is refused before anything is written.
void CheckNewLevelName(const std::string& name) {
  if (!eLevelLocation::IsValidName(name)) ERROR_RAISE(eFormat("Invalid level name \"%1%\"") << name);
}

}  // namespace

// --- eManager ----------------------------------------------------------------------------------

eManager::eManager(std::string modeName) : modeName_(std::move(modeName)) {}

eManager::~eManager() {
  if (InstalledManager() == this) InstalledManager() = nullptr;
}

void eManager::DDA_Handle() {
  std::string origin = origin_.ToString();
  const std::string before = origin;
  // A read from a file assigns without saying so: the text tells.
  if (DDA::Parameter<std::string>("origin", &origin) || origin != before) origin_.Parse(origin);
  DDA::Parameter<eTag>("difficulty", &difficulty_);
  DDA::Parameter<int32_t>("side", &side_);
}

void eManager::LoadLevel(const eLevelLocation& location) {
  ManagerCalls().clearMessageHistory();
  level_ = location;
  origin_ = location;
  Load(nullptr);
  StartPlay();
  eQuantControl& quant = Core::GetQuantControl();
  quant.BeginPause(eQuantControl::IdOf(this));
  quant.SingleStep();
  quant.EndPause(eQuantControl::IdOf(this));
}

void eManager::Unload() {
  Core::GetQuantControl().ResetSpeed();
  DropCurrentScene();
  ManagerCalls().purgeBitmaps();
  if (sceneModApplied_) {
    // The mod's files go back to their own names with the base tree, and
    // the user's mods go over it again.
    IO::Repository::RemountBase();
    (void)Mod::ApplyOptions();
    ManagerCalls().reinitMissionData();
    sceneModApplied_ = false;
  }
}

void eManager::Load(const eSaveJob* given) {
  Unload();
  eSaveJob job;
  if (given) {
    job = *given;
  } else {
    if (!level_.mapName.empty()) job.mapFile = level_.GetMapFile();
    job.missionFile = level_.GetMissionFile();
    job.levelFolder = level_.folder;
    job.textureKey = job.mapFile;
  }
  const bool quiet = (job.flags & eSaveJob::Quiet) != 0;
  if (!quiet) SendManagerEvent(kEventLoad, 0);
  if (level_.missionName.empty()) SetCurrentPlayer(ePlayerId(0));

  eLoadGuard guard;
  Record().levelFolder = job.levelFolder;
  try {
    Core::GetQuantControl().PushState(1);
    guard.paused = true;
    LoadProgress::BeginLoad();
    guard.progress = true;
    LoadProgress::AddTotal(5.0f);
    const std::string define = "dl_" + difficulty_.GetText();
    if (ManagerCalls().addDefine(define)) guard.define = define;
    ManagerCalls().ensureGameManagerMode();
    Remap::Load(level_);
    Difficulty::LoadAll(level_.folder);

    LoadWorld(job);

    guard.Unpause();
    GetCurrent()->Init();
    Remap::Clear();

    ManagerStep("loading/purging_resources", 1.0f);
    IO::Repository::Purge();
    Preload::Run();
    // Spawning and preloading drew from the game's generator: a saved game
    // goes on from the generator it was saved with.
    (void)GetCurrent()->RestoreGameRandom();
    ManagerStep("loading/interface", 1.0f);
    guard.Finish();
  } catch (...) {
    guard.Finish();
    Record().loadOrigin = 0;
    Record().loadingGame = false;
    ClearPending();
    Remap::Clear();
    DropCurrentScene();
    throw;
  }
  if (!quiet) SendManagerEvent(kEventLoad, 1);
}

void eManager::LoadWorld(const eSaveJob& job) {
  const bool quiet = (job.flags & eSaveJob::Quiet) != 0;
  if (!job.mapFile.empty()) RecoverMapFiles(job.mapFile);
  LoadProgress::AddTotal(4.0f);
  ManagerStep("loading/parsing_files", 0.0f);
  for (const std::string* file : {&job.mapFile, &job.missionFile, &job.gameFile}) {
    if (!file->empty()) LoadProgress::Estimate(eResourceName(*file));
  }
  Environment::ApplyPreset(eTag::Empty());
  if (SceneMod::Apply(job.levelFolder) > 0) {
    ManagerStep("loading/apply_scene_mod", 3.0f);
    sceneModApplied_ = true;
  }
  ManagerCalls().reinitMissionData();

  LoadProgress::AddTotal(5.0f);
  ManagerStep("loading/prepare_scene", 5.0f);
  auto* scene = new eScene();
  // The current-scene pointer holds this reference until Unload.
  scene->SetupWorld();
  SetCurrent(scene);

  Record().loadingGame = !job.gameFile.empty();
  if (Record().loadingGame && !job.mapFile.empty() && !job.missionFile.empty()) {
    RestoreSavedGameTime(job.missionFile, job.levelFolder);
  }
  if (!job.mapFile.empty()) {
    ManagerStep("loading/landscape", 1.0f);
    ManagerCalls().selectTextureSet(job.textureKey);
    ReadLevelFile(*scene, job.mapFile, job.levelFolder, "world: load map ", "map", 1, kEventMapRead, quiet);
  }
  if (!job.missionFile.empty()) {
    ReadLevelFile(*scene, job.missionFile, job.levelFolder, "world: load mission ", "mission", 2, kEventMissionRead,
                  quiet);
  }
  if (!job.gameFile.empty()) {
    // The saved game brings its own streams: those the old scene's teardown
    // paused go, as after a game's scene, also when no game runs (the
    // editor) to close them then.
    Device::Media::Manager().CloseIdle();
    ReadLevelFile(*scene, job.gameFile, job.levelFolder, "world: load game ", "game", 0, 0, quiet);
  }
  Record().loadingGame = false;
}

void eManager::Save(const eSaveJob& job) {
  eScene* scene = GetCurrent();
  if (!scene) return;
  const int32_t mode = (job.mapFile.empty() ? 0 : kModeMap) | (job.missionFile.empty() ? 0 : kModeMission);
  float count = 0.0f;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    const bool counts = entity->HasState(eEntity::StateStoreable) && !entity->HasState(eEntity::StateRemoved);
    const int32_t layer = entity->GetLayer() == 1 ? kModeMap : kModeMission;
    if (counts && (mode & layer)) count += 1.0f;
  }
  LoadProgress::AddTotal(count);
  if (!job.mapFile.empty()) {
    WriteLevelFile(*scene, job.mapFile, "map", &eScene::WriteMap, kEventMapSaving, kEventMapSaved, job);
  }
  if (!job.missionFile.empty()) {
    WriteLevelFile(*scene, job.missionFile, "mission", &eScene::WriteMission, kEventMissionSaving, kEventMissionSaved,
                   job);
  }
  if (!job.gameFile.empty()) WriteLevelFile(*scene, job.gameFile, "game", &eScene::WriteGame, 0, 0, job);
}

namespace {

// A save between BeginSave and End with the save flags set; a failure puts
// the flags back and ends the progress before it goes on.
template <class tWork>
void SaveWithFlags(uint32_t flags, tWork&& work) {
  const uint32_t saved = Record().saveFlags;
  LoadProgress::BeginSave();
  try {
    Record().saveFlags = flags;
    work();
  } catch (...) {
    Record().saveFlags = saved;
    LoadProgress::End();
    throw;
  }
  LoadProgress::End();
}

}  // namespace

void eManager::SaveMap(const std::string& newName) {
  if (!newName.empty()) CheckNewLevelName(newName);
  // The level keeps its place until the save under the new name is stored:
  // a failed Save As leaves every later save aimed where it was.
  const eLevelLocation before = level_;
  try {
    SaveWithFlags(kSaveFlagsMap, [&] {
      eSaveJob job;
      if (!newName.empty()) {
        job.previousName = level_.mapName;
        level_.mapName = newName;
        level_.folder = eLevelLocation::GetMapFile(newName);
        level_.folder.erase(level_.folder.size() - 3);  // "map"
      }
      job.mapFile = level_.GetMapFile();
      // A folder the save makes goes again when the save fails: a new name
      // that could not be saved leaves nothing behind.
      const std::string folder =
          eResourceName::GetPartOf(IO::Repository::GetWritePath(eResourceName(job.mapFile)), eResourceName::PartFolder);
      const bool folderExisted = folder.empty() || Platform::DirectoryExists(folder);
      try {
        IO::eFileSet files(MapFilesJournal(job.mapFile));
        Save(job);
        std::string failed;
        if (!files.Commit(failed)) ERROR_RAISE(eFormat("Map not stored - %1%") << failed);
      } catch (...) {
        if (!folderExisted) (void)Platform::RemoveDirectory(folder);
        throw;
      }
      ManagerCalls().clearModified(0);
    });
  } catch (...) {
    level_ = before;
    throw;
  }
}

void eManager::SaveMission(const std::string& newName) {
  if (!newName.empty()) CheckNewLevelName(newName);
  const eLevelLocation before = level_;
  try {
    SaveMissionFile(newName);
  } catch (...) {
    level_ = before;
    throw;
  }
}

void eManager::SaveMissionFile(const std::string& newName) {
  SaveWithFlags(kSaveFlagsMission, [&] {
    if (!newName.empty()) level_.missionName = newName;
    eSaveJob job;
    job.missionFile = level_.GetMissionFile();
    bool registered = false;
    if (!LevelFileExists(job.missionFile)) {
      // A new mission goes beside the map's file on disk, wherever the
      // repository found the map.
      const std::string disk = level_.GetDiskFolder() + level_.missionName + ".mi";
      IO::Repository::RegisterFile(disk, eResourceName(job.missionFile).str(), 0);
      registered = true;
    }
    try {
      Save(job);
    } catch (...) {
      if (registered && !Platform::FileExists(level_.GetDiskFolder() + level_.missionName + ".mi")) {
        IO::Repository::Remove(eResourceName(job.missionFile));
      }
      throw;
    }
    ManagerCalls().clearModified(1);
  });
}

void eManager::SaveGame(const std::string& folder) {
  LoadProgress::BeginSave();
  const uint32_t saved = Record().saveFlags;
  const std::string previousFolder = saveFolder_;
  // Every file of the save goes to the slot's work folder first, and the
  // slot takes them all at once (save_slot.h); a folder that names no slot
  // of its own is written in place.
  const std::string work = SaveSlot::WorkFolderOf(folder);
  try {
    if (!work.empty()) SaveSlot::Discard(work);
    saveFolder_ = work.empty() ? folder : work;
    WriteSaveInfo();
    SendManagerEvent(kEventGameSaving, 0);
    Record().saveFlags = kSaveFlagsGame;
    eSaveJob job;
    job.mapFile = saveFolder_ + "map.scn";
    job.missionFile = saveFolder_ + "mission.scn";
    job.gameFile = saveFolder_ + "game.scn";
    job.levelFolder = origin_.folder;
    Save(job);
    if (!work.empty()) SaveSlot::SwapIn(work, folder);
    saveFolder_ = folder;
    SendManagerEvent(kEventGameSaved, 0);
  } catch (...) {
    // The slot keeps the save it had, and the manager the folder it had.
    if (!work.empty()) SaveSlot::Discard(work);
    saveFolder_ = previousFolder;
    Record().saveFlags = saved;
    LoadProgress::End();
    throw;
  }
  LoadProgress::End();
}

std::string eManager::GetScreenshotPath() const { return NormalisedName(saveFolder_ + "screenshot"); }

std::string eManager::GetPicturePath() const {
  if (!pictureName_.empty()) return pictureName_;
  const std::string screenshot = GetScreenshotPath();
  for (const char* extension : {".jpg", ".png", ".tga", ".bmp", ".dds"}) {
    if (LevelFileExists(screenshot + extension)) return screenshot;
  }
  return pictureName_;
}

void eManager::WriteSaveInfo() { eSaveInfo::Write(*this); }

void eManager::LoadGame() {
  eSaveJob job;
  job.mapFile = saveFolder_ + "map.scn";
  job.missionFile = saveFolder_ + "mission.scn";
  job.gameFile = saveFolder_ + "game.scn";
  job.levelFolder = origin_.folder;
  Load(&job);
}

eManager* eManager::Create() const { return new eManager(modeName_); }

void eManager::StartPlay() {
  if (playing_) return;
  playing_ = true;
  if (Core::eConsoleVariable* clip = Core::FindVariable("cam_clip")) clip->SetInt(1);
  SendManagerEvent(kEventPlayStarts, 0);
  SendManagerEvent(kEventPlayStarts, 1);
  SetCurrentPlayer(Players().user);
}

void eManager::HandleEvent(eEvent& event) {
  if (InstalledManager() != this) return;
  if (event.id == kEventShutdown) {
    Unload();
    SetManager(nullptr);  // deletes this manager: nothing may follow
    return;
  }
  if (event.id == eScene::kEventWorldDestroyed) playing_ = false;
}

// --- eEditorManager ----------------------------------------------------------------------------

eEditorManager::~eEditorManager() = default;

void eEditorManager::LoadLevel(const eLevelLocation& location) {
  level_ = location;
  origin_ = location;
  Load(nullptr);
}

eManager* eEditorManager::Create() const { return new eEditorManager(modeName_); }

void eEditorManager::SaveEditorState() {
  eManagerCalls& calls = ManagerCalls();
  SaveWithFlags(kSaveFlagsMission, [&] {
    eSaveJob job;
    job.flags = eSaveJob::Quiet;
    job.mapFile = calls.profilePath(kEditorMapBackup);
    job.missionFile = calls.profilePath(kEditorMissionBackup);
    Save(job);
    eSDLWriter writer{eResourceName(calls.profilePath(kEditorInfo))};
    writer.WriteString(level_.GetMapFile());
    writer << eSDLWriter::NewLine;
    writer.Close();
  });
}

void eEditorManager::RestoreEditorState() {
  eManagerCalls& calls = ManagerCalls();
  eSaveJob job;
  job.flags = eSaveJob::Quiet;
  job.mapFile = calls.profilePath(kEditorMapBackup);
  job.missionFile = calls.profilePath(kEditorMissionBackup);
  job.levelFolder = level_.folder;
  {
    eSDLReader reader{eResourceName(calls.profilePath(kEditorInfo))};
    job.textureKey = NormalisedName(reader.GetString());
    reader.Close();
  }
  Load(&job);
  DeleteEditorState();
}

void eEditorManager::DeleteEditorState() {
  eManagerCalls& calls = ManagerCalls();
  for (const char* name : {kEditorMapBackup, kEditorMissionBackup, kEditorInfo}) {
    const std::string file = calls.profilePath(name);
    if (LevelFileExists(file)) IO::Repository::DeletePath(eResourceName(file));
  }
}

void eEditorManager::BeginSimulation() {
  DeleteEditorState();
  SaveEditorState();
}

void eEditorManager::EndSimulation() {
  if (!playing_) return;
  const ePlayerId player = GetCurrentPlayer();
  SendManagerEvent(kEventEditorRestore, 0);
  RestoreEditorState();
  if (player != ePlayerId()) SetCurrentPlayer(player);
  SendManagerEvent(kEventEditorRestore, 1);
}

void RecoverMapFiles(const std::string& mapFile) { (void)IO::eFileSet::Recover(MapFilesJournal(mapFile)); }

// --- The installed manager ---------------------------------------------------------------------

eManager* GetManager() { return InstalledManager(); }

void SetManager(eManager* manager) {
  eManager* old = InstalledManager();
  InstalledManager() = nullptr;
  delete old;
  InstalledManager() = manager;
  if (manager) {
    manager->Subscribe(eScene::kEventWorldDestroyed);
    manager->Subscribe(kEventShutdown);
  }
  SetManagerProbe(manager ? &ProbeInstalledManager : nullptr);
  eScreenShotView::SetPathSource(manager ? &ScreenshotOfInstalled : nullptr);
  Remap::FollowManager(manager != nullptr);
}

eManager* CreateManager(const std::string& modeName, bool install) {
  eManager* manager = nullptr;
  if (eSDLKeyword::SameName(modeName, "default")) {
    manager = new eManager(modeName);
  } else if (eSDLKeyword::SameName(modeName, "editor")) {
    manager = new eEditorManager(modeName);
  }
  if (install) SetManager(manager);
  return manager;
}

const eLevelLocation& GetLevelLocation() {
  static const eLevelLocation empty;
  return InstalledManager() ? InstalledManager()->Level() : empty;
}

void SetLevelLocation(const eLevelLocation& location) {
  if (eManager* manager = InstalledManager()) manager->Level() = location;
}

eManagerCalls::eManagerCalls() : eServiceGroup("Level loading (for the scene managers)") {}

eManagerCalls& ManagerCalls() {
  static auto* group = new eManagerCalls;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedManagerGroup{&ManagerCalls()};
// A level's texture set is the common-texture file the texture map names
// for its map file.
const Core::tBinding g_selectTextureSet(ManagerCalls().selectTextureSet, &Bitmap::LoadCommonTextures);
}  // namespace

}  // namespace Scene
