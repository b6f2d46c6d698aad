// The per-draw state: what the entity being drawn tells the views it hangs
// on, set by the entity's drawing for the length of its draw and put back to
// the defaults afterwards. Views read it while they submit (the poly view
// first of all): the transparency override fades a model, the highlight
// moves it to the highlight layer, the LOD record forbids shadow casting or
// receiving for distant models. The pass mask and the depth-only switch are
// not part of it: they belong to the pass (pass_state.h).
//
// One record, read and written only by the thread that renders.
#pragma once

#include <cstdint>

namespace Render {

struct eLightList;

// The entity's level-of-detail record, as far as drawing reads it.
struct eLodRecord {
  static constexpr uint32_t NoShadowReceiving = 0x400;
  static constexpr uint32_t NoShadowCasting = 0x800;

  uint32_t flags = 0;
};

struct eDrawState {
  // Transparency override alpha; 255: none (the model draws as it is).
  uint8_t transparency = 255;
  // Highlight colour (ARGB); 0: none.
  uint32_t highlight = 0;
  // Silhouette colour (ARGB); 0: none.
  uint32_t silhouette = 0;
  // The active-unit marker; -1: none.
  int32_t activeUnit = -1;
  // The entity's lights, owned by the entity; null: none.
  const eLightList* lights = nullptr;
  // The entity lies inside the scene's clip region.
  bool insideClipRegion = true;
  eLodRecord lod;
};

// The record of the entity being drawn; the defaults between draws.
eDrawState& GetDrawState();
// Back to the defaults, after an entity's draw.
void ResetDrawState();

}  // namespace Render
