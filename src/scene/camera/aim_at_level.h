// Where a level is first looked at from: the scene camera above the level's
// south edge, 35 % of its side beyond it and half its side above the ground
// at its middle, looking at that middle. A level opened from the command
// line and one opened with the map editor's picker are both seen so.
// Nothing changes without a territory or without terrain.
//
// Main thread only.
#pragma once

namespace Scene {

void AimAtLevel();

}  // namespace Scene
