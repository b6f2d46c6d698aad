// The scene managers: the one program-wide object that knows the current
// level and loads and saves it. A manager turns a level location into scene
// files, runs the load with its progress texts and events, creates and
// destroys the scene, applies the level's scene mod, saves maps, missions
// and saved games, and keeps the current difficulty, side and save folder.
// eManager is the play manager ("default"): loading a level starts play at
// once. eEditorManager is the editor's ("editor"): a level stays loaded
// between saves, and simulation runs between BeginSimulation (the level
// saved to the backup files in the user folder) and EndSimulation (the
// level read back from them).
//
// A load that fails part way unwinds: the pause state, the difficulty
// define and the debug context it pushed are popped, the progress ends, the
// half-built scene is destroyed and the error goes on to the caller. A save
// that fails ends its progress and puts the save flags back; every file is
// written to a temporary file that replaces the old one only when complete,
// so a failed save leaves the old files as they were. A saved game's files
// are stored together: the slot takes the new save whole or keeps the old
// one (save_slot.h); so are a map's (io/file_set.h). The saved events (1034, 1036, 1038) follow the stored
// files.
//
// Calls into owners not built here (message history, scene
// control, textures, undo history, the profile folder,
// the reader's defines, the mission-level core data) go through
// eManagerCalls.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/eventable.h"
#include "core/service.h"
#include "core/tag.h"
#include "dda/server.h"
#include "scene/files/level_location.h"

class eScene;

namespace Scene {

// Events the managers send.
inline constexpr int kEventMapSaving = 1033;
inline constexpr int kEventMapSaved = 1034;
inline constexpr int kEventMissionSaving = 1035;
inline constexpr int kEventMissionSaved = 1036;
inline constexpr int kEventGameSaving = 1037;
inline constexpr int kEventGameSaved = 1038;
inline constexpr int kEventLoad = 1042;
inline constexpr int kEventPlayStarts = 1055;
inline constexpr int kEventEditorRestore = 1056;

// What a load or a save works on.
struct eSaveJob {
  static constexpr uint32_t Quiet = 1;  // no load or save events

  std::string mapFile;
  std::string missionFile;
  std::string gameFile;
  std::string textureKey;    // the level's texture set; the map file by default
  std::string previousName;  // the old map name when a map is saved under a new one
  std::string levelFolder;
  uint32_t flags = 0;
};

class eManager : public DDA::eServer, public eEventable {
 public:
  // Sides of the "side" property.
  static constexpr int32_t kNoSide = -1;

  explicit eManager(std::string modeName);
  ~eManager() override;
  eManager(const eManager&) = delete;
  eManager& operator=(const eManager&) = delete;

  const char* GetServerName() const override { return "scene_manager"; }
  // "origin", "difficulty", "side".
  void DDA_Handle() override;

  // Empties the message history, takes the location as the level and the
  // origin, loads it, starts play and steps the paused simulation once.
  virtual void LoadLevel(const eLevelLocation& location);
  // Destroys the current scene and undoes a scene mod.
  virtual void Unload();
  // The status, the screenshot and the three scene files into the folder,
  // which takes them all at once; while they are written the save folder
  // is the slot's work folder. A failed save keeps the previous folder.
  virtual void SaveGame(const std::string& folder);
  // The save folder + "screenshot".
  virtual std::string GetScreenshotPath() const;
  // The explicit picture, else the screenshot when one exists, else empty.
  virtual std::string GetPicturePath() const;
  virtual void WriteSaveInfo();
  // The save folder's three files.
  virtual void LoadGame();
  // A new manager of the same kind, not installed.
  virtual eManager* Create() const;

  // The load sequence: with no job, one made from the level location.
  void Load(const eSaveJob* job);
  // Reads the job's files into a new scene.
  void LoadWorld(const eSaveJob& job);
  // Writes the job's files.
  void Save(const eSaveJob& job);
  // The map (under a new name when one is given) and the mission (likewise).
  // A new name that a level location refuses ("..") is the error "Invalid
  // level name"; the level takes a new name only once the save under it has
  // succeeded. The map's files (its scene file and whatever is written on
  // its saved event: the land files beside it) are stored as one set: all
  // new, or all old when the save fails or the program ends during it
  // (io/file_set.h); a failed save under a new name leaves no folder it
  // made. "Map not stored - <file>" when the set cannot be put in place.
  void SaveMap(const std::string& newName);
  void SaveMission(const std::string& newName);
  // Sets the play flag, cam_clip 1, event 1055 (0 then 1), the user player
  // current; nothing when play runs already.
  void StartPlay();

  // Event 4: unload and uninstall; event 1010: play ends.
  void HandleEvent(eEvent& event) override;

  eLevelLocation& Level() { return level_; }
  const eLevelLocation& Level() const { return level_; }
  const eLevelLocation& Origin() const { return origin_; }
  const std::string& GetModeName() const { return modeName_; }
  bool IsPlaying() const { return playing_; }
  const std::string& GetSaveFolder() const { return saveFolder_; }
  void SetSaveFolder(const std::string& folder) { saveFolder_ = folder; }
  const eTag& GetDifficulty() const { return difficulty_; }
  void SetDifficulty(const eTag& difficulty) { difficulty_ = difficulty; }
  int32_t GetSide() const { return side_; }
  void SetPictureName(const std::string& name) { pictureName_ = name; }

 protected:
  void SaveMissionFile(const std::string& newName);

  eLevelLocation level_;
  eLevelLocation origin_;
  int32_t side_ = kNoSide;
  std::string pictureName_;
  std::string modeName_;
  eTag difficulty_;
  std::string saveFolder_;
  bool playing_ = false;
  bool sceneModApplied_ = false;
};

class eEditorManager : public eManager {
 public:
  explicit eEditorManager(std::string modeName) : eManager(std::move(modeName)) {}
  ~eEditorManager() override;

  // Takes the location and loads it; play does not start.
  void LoadLevel(const eLevelLocation& location) override;
  eManager* Create() const override;

  // The level into the backup files and back.
  void SaveEditorState();
  void RestoreEditorState();
  void DeleteEditorState();
  // Before the editor starts play: a fresh backup of the level.
  void BeginSimulation();
  // While play runs: the level read back from the backup, the current
  // player kept, events 1056 (0 before, 1 after).
  void EndSimulation();
};

// Finishes storing the files of a map whose save the program ended during
// (the map's file set, SaveMap); a load does it before it reads the map.
void RecoverMapFiles(const std::string& mapFile);

// The installed manager, or null.
eManager* GetManager();
// Deletes the installed manager and installs this one (null: none).
void SetManager(eManager* manager);
// A manager for "default" or "editor" (any case; null for another name),
// installed when asked.
eManager* CreateManager(const std::string& modeName, bool install);

// The installed manager's level (empty without one), and a change of it
// that loads nothing.
const eLevelLocation& GetLevelLocation();
void SetLevelLocation(const eLevelLocation& location);

// The names of the backup files in the user's profile folder.
inline constexpr const char* kEditorMapBackup = "editor_last_map.scn";
inline constexpr const char* kEditorMissionBackup = "editor_last_mission.scn";
inline constexpr const char* kEditorInfo = "editor_last_info";

struct eManagerCalls : Core::eServiceGroup {
  eManagerCalls();

  Core::eCall clearMessageHistory{*this, "Scene::eMessageHistory::Clear", "no message history"};
  Core::eCall ensureGameManagerMode{*this, "eSceneControl::Get", "no scene-control mode \"game_manager\""};
  Core::tService<void(const std::string& key)> selectTextureSet{*this, "Render::SelectTextureSet",
                                                                "levels have no texture sets"};
  Core::eCall purgeBitmaps{*this, "Render::eBitmapManager::Purge"};
  Core::eCall reinitMissionData{*this, "Core::ReinitMissionData", "no mission-level core data"};
  // Which: 0 the map, 1 the mission.
  Core::tService<void(int32_t which)> clearModified{*this, "Editor::eUndo::ClearModified", "no undo history"};
  // The resource name of a file in the user's profile folder.
  Core::tService<std::string(const std::string& name)> profilePath{*this, "Profile::GetPath",
                                                                   "profile files go to the user folder",
                                                                   [](const std::string& name) { return "@" + name; }};
  // The reader's program-wide defines ("dl_<difficulty>").
  Core::tService<bool(const std::string& name)> addDefine{*this, "eSDLReader::AddDefine",
                                                          "data files cannot depend on the difficulty"};
  Core::tService<void(const std::string& name)> removeDefine{*this, "eSDLReader::RemoveDefine"};
};
eManagerCalls& ManagerCalls();

}  // namespace Scene
