// The game-data and mission-data cycles. Much of the program's data is read
// from the mounted resource tree (fonts, the key tree, sounds, texts, entity
// descriptions, GUI pages, textures, interaction rules, the per-mission
// tables of the game rules). Whenever the mounted tree changes it is released
// and read again, and whenever a mission starts afresh its tables are
// reloaded, each time in one fixed order: every step is another subsystem's
// load or release, and the order is what this file keeps.
//
// Releases of data that was never loaded do nothing, so each release may run
// at any time. Main thread only, between two steps of the thread manager.
#pragma once

namespace Core {

// Loads the game data that depends on the mounted resources (the mission
// tables included).
void InitGameData();
// Releases it; also the first step of the shut-down.
void DoneGameData();
// DoneGameData, the mods of the option applied, InitGameData. Called after
// the base tree was mounted afresh.
void ReloadData();

// Loads the per-mission tables of the game rules.
void InitMission();
// Releases them.
void DoneMission();
// DoneMission, then InitMission.
void ResetMission();

}  // namespace Core
