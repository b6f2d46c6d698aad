/*
 * Loads and releases resource-backed data by calling other subsystems through the Startup
 * services, and holds no state itself, so the call order is what matters. The mission tables form
 * an inner cycle: InitGameData and DoneGameData run InitMission and DoneMission partway through,
 * while ResetMission repeats that part alone and leaves fonts, sound and menu pages loaded.
 * Releases follow the reversed load order only roughly.
 */
#include "startup/data_cycles.h"

#include "io/localised_text.h"
#include "startup/core_init.h"
#include "startup/mod.h"
#include "startup/services.h"

namespace Core {

void InitGameData() {
  Startup::Rendering().loadFonts();
  InitRegistry();
  Startup::Menus().selectUser("");
  Startup::Devices().initSound();
  Startup::Devices().initMedia();
  Core::Journal("Core::LoadTexts");
  LoadTexts();
  Startup::Entities().initDescriptions();
  Startup::GameControl().loadSettings();
  Startup::Menus().loadPages();
  Startup::Gui().loadDefaultSkin();
  Startup::Menus().stopMusic(false);
  InitMission();
  Startup::Rendering().loadTextureMap();
  Startup::Entities().initManager();
  Startup::Interaction().load();
  Startup::Scene().loadGrass();
  Startup::Editor().buildCatalogue();
  Startup::Rendering().loadTextureAliases();
}

void DoneGameData() {
  Startup::Rendering().clearTextureAliases();
  Startup::Editor().clearCatalogue();
  Startup::Scene().clearGrass();
  Startup::Interaction().clear();
  Startup::Entities().clearDescriptions(true);
  Startup::Entities().clearManagerSettings();
  Startup::GameControl().clearSettings();
  Startup::Menus().stopMusic(false);
  Startup::Menus().clearPages();
  DoneMission();
  Startup::Rendering().clearTextureMap();
  Startup::Devices().shutdownMedia();
  Startup::Devices().shutdownSound();
  Startup::Rendering().releaseFonts();
}

void ReloadData() {
  DoneGameData();
  Core::Journal("Mod::ApplyOptions");
  // Mods are applied between the two halves, so the old data is released before the tree changes
  // and the loads that follow find the mods' entries.
  Mod::ApplyOptions();
  InitGameData();
}

void InitMission() {
  Startup::Extenders().loadEnumerators();
  Startup::Stuff().loadBallistics();
  Startup::Entities().loadColliders();
  Startup::Entities().loadMaterials();
  Startup::Scene().loadEnvironment();
  Startup::Stuff().init();
  Startup::Perception().loadVisions();
  Startup::Actors().loadTalks();
  Startup::Humans().loadBlows();
  Startup::Humans().loadAbilities();
  Startup::Humans().loadBreeds();
  Startup::Ai().loadTargetSelection();
}

void DoneMission() {
  // ResetMission also gets here, and InitMission does not call initDescriptions. Only DoneGameData
  // passes true, and InitGameData then loads the descriptions again.
  Startup::Entities().clearDescriptions(false);
  Startup::Scene().clearEnvironment();
  Startup::Stuff().clear();
  Startup::Perception().clearVisions();
  Startup::Actors().clearTalks();
  Startup::Humans().clearBlows();
  Startup::Humans().clearAbilities();
  Startup::Humans().clearBreeds();
  Startup::Ai().clearTargetSelection();
  Startup::Entities().clearColliders();
  // Goes after Stuff().clear(), mirroring InitMission, where the ballistics are loaded before
  // Stuff().init().
  Startup::Stuff().clearBallistics();
  Startup::Entities().clearMaterials();
  Startup::Extenders().clearEnumerators();
}

void ResetMission() {
  DoneMission();
  InitMission();
}

}  // namespace Core
