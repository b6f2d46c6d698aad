// The scene record: the program-wide state that outlives any one scene and
// that every subsystem reads to know where the world is in its life.
//
// The state moves 0 (no scene) -> 2 (the world is set up and its files are
// read) -> 1 (running, at the end of eScene::Init) -> 3 (being destroyed)
// -> 0; many subsystems skip work unless it is 1. The save flags say what the
// entity writers include (1 a map, 15 a mission, 303 a saved game: bit 1
// runtime state, bit 5 saved-game state). Origins are entity layers: 1 map,
// 2 mission, 0 game.
#pragma once

#include <cstdint>
#include <string>

namespace Scene {

enum eSceneState : int32_t { StateNone = 0, StateRunning = 1, StateLoading = 2, StateDestroying = 3 };

struct eRecord {
  uint32_t saveFlags = 0;
  int32_t state = StateNone;
  // The origin given to entities made at run time.
  int32_t spawnOrigin = 0;
  // The origin of the entities being read.
  int32_t loadOrigin = 0;
  // Set while the files of a load that ends with a saved game's game file
  // are read: the mission file read before it keeps runtime values.
  bool loadingGame = false;
  // While a scene manager reads a level file with the level's folder
  // pushed as the current folder.
  bool levelFolderPushed = false;
  // The folder of the level a scene manager is loading ("/map/valley/"),
  // for as long as the load lasts, its world's set-up included; empty
  // otherwise. Relative names in the land description mean its files.
  std::string levelFolder;
};

// The one record, zero at start-up.
eRecord& Record();

int32_t GetState();
uint32_t GetSaveContentFlags();

}  // namespace Scene
