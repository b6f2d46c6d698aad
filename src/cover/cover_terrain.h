// Cover in the ground itself: terrain_lie spots on heightmap cells behind a
// rise, bush spots on visibility cells screened by bushes and tall enough,
// and the terrain shadow with which a terrain_lie spot is judged covered
// from an observer. The scans append to a cover request's results.
#pragma once

#include "core/console.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "cover/cover_spot.h"

namespace Cover {

// The height above the ground at which a terrain spot is probed.
inline constexpr float kTerrainProbeHeight = 0.45f * kMetre;

// Eye height above a candidate cell, in heightmap height units.
Core::eConsoleVariable& TerrainUplift();
// Height added to the highest cell of a direction in the shadow test.
Core::eConsoleVariable& TerrainEnemy();
// A 4-neighbour must be higher than this above a cell to make it a candidate.
Core::eConsoleVariable& TerrainReject();

// The part of the height h above the ground at q that the terrain next to q,
// on the observer's side, hides from the observer: 0 .. 1.
float GetTerrainShadow(const Vec3& observer, const Vec2& q, float h);
// Top less ground of the point's visibility cell (clamped into the grid).
float GetBushHeight(const Vec2& point);
// The fraction of the cells of the square of radius r (cells) round the
// cell, clipped to the grid, whose top reaches the centre's ground plus t.
float GetBushFraction(int x, int y, int r, float t);

}  // namespace Cover
