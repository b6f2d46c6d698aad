// The play flag and the editor queries: whether play runs (in the game, or
// while the editor simulates a mission), whether the land editor may change
// the terrain, and whether game control exists. Much code above and below the
// scene behaves differently while play runs: the mission triggers run only
// then, the mission writer adds its play-only blocks, the heightmap keeps its
// coarse levels, the place-entering rule applies.
//
// The answers come from the installed scene manager: its play flag, its mode
// name and its level's mission. The managers hand these over through one
// probe (SetManagerProbe), bound when they are built in; until a probe says a
// manager is installed, play does not run and the editor is not active.
//
// Read from the quant and the frame drawing, set on the main thread; nothing
// is locked.
#pragma once

#include <string_view>

namespace Scene {

// What the installed scene manager tells the queries.
struct eManagerFacts {
  bool playing = false;          // its play flag
  std::string_view modeName;     // as given at creation ("default", "editor")
  std::string_view missionName;  // its level location's mission
};
// Fills the facts of the installed manager and answers true, or answers false
// when no manager is installed.
using eManagerProbe = bool (*)(eManagerFacts& facts);
// Null removes the probe (no manager).
void SetManagerProbe(eManagerProbe probe);

// True when a manager is installed and its play flag is set.
bool IsPlayRunning();
// True when a manager is installed, its mode name is exactly "editor" (the
// managers accept the name in any case; this query does not), and either
// ed_alwaysEnableLandEditor is set or its level has no mission.
bool IsEditorActive();
// True when game control exists.
bool HasGameControl();

// For tests of the parts that behave differently in play, while no manager is
// installed: play runs when switched on. An installed manager's own flag
// always wins.
void SetPlayRunning(bool running);

}  // namespace Scene
