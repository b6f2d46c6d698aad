// The fog-of-war switch: whether the fog of war is in force right now. It is
// a stack: the bottom element is the mission's own setting (the `Fog` block
// of the mission file, the command `fog_mode`, the mission properties), and
// whoever needs the fog off or on for a while (the scenario dialog while a
// message shows) pushes on top and pops afterwards. The top is in force.
// The bottom is never popped, so an unbalanced pop cannot lose the mission's
// setting.
//
// Program-wide; reset at start, at each world set-up and destruction. Main
// thread.
#pragma once

#include <cstdint>

class eSDLReader;
class eSDLWriter;

namespace Scene::FogOfWar {

// One element, on.
void Reset();
// Non-zero is on.
void Push(uint8_t value);
// Removes the top unless it is the bottom.
void Pop();
// Overwrites the bottom element (the mission's setting).
void SetBase(uint8_t value);
// The top element is not 0.
bool IsOn();
// The number of elements (1 after a reset).
int Depth();

// The body of a `Fog` block: the stack holds only the optional integer's
// value (non-zero on; on when no integer follows).
void Load(eSDLReader& reader);
// The bottom element as an integer.
void Save(eSDLWriter& writer);

}  // namespace Scene::FogOfWar
