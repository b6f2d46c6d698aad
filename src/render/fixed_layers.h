// The fixed layers of a render context, one class each, registered under
// the names of the layer table (layer_registry.h). Each fixes the depth and
// colour states of its stage and how it orders its primitives; the
// silhouette layer draws every unit twice to show it through walls, the
// highlight layer redraws units in a flat colour, the z-pass layer lays down
// the opaque layer's depth before it draws, and the alpha layers order their
// draws by distance. The shadow, reflection, occlusion and fog-of-war layers
// belong to their own modules.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "core/referenced.h"
#include "platform/counted_ref.h"
#include "render/layer.h"

namespace Render {

class eMaterial;

// How a fixed 3D layer sets up its stage.
struct eLayerStates {
  enum class eDepthWrite { Off, On, OffWithZPass, PerPrimitive };
  enum class eOrdering {
    None,
    Material,           // Sort(false)
    MaterialNearFirst,  // Sort(true), or nothing when the z-pass layer is there
    DepthFarFirst,      // stable, descending depth key
    DistanceFarFirst,   // by distance from the camera's near plane
  };
  static constexpr float kKeepBias = std::numeric_limits<float>::infinity();

  float depthBias = 0.0f;  // kKeepBias: the camera keeps the previous layer's
  bool depthTest = true;   // less-or-equal when on
  eDepthWrite depthWrite = eDepthWrite::Off;
  bool colourWrite = true;  // all four channels, or none
  bool stencilOff = true;   // false: the stencil is left as it was
  eOrdering ordering = eOrdering::None;
  bool noHaze = false;  // the haze off after each primitive's preparation
};

class eFixedLayer3d : public eLayer3d {
 public:
  eFixedLayer3d(int32_t id, const eLayerStates& states);

  // The depth bias, the 3D transforms, the stage's states, then the order.
  void SetTransforms() override;
  void PrepareOperation(eOperation& operation) override;

 protected:
  // Whether the context draws the opaque layers' depth first.
  bool HasZPass() const;

  eLayerStates states_;
};

// The plain fixed layers: their states are all they add.
class e_LAYER_BACKGROUND final : public eFixedLayer3d {
 public:
  explicit e_LAYER_BACKGROUND(int32_t id);
};

class e_LAYER_OPAQUE final : public eFixedLayer3d {
 public:
  explicit e_LAYER_OPAQUE(int32_t id);
};

class e_LAYER_OPAQUE_BIASED final : public eFixedLayer3d {
 public:
  explicit e_LAYER_OPAQUE_BIASED(int32_t id);
};

class e_LAYER_GROUND final : public eFixedLayer3d {
 public:
  explicit e_LAYER_GROUND(int32_t id);
};

class e_LAYER_ENTITY final : public eFixedLayer3d {
 public:
  explicit e_LAYER_ENTITY(int32_t id);
};

class e_LAYER_ONGROUNDSTATIC final : public eFixedLayer3d {
 public:
  explicit e_LAYER_ONGROUNDSTATIC(int32_t id);
};

class e_LAYER_GROUNDDECAL final : public eFixedLayer3d {
 public:
  explicit e_LAYER_GROUNDDECAL(int32_t id);
};

class e_LAYER_ONGROUNDDYNAMIC final : public eFixedLayer3d {
 public:
  explicit e_LAYER_ONGROUNDDYNAMIC(int32_t id);
};

class e_LAYER_SHADOW final : public eFixedLayer3d {
 public:
  explicit e_LAYER_SHADOW(int32_t id);
};

class e_LAYER_WATERSCISSOR final : public eFixedLayer3d {
 public:
  explicit e_LAYER_WATERSCISSOR(int32_t id);
};

class e_LAYER_WATER final : public eFixedLayer3d {
 public:
  explicit e_LAYER_WATER(int32_t id);
};

class e_LAYER_ALPHA final : public eFixedLayer3d {
 public:
  explicit e_LAYER_ALPHA(int32_t id);
};

class e_LAYER_ALPHASORT final : public eFixedLayer3d {
 public:
  explicit e_LAYER_ALPHASORT(int32_t id);
};

class e_LAYER_ALPHAZWRITE final : public eFixedLayer3d {
 public:
  explicit e_LAYER_ALPHAZWRITE(int32_t id);
};

class e_LAYER_HALO final : public eFixedLayer3d {
 public:
  explicit e_LAYER_HALO(int32_t id);
};

class e_LAYER_DEBUG final : public eFixedLayer3d {
 public:
  explicit e_LAYER_DEBUG(int32_t id);
};

// Draws every source primitive as a silhouette (only where something nearer
// hides it: depth greater, no depth writes, no haze) and then a copy of it
// normally, with full red, green and blue.
class e_LAYER_SILHOUETTE final : public eFixedLayer3d {
 public:
  explicit e_LAYER_SILHOUETTE(int32_t id);

  // Also appends the copies and marks the sources as silhouettes.
  void SetTransforms() override;
  void PrepareOperation(eOperation& operation) override;
  void Clear() override;

 private:
  // The materials the silhouette material stands in for, kept alive until
  // the layer is cleared: it borrows their texture holders.
  std::vector<tRef<eMaterial>> replaced_;
};

// Redraws every primitive with the highlight material, without depth.
class e_LAYER_HIGHLIGHT final : public eFixedLayer3d {
 public:
  explicit e_LAYER_HIGHLIGHT(int32_t id);

  void PrepareOperation(eOperation& operation) override;
  void Clear() override;

 private:
  std::vector<tRef<eMaterial>> replaced_;  // as the silhouette layer's
};

// Draws the opaque layer's primitives depth-only before anything else, so
// that the opaque layer itself then draws without depth writes. Always drawn.
class e_LAYER_ZPASS final : public eFixedLayer3d {
 public:
  explicit e_LAYER_ZPASS(int32_t id);

  bool HasItems() const override { return true; }
  // Depth test less, depth writes on, no colour, alpha test and blending off.
  void SetTransforms() override;
  // Sorts the opaque layer and draws each of its primitives with the z-pass
  // material, in a depth-only pass; the primitives are left as found.
  void Draw() override;
};

class e_LAYER_INFO final : public eLayer2d {
 public:
  explicit e_LAYER_INFO(int32_t id) : eLayer2d(id) {}
};

class e_LAYER_DIALOG final : public eLayer2d {
 public:
  explicit e_LAYER_DIALOG(int32_t id) : eLayer2d(id) {}
};

}  // namespace Render
