// The fog of war: in game mode, with the mission's fog of war on, what the
// player's units do not see is drawn darker.
//
// The fog-of-war layer ("fogofwar", id 17) renders into the fog map, a
// target of the screen's size: the finished scene's colour is copied in,
// its alpha set to 0 (fogged) wherever scene geometry lies and to 1 on the
// background, then every draw queued on the layer writes alpha 1 where it
// covers, through the one fog material (fog_material.h): the vision meshes
// of the units and the copies of the meshes the scene marks (AddToLayer).
// Finally the overlay draws the fog map back over the frame through the
// shaders FogVS and FogPS of "postprocess/fogOverlay", darkening by
// r_fogAmount where the map says fogged. With multisampling the fog map is
// a multisampled surface, so it can share the scene's depth buffer, and is
// resolved into the overlay pass's texture before it is read.
//
// The start-up makes the fog map, the overlay pass and its shaders
// (CreateOverlay), the shut-down releases them. Whether the layer draws is
// asked of the scene (scene_services.h: the scene mode and the fog switch).
// Render thread only; the module state is shared by every context.
#pragma once

#include <cstdint>

#include "render/layer.h"

namespace Render {
class eContext;
class ePrimitive;
class ePostProcessChain;
class eSurface;
}  // namespace Render

namespace Render::Fog {

void CreateOverlay();
// Releases what exists; safe when nothing was made.
void ReleaseOverlay();

// Called by the meshes for each primitive they submit while the scene draws
// its fog-of-war pass: a copy of a primitive of layers 0, 1, 2, 4, 9, 14 or
// 17 goes to the fog-of-war layer, drawn with the fog material; other
// layers add nothing.
void AddToLayer(eContext& context, const ePrimitive& primitive);

// The fog map and the overlay pass; null when there are none.
eSurface* GetFogMap();
ePostProcessChain* GetOverlayPass();

class e_LAYER_FOGOFWAR final : public eLayer3d {
 public:
  explicit e_LAYER_FOGOFWAR(int32_t id) : eLayer3d(id) {}

  // In game mode with the fog switch on, queued operations or not: the
  // layer then initialises the fog map and composites it every frame.
  bool HasItems() const override;
  // Copies the scene into the fog map and marks geometry and background;
  // drops the operations when the context's target is not the fog map's
  // size.
  void SetTransforms() override;
  // Draws the primitive with the fog material, which takes over its
  // material's texture and vertex mode.
  void PrepareOperation(eOperation& operation) override;
  // Draws the fog map back over the context's target.
  void Finish() override;
};

}  // namespace Render::Fog
