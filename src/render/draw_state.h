// The per-draw state of the entity being drawn: what its owner sets before
// the entity's views submit and resets afterwards, and what the views and
// meshes read while they build their primitives (transparency override,
// highlight and silhouette colours, the active-unit marker, the entity's
// lights, its clip-region switch, its level-of-detail record and the tint of
// the bone being drawn), and the switches a whole draw may turn down: the
// fog bit (off: no haze, for a level of detail marked "nofog"), the per-draw
// flag word (4 while a preview draws) and the render-detail level (below 2
// no shadow or fog-of-war copies are queued: a preview draws only itself).
// One record for the thread that draws frames.
#pragma once

#include <cstdint>

namespace Render {

struct eLightList;

struct eDrawState {
  // Level-of-detail record flags.
  static constexpr uint32_t LodNoShadowReceiving = 0x400;
  static constexpr uint32_t LodNoShadowCasting = 0x800;

  uint8_t overrideAlpha = 255;  // 255: no transparency override
  uint32_t highlight = 0;       // 0: none
  uint32_t silhouette = 0;      // 0: none
  int32_t activeUnit = -1;      // -1: no marker
  const eLightList* lights = nullptr;
  bool insideClipRegion = false;
  uint32_t lodFlags = 0;
  uint32_t tint = 0xFFFFFFFF;  // the bone's tint; white: none
  bool fog = true;
  uint32_t drawFlags = 0;
  int32_t renderDetail = 2;
};

// The record of the draw in progress; all defaults between entity draws.
eDrawState& GetDrawState();
// Back to the defaults, after an entity's draw.
void ResetDrawState();

}  // namespace Render
