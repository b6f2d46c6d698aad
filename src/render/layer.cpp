/*
 * Draws the operations of one render layer inside one device scene while keeping material switches
 * few. Draw runs a fixed sequence: SetTransforms, then PrepareOperation and Execute for each
 * operation, then Finish. The 2D and 3D layers override some of these steps and call the base
 * version first. The material in force is held in stateMaterial_, stateKey_ and stateShaderKey_,
 * which PrepareOperation updates and Finish or Clear resets. Sort has to run before Draw to help,
 * because it places primitives with equal keys side by side.
 */
#include "render/layer.h"

#include <algorithm>
#include <functional>

#include "core/console.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/haze.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace Render {
namespace {

Core::eConsoleVariable r_sortEntity("r_sortEntity", true);
Core::eConsoleVariable r_alwaysSortByMaterial("r_alwaysSortByMaterial", false);
Core::eConsoleVariable r_wireframe("r_wireframe", 0);
// Registered for the water's opacity; nothing reads them.
Core::eConsoleVariable r_waterOpacityMin("r_waterOpacityMin", 0.8f);
Core::eConsoleVariable r_waterOpacityMax("r_waterOpacityMax", 1.0f);

int g_wireframeOverride = 0;

// Vertex shader constants 9 to 12: the columns of the camera's
// view-projection, as the shaders take it.
void UploadViewProjection(eDevice& device, const eCamera& camera) {
  const float* m = camera.GetViewProjection().m;
  // Constant 9 gets elements 0, 4, 8 and 12, constant 10 gets 1, 5, 9 and 13, and so on, so a
  // shader gets each output component from one four-part dot product.
  const float transposed[16] = {m[0], m[4], m[8],  m[12], m[1], m[5], m[9],  m[13],
                                m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
  device.SetVertexShaderConstantF(9, transposed, 4);
}

// What the batching sort compares of an operation. Producers put only
// primitives into the layers that sort; anything else sorts first with no
// key rather than being read as a primitive.
struct eSortKey {
  uint32_t state = 0;
  // Compared by address only, to group draws that share a texture.
  const void* surface = nullptr;
  uint16_t depth = 0;
};

eSortKey SortKeyOf(const eOperation& operation) {
  if (operation.GetKind() != eOperation::KindPrimitive) return {};
  const auto& primitive = static_cast<const ePrimitive&>(operation);
  // A primitive without a material sorts with flags 0 and a null surface.
  return {eLayer::GetStateKey(primitive), primitive.material ? primitive.material->GetSurface(0) : nullptr,
          primitive.depthKey};
}

}  // namespace

int GetWireframeOverride() { return g_wireframeOverride; }

void SetWireframeOverride(int mode) { g_wireframeOverride = mode; }

// --- eLayer ----------------------------------------------------------------------------------

eLayer::eLayer(int32_t id) : id_(id) {}

eLayer::~eLayer() { eLayer::Clear(); }

void eLayer::Add(std::unique_ptr<eOperation> operation) {
  // Null is dropped here, so Draw and Sort can dereference each entry without a check.
  if (operation) operations_.push_back(std::move(operation));
}

void eLayer::Clear() {
  operations_.clear();
  stateMaterial_.Reset();
  stateKey_ = 0;
  stateShaderKey_ = 0;
}

void eLayer::Draw() {
  eDevice* device = GetDevice();
  // Without a device or a context nothing is drawn, and the operations stay in the layer until
  // Clear.
  if (!device || !context_) return;
  context_->BeginScene(false);
  device->BeginScene();
  SetTransforms();
  for (const std::unique_ptr<eOperation>& operation : operations_) {
    PrepareOperation(*operation);
    operation->Execute(*context_);
  }
  Finish();
  device->EndScene();
}

void eLayer::SetTransforms() {
  eDevice* device = GetDevice();
  if (!device || !camera_) return;
  device->SetTransform(D3D9::TS_VIEW, camera_->GetView());
  device->SetTransform(D3D9::TS_PROJECTION, camera_->GetProjection());
}

uint32_t eLayer::GetStateKey(const ePrimitive& primitive) {
  // Shader key 0x0D01 with flags 0x00012345 gives 0x0D012345: flag bits above the sixteenth take
  // no part, so materials that differ only there count as alike. No material counts as flags 0.
  const uint32_t flags = primitive.material ? primitive.material->flags : 0;
  return (static_cast<uint32_t>(primitive.shaderKey) << 16) | (flags & 0xFFFF);
}

void eLayer::PrepareOperation(eOperation& operation) {
  if (operation.GetKind() != eOperation::KindPrimitive) return;
  eDevice* device = GetDevice();
  if (!device) return;
  const auto& primitive = static_cast<const ePrimitive&>(operation);
  uint32_t cull = D3D9::CULL_NONE;
  // When both cull flags are set, CullCCW wins. The mode is written for each primitive because it
  // is not part of the material key.
  if (primitive.flags & ePrimitive::CullCCW) {
    cull = D3D9::CULL_CCW;
  } else if (primitive.flags & ePrimitive::CullCW) {
    cull = D3D9::CULL_CW;
  }
  device->SetRenderState(D3D9::RS_CULLMODE, cull);
  // Only the key is compared: materials with equal keys share one Begin and
  // set their differences up in BeginPass.
  const uint32_t key = GetStateKey(primitive);
  // Finish and Clear put the key back to 0, which is also the key of a primitive with shader key 0
  // and no material, so such a primitive at the head of a layer causes no switch.
  if (key != stateKey_) {
    // The old material ends before the reference is replaced, and with the shader key it was begun
    // with, not the new primitive's.
    if (stateMaterial_) stateMaterial_->End(stateShaderKey_);
    stateMaterial_ = primitive.material;
    if (stateMaterial_) stateMaterial_->Begin(primitive.shaderKey);
    stateKey_ = key;
    stateShaderKey_ = primitive.shaderKey;
  }
  device->SetRenderState(D3D9::RS_LIGHTING, 0);
  // The colour is not in the key either, so it is set per primitive, even within a run that shares
  // one Begin.
  if (primitive.flags & ePrimitive::TextureFactor) device->SetRenderState(D3D9::RS_TEXTUREFACTOR, primitive.colour);
}

void eLayer::Finish() {
  // Null when the layer was empty or its last primitive had no material.
  if (stateMaterial_) stateMaterial_->End(stateShaderKey_);
  stateMaterial_.Reset();
  stateKey_ = 0;
  stateShaderKey_ = 0;
}

// --- eLayer2d ----------------------------------------------------------------------------------

eLayer2d::eLayer2d(int32_t id) : eLayer(id) { camera_ = &eCamera::Parallel(); }

void eLayer2d::SetTransforms() {
  eLayer::SetTransforms();
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetRenderState(D3D9::RS_FILLMODE, D3D9::FILL_SOLID);
  device->SetRenderState(D3D9::RS_ZENABLE, 0);
  device->SetRenderState(D3D9::RS_ZWRITEENABLE, 0);
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, 0xF);
  device->SetRenderState(D3D9::RS_STENCILENABLE, 0);
  device->SetRenderState(D3D9::RS_MULTISAMPLEANTIALIAS, 0);
  eHaze::Disable();
  // A layer given another camera through SetCamera leaves constants 9 to 12 as they were. The
  // comparison also rules out a null camera before it is dereferenced.
  if (camera_ == &eCamera::Parallel()) UploadViewProjection(*device, *camera_);
}

void eLayer2d::Finish() {
  eLayer::Finish();
  // Undoes the switch-off in SetTransforms, so that it does not carry over into layers drawn
  // later.
  if (eDevice* device = GetDevice()) device->SetRenderState(D3D9::RS_MULTISAMPLEANTIALIAS, 1);
}

// --- eLayer3d ----------------------------------------------------------------------------------

eLayer3d::eLayer3d(int32_t id) : eLayer(id) { camera_ = &eCamera::Perspective(); }

void eLayer3d::SetTransforms() {
  eLayer::SetTransforms();
  eDevice* device = GetDevice();
  if (!device || !camera_) return;
  // With r_wireframe at 1, an override of 2 gives solid fill and an override of 0 leaves wireframe
  // on.
  const int wireframe = g_wireframeOverride != 0 ? g_wireframeOverride : r_wireframe.GetInt();
  device->SetRenderState(D3D9::RS_FILLMODE, wireframe == 1 ? D3D9::FILL_WIREFRAME : D3D9::FILL_SOLID);
  UploadViewProjection(*device, *camera_);
  GetHaze().UploadRectangle();
}

void eLayer3d::PrepareOperation(eOperation& operation) {
  eLayer::PrepareOperation(operation);
  // The haze comes after the base step, so it is applied once any material switch for this
  // primitive is done.
  if (operation.GetKind() == eOperation::KindPrimitive) GetHaze().Apply(static_cast<const ePrimitive&>(operation));
}

void eLayer3d::Sort(bool byDepth) {
  if (!r_sortEntity.GetBool() || operations_.size() < 2) return;
  const bool nearFirst = byDepth && !r_alwaysSortByMaterial.GetBool();
  // The built-in < on pointers to unrelated objects has no specified order; std::less guarantees a
  // consistent one, which std::sort needs.
  const std::less<const void*> before;
  std::sort(operations_.begin(), operations_.end(),
            [nearFirst, &before](const std::unique_ptr<eOperation>& a, const std::unique_ptr<eOperation>& b) {
              // With equal state and surface, depths 5 and 9 come out 5 first when nearFirst is
              // set. Otherwise the two count as equal and may end up in either order.
              const eSortKey ka = SortKeyOf(*a);
              const eSortKey kb = SortKeyOf(*b);
              if (ka.state != kb.state) return ka.state < kb.state;
              if (ka.surface != kb.surface) return before(ka.surface, kb.surface);
              return nearFirst && ka.depth < kb.depth;
            });
}

}  // namespace Render
