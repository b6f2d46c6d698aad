// Render layers: the stages of a frame. A layer holds the operations
// submitted to its id, draws them between one device scene begin and end
// with one camera and its own device states, and is cleared after the frame.
// A layer begins a material only when the pair (shader key, low 16 bits of
// the material's flags) changes, so a sorted layer switches material state
// once per run of alike draws.
//
// Two families: 2D layers draw with the parallel camera and no depth; 3D
// layers draw with the perspective camera, the haze and the wireframe
// switch, and can sort their primitives for batching. The fixed layers of a
// render context derive from them (fixed_layers.h) and are made by name
// through the layer registry (layer_registry.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/referenced.h"
#include "platform/counted_ref.h"
#include "render/operation.h"

class eCamera;

namespace Render {

class eContext;
class eMaterial;
class ePrimitive;

class eLayer {
 public:
  explicit eLayer(int32_t id);
  // Clears the layer.
  virtual ~eLayer();
  eLayer(const eLayer&) = delete;
  eLayer& operator=(const eLayer&) = delete;

  // The layer owns the operation from now on.
  virtual void Add(std::unique_ptr<eOperation> operation);
  // Deletes every operation (keeping the vector's capacity) and forgets the
  // material state without ending it.
  virtual void Clear();
  virtual bool HasItems() const { return !operations_.empty(); }
  // Binds the context's target unless it is bound, begins the device scene,
  // sets the transforms, prepares and executes each operation in order,
  // finishes and ends the scene.
  virtual void Draw();
  // The camera's view and projection, plus the layer's states.
  virtual void SetTransforms();
  // The device state of one operation, right before its Execute: for a
  // primitive the cull mode, the material switch, lighting off and the
  // texture factor.
  virtual void PrepareOperation(eOperation& operation);
  // Ends the material in force and forgets it.
  virtual void Finish();

  int32_t GetId() const { return id_; }
  eContext* GetContext() const { return context_; }
  void SetContext(eContext* context) { context_ = context; }
  eCamera* GetCamera() const { return camera_; }
  void SetCamera(eCamera* camera) { camera_ = camera; }
  const std::vector<std::unique_ptr<eOperation>>& GetOperations() const { return operations_; }

  // The material key of a primitive: its shader key high, the low 16 bits
  // of its material's flags low.
  static uint32_t GetStateKey(const ePrimitive& primitive);

 protected:
  std::vector<std::unique_ptr<eOperation>> operations_;  // submission order until a sort
  int32_t id_;
  eCamera* camera_ = nullptr;
  eContext* context_ = nullptr;
  uint32_t stateKey_ = 0;
  uint16_t stateShaderKey_ = 0;
  // The material whose Begin is in force. Counted, so that a primitive
  // giving its material up mid-draw cannot leave it dangling.
  tRef<eMaterial> stateMaterial_;
};

class eLayer2d : public eLayer {
 public:
  // Draws with the parallel camera.
  explicit eLayer2d(int32_t id);

  // The camera; solid fill, no depth test or writes, all colour channels,
  // no stencil, no multisampling, no haze; with the parallel camera its
  // transposed view-projection into vertex shader constants 9 to 12.
  void SetTransforms() override;
  // Multisampling on again.
  void Finish() override;
};

class eLayer3d : public eLayer {
 public:
  // Draws with the perspective camera.
  explicit eLayer3d(int32_t id);

  // The camera; wireframe or solid fill by the effective wireframe mode; the
  // transposed view-projection into vertex shader constants 9 to 12 and the
  // haze rectangle into constant 5.
  void SetTransforms() override;
  // The base preparation, then the primitive's haze.
  void PrepareOperation(eOperation& operation) override;
  // Orders the primitives for batching (an unstable sort): by material key,
  // then by the material's texture surface, then, when byDepth and
  // r_alwaysSortByMaterial is off, near first. Nothing with r_sortEntity off.
  // Every operation of a layer that sorts is a primitive.
  void Sort(bool byDepth);
};

// The editor's wireframe override (the terrain editor's polygon tool sets
// it): non-zero, it replaces r_wireframe; 1 draws 3D layers in wireframe,
// any other value solid.
int GetWireframeOverride();
void SetWireframeOverride(int mode);

}  // namespace Render
