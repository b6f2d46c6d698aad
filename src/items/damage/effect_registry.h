// The scene's live damage effects, in order of addition. The scene sets the
// registry up (InitEffects), updates it each quant (UpdateEffects), saves and
// loads it as the saved game's "Damages" block and clears it with the scene
// (ClearEffects); descriptions add the effects they apply (AddEffect).
//
// An effect added while the registry updates (a blast whose handler sets
// off another charge) waits in a pending list and is first updated in the
// next quant; the list itself never changes under the update loop.
//
// Also here: the energy units' speed of a blast wave and the two health
// curves the health damage actions read for player-driven actors.
//
// Simulation thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/vec3.h"

class eSDLReader;
class eSDLWriter;

namespace Damage {

class eEffect;

// Empties the registry, restarts the serial counter and reserves room for
// the count.
void InitEffects(int32_t count = 1024);
// Appends the effect (to the pending list while updating).
void AddEffect(std::unique_ptr<eEffect> effect);
void UpdateEffects();
// Releases every effect, pending ones too; asked during an update, once
// the effect updating returns (no further effect is updated).
void ClearEffects();
// One line per effect: "{kind {desc blocks} {data effect blocks}}".
void SaveEffects(eSDLWriter& writer);
// Appends the effects of the block (not started); "unexpected token" for a
// description not followed by a "data" block.
void LoadEffects(eSDLReader& reader);

// The live effect of the kind nearest the point and nearer than the
// distance (at most 20 units); the first of equally near ones; null when none.
eEffect* FindNearestEffect(const Vec3& point, int32_t kind, float distance = 20.0f);
const std::vector<std::unique_ptr<eEffect>>& Effects();
// The next serial number.
uint32_t NextEffectSerial();

// `g_damageSpeed` in metres per second, never below 0.01 (a zero would
// stall every wave and divide by zero).
float GetBlastSpeed();

float BlastHealthCurve(float x);
float PierceHealthCurve(float x);

}  // namespace Damage
