// The game progress of the running mission: its game-over state (0 while the
// mission goes on, 1 or 2 for the two outcomes the command `gameover` sets)
// and the game status the command `gamestatus` sets. Triggers, mission
// threads and the game pages read them; a saved game keeps them.
//
// Program-wide; both 0 after each world set-up. Main thread.
#pragma once

#include <cstdint>

class eSDLReader;
class eSDLWriter;

namespace Scene::GameProgress {

// Both values 0.
void Reset();

int32_t GetGameOver();
void SetGameOver(int32_t state);
int32_t GetGameStatus();
void SetGameStatus(int32_t status);

// The body of a `GameProgress` block: the game-over state, then the status.
void Load(eSDLReader& reader);
// The two values in the same order; nothing when both are 0 (the scene
// writer then leaves the block out).
void Save(eSDLWriter& writer);
// Whether Save writes anything.
bool IsWorthSaving();

}  // namespace Scene::GameProgress
