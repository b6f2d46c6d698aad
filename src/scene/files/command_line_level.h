// What the start page does with the command line until the menu pages
// exist: with "-edit -level NAME" the editor manager is made and installed
// and the level NAME (a level location, "map" or "map:mission") is loaded
// for editing, after the part of the game data a level needs, in the game
// data's order; any other start loads nothing. A command line with switches
// that name no level says so, and a name that is no level's (one that climbs
// out of the map folder, or names no map) is refused before anything is
// made or loaded, as a level that cannot be loaded is reported: on the
// console, so on the terminal too, and the program goes on without a level.
// The main camera looks at the loaded level from above its south edge
// (Scene::AimAtLevel).
//
// The editor page's stand-in (the editor's) calls these when the start-up
// opens and closes the start page; at shut-down the level is unloaded and
// the manager goes, before the game data does.
//
// Main thread only.
#pragma once

namespace Scene {

void OpenCommandLineLevel();
void CloseCommandLineLevel();

}  // namespace Scene
