#include "render/water_reflection.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/d3d9/enumerations.h"
#include "platform/d3dx/d3dx.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/image/target.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/video_settings.h"

namespace Render {
namespace {

constexpr int32_t kRealReflection = 2;

struct eReflectionState {
  tRef<eTarget> target;
  bool active = false;
  float waterPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  eCamera camera;
};

eReflectionState& ReflectionState() {
  static eReflectionState state;
  return state;
}

bool RealReflection() { return VideoSettings().waterReflection == kRealReflection; }

// Layers 0 to 9 and 12 to 16 show in water; the water layers themselves
// (10, 11), the overlays above 16 and the passes below 0 do not.
bool IsMirrored(int32_t layer) {
  return (layer >= LAYER_BACKGROUND && layer <= LAYER_SILHOUETTE) || (layer >= LAYER_ALPHA && layer <= LAYER_HALO);
}

// The last opaque layer; the later ones draw with a depth bias.
constexpr int32_t kLastOpaqueLayer = LAYER_ENTITY_ALPHATEST;

class e_LAYER_WATER_REFLECTION final : public eLayer3d {
 public:
  explicit e_LAYER_WATER_REFLECTION(int32_t id) : eLayer3d(id) {}

  // While water is in sight the target is drawn every frame, cleared even
  // when nothing stands above the water.
  bool HasItems() const override {
    const eReflectionState& state = ReflectionState();
    return state.active && state.target;
  }

  void SetTransforms() override {
    eLayer3d::SetTransforms();
    eDevice* device = GetDevice();
    if (!device) return;
    device->SetRenderState(D3D9::RS_MULTISAMPLEANTIALIAS, 0);
    device->SetRenderState(D3D9::RS_ZENABLE, 1);
    device->SetRenderState(D3D9::RS_CLIPPLANEENABLE, 1);
    std::stable_sort(
        operations_.begin(), operations_.end(),
        [](const std::unique_ptr<eOperation>& a, const std::unique_ptr<eOperation>& b) { return a->layer < b->layer; });
  }

  void Draw() override {
    eReflectionState& state = ReflectionState();
    eDevice* device = GetDevice();
    eSurface* colour = state.target ? state.target->GetSurface() : nullptr;
    if (!device || !context_ || !colour) return;
    context_->BindTarget(colour, state.target->GetDepth());
    context_->Clear();

    // The mirrored camera stands in for the scene camera while it draws:
    // materials that read the eye read the mirrored one.
    eCamera& perspective = eCamera::Perspective();
    eCamera saved;
    saved.Assign(perspective);
    perspective.Assign(state.camera);
    SetCamera(&state.camera);
    state.camera.SetDepthBias(0.0f);

    device->BeginScene();
    SetTransforms();
    SetClipPlane(*device, state);
    int32_t previous = INT32_MIN;
    for (const std::unique_ptr<eOperation>& operation : operations_) {
      if (operation->layer != previous && operation->layer > kLastOpaqueLayer) {
        state.camera.SetDepthBias(1.0f);
        eLayer3d::SetTransforms();
      }
      previous = operation->layer;
      PrepareOperation(*operation);
      const bool writesDepth = operation->layer >= LAYER_ENTITY_OPAQUE && operation->layer <= LAYER_WATER;
      device->SetRenderState(D3D9::RS_ZWRITEENABLE, writesDepth ? 1 : 0);
      operation->Execute(*context_);
    }
    Finish();
    device->EndScene();
    context_->BeginScene(true);
    perspective.Assign(saved);
  }

  void Finish() override {
    eLayer3d::Finish();
    if (eDevice* device = GetDevice()) {
      device->SetRenderState(D3D9::RS_MULTISAMPLEANTIALIAS, 1);
      device->SetRenderState(D3D9::RS_CLIPPLANEENABLE, 0);
    }
  }

 private:
  // The water plane in the reflection camera's clip space: world points
  // become clip points by the view-projection, so planes go by the
  // transpose of its inverse.
  static void SetClipPlane(eDevice& device, const eReflectionState& state) {
    const Mat44& inverse = state.camera.GetInverseViewProjection();
    D3D9::eMatrix transposed;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) transposed.m[row][column] = inverse.m[column * 4 + row];
    }
    const D3DX::ePlane plane{state.waterPlane[0], state.waterPlane[1], state.waterPlane[2], state.waterPlane[3]};
    D3DX::ePlane clip;
    D3DX::PlaneTransform(&clip, &plane, &transposed);
    const float values[4] = {clip.a, clip.b, clip.c, clip.d};
    (void)device.GetDevice()->SetClipPlane(0, values);
  }
};

const eLayerRegistrar g_waterReflectionLayer("water_reflection", [](int32_t id) -> std::unique_ptr<eLayer> {
  return std::make_unique<e_LAYER_WATER_REFLECTION>(id);
});

}  // namespace

namespace WaterReflection {

void CreateTarget() {
  eReflectionState& state = ReflectionState();
  if (state.target || !RealReflection() || !GetDevice()) return;
  state.target = tRef<eTarget>(new eTarget(), kAdoptRef);
  state.target->Create({kTargetSize, kTargetSize}, kTargetFlags);
}

void ReleaseTarget() {
  eReflectionState& state = ReflectionState();
  state.target.Reset();
  state.active = false;
}

eTarget* GetTarget() { return ReflectionState().target.Get(); }

eSurface* GetTargetSurface() {
  eTarget* target = GetTarget();
  return target ? target->GetSurface() : nullptr;
}

bool Activate(float waterLevel) {
  eReflectionState& state = ReflectionState();
  state.active = false;
  if (!RealReflection() || !state.target) return false;
  // The plane z = waterLevel through the point under the camera's target.
  state.waterPlane[0] = 0.0f;
  state.waterPlane[1] = 0.0f;
  state.waterPlane[2] = 1.0f;
  state.waterPlane[3] = -waterLevel;
  state.camera.Assign(eCamera::Perspective());
  state.camera.Reflect(state.waterPlane);
  state.active = true;
  return true;
}

void Deactivate() { ReflectionState().active = false; }

bool IsActive() { return ReflectionState().active; }

const float* GetWaterPlane() { return ReflectionState().waterPlane; }

void Submit(eContext& context, const ePrimitive& primitive) {
  if (!RealReflection() || !ReflectionState().active || !IsMirrored(primitive.layer)) return;
  eLayer* reflection = context.FindLayer(LAYER_WATER_REFLECTION);
  if (!reflection || reflection->GetId() != LAYER_WATER_REFLECTION) return;
  // The copy keeps its own layer: the reflection layer orders and states
  // its draws by it.
  auto copy = std::unique_ptr<ePrimitive>(new ePrimitive(primitive));
  const uint16_t cull = primitive.flags & (ePrimitive::CullCCW | ePrimitive::CullCW);
  copy->flags &= static_cast<uint16_t>(~(ePrimitive::CullCCW | ePrimitive::CullCW));
  // A mirror turns front faces into back faces. CCW wins when both are set.
  if (cull & ePrimitive::CullCCW) {
    copy->flags |= ePrimitive::CullCW;
  } else if (cull & ePrimitive::CullCW) {
    copy->flags |= ePrimitive::CullCCW;
  }
  reflection->Add(std::move(copy));
}

eCamera& GetCamera() { return ReflectionState().camera; }

}  // namespace WaterReflection
}  // namespace Render
