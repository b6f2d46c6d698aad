// The layers of the shadow pass. The caster layer (id -2, "shadowcaster")
// holds copies of the primitives that cast, fits the light's view to the
// scene camera (trapezoid.h) and draws the copies from the sun into the
// shadow map with the "shadow/sm" shaders, before any layer that receives.
// The receiver layer (id -3, "shadowreceiver") holds the same kind of items
// and draws nothing itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/camera.h"
#include "render/layer.h"
#include "render/shadow/caster_items.h"

namespace Render {

class eLayerShadowCaster : public eLayer {
 public:
  explicit eLayerShadowCaster(int32_t id);
  ~eLayerShadowCaster() override;

  // The base clear, then every item's copy deleted and the items emptied.
  void Clear() override;
  // The type is above 1, the ground shadow layer (8) is shown and the scene
  // is loaded and running.
  bool HasItems() const override;
  // Prepare, then the caster pass when there are items.
  void Draw() override;
  // Sorts the items and fits the shadowmap camera and the light's
  // view-projection, when there are items and the map mesh's shadow part
  // was found this frame; otherwise the last fit stays.
  void Prepare();

  void AddItem(Shadow::eCasterItem item) { items_.push_back(std::move(item)); }
  std::vector<Shadow::eCasterItem>& GetItems() { return items_; }
  // Whether the pass draws mirrored (its culling then swaps).
  bool IsFlipped() const { return flipped_; }

 private:
  void DrawItem(Shadow::eCasterItem& item);

  std::vector<Shadow::eCasterItem> items_;
  bool flipped_ = false;
};

class e_LAYER_SHADOWRECEIVER : public eLayer3d {
 public:
  explicit e_LAYER_SHADOWRECEIVER(int32_t id);
  ~e_LAYER_SHADOWRECEIVER() override;

  void Clear() override;
  // The type is above 1 and the scene has a world.
  bool HasItems() const override;
  void Draw() override {}

  void AddItem(Shadow::eCasterItem item) { items_.push_back(std::move(item)); }

 private:
  std::vector<Shadow::eCasterItem> items_;
};

namespace Shadow {

// The perspective camera replaced, while it lives, by a copy whose far
// plane is the main far plane, limited to the haze's end x
// r_shadowDistance while the haze is on.
class eMainCameraSwap {
 public:
  eMainCameraSwap();
  ~eMainCameraSwap();
  eMainCameraSwap(const eMainCameraSwap&) = delete;
  eMainCameraSwap& operator=(const eMainCameraSwap&) = delete;

 private:
  eCamera saved_;
};

}  // namespace Shadow
}  // namespace Render
