#include "render/haze.h"

#include <cmath>

#include "core/console.h"
#include "core/service.h"
#include "platform/d3d9/enumerations.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/video_settings.h"

namespace Render {
namespace {

constexpr float kUnbounded = 1000000.0f;

// The scene registers the boundary distance; without a scene it is 500.
float BoundaryDistance() {
  static Core::eConsoleVariable* variable = nullptr;
  if (!variable) variable = Core::FindVariable("r_hazeBoundaryDistance");
  return variable ? static_cast<float>(variable->GetInt()) : 500.0f;
}

}  // namespace

eHaze& GetHaze() {
  static eHaze haze;
  return haze;
}

void eHaze::Update() {
  Core::NoteStandIn("Render: the scene's camera clipper is not built yet: the haze keeps its preset distances");
  const float offset = 0.0f;  // camera distance beyond the clipper's minimum
  const float factor = VideoSettings().clipDistance;
  start = offset + factor * baseStart;
  end = cameraEnd = offset + factor * baseEnd;
}

void eHaze::Apply(const ePrimitive& primitive) const {
  eDevice* device = GetDevice();
  if (!device) return;
  const bool on = enabled && start < end && start >= 0.0f;
  device->SetRenderState(D3D9::RS_FOGENABLE, on ? 1 : 0);
  if (!on) return;
  // Object-space shaders measure distances in the object's units.
  const float scale = (primitive.flags & ePrimitive::ObjectSpace) ? primitive.world.R0.Length() : 1.0f;
  const float constants[4] = {1.0f / (scale * (end - start)), scale * end, BoundaryDistance(), 0.0f};
  device->SetVertexShaderConstantF(4, constants, 1);
  // Additive and modulating draws fade to black: the haze colour would light them.
  const eMaterial* material = primitive.material.Get();
  const uint32_t blend = material ? material->GetBlend() : eMaterial::BlendNone;
  const bool darkens = blend == eMaterial::BlendAdd || blend == eMaterial::BlendMod2x;
  device->SetRenderState(D3D9::RS_FOGCOLOR, darkens ? 0xFF000000u : colour);
  device->SetRenderState(D3D9::RS_FOGVERTEXMODE, D3D9::FOG_LINEAR);
  device->SetRenderState(D3D9::RS_RANGEFOGENABLE, 1);
}

void eHaze::UploadRectangle() const {
  eDevice* device = GetDevice();
  if (!device) return;
  if (enabled) {
    Core::NoteStandIn("Render: the scene's camera clipper is not built yet: the haze rectangle is unbounded");
  }
  const float rectangle[4] = {-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
  device->SetVertexShaderConstantF(5, rectangle, 1);
}

void eHaze::Disable() {
  if (eDevice* device = GetDevice()) device->SetRenderState(D3D9::RS_FOGENABLE, 0);
}

}  // namespace Render
