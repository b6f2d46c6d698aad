#include "render/haze.h"

#include <cmath>

#include "core/console.h"
#include "math/frustum.h"
#include "platform/d3d9/enumerations.h"
#include "render/material/material.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/video_settings.h"

namespace Render {
namespace {

constexpr float kUnbounded = Services::kUnboundedExtent;

}  // namespace

// The scene registers the boundary distance; without a scene it is 500.
float HazeBoundaryDistance() {
  static Core::eConsoleVariable* variable = nullptr;
  if (!variable) variable = Core::FindVariable("r_hazeBoundaryDistance");
  return variable ? static_cast<float>(variable->GetInt()) : 500.0f;
}

eHaze& GetHaze() {
  static eHaze haze;
  return haze;
}

void eHaze::OnStartChanged() {
  start = baseStart;
  if (!(baseEnd > baseStart)) baseEnd = baseStart + 1.0f;
}

void eHaze::OnEndChanged() {
  if (!(baseEnd > baseStart)) baseStart = baseEnd - 1.0f;
  end = cameraEnd = baseEnd;
}

void eHaze::Update() {
  Services::eSceneServices& scene = Services::Scene();
  const Services::eClipperParams clipper = scene.getClipperParams(scene.getCurrentPlayer());
  // Zooming out beyond the region's nearest camera pushes the haze out by as
  // much; zooming in never pulls it closer than the preset.
  float offset = scene.getCameraDistance() - clipper.distance.min;
  if (!(offset > 0.0f)) offset = 0.0f;
  const float factor = VideoSettings().clipDistance;
  start = offset + factor * baseStart;
  end = cameraEnd = offset + factor * baseEnd;
}

void eHaze::Apply(const ePrimitive& primitive) const {
  eDevice* device = GetDevice();
  if (!device) return;
  const bool on = enabled && start < end && start >= 0.0f && !(primitive.flags & ePrimitive::NoHaze);
  device->SetRenderState(D3D9::RS_FOGENABLE, on ? 1 : 0);
  if (!on) return;
  // Object-space shaders measure distances in the object's units.
  const float scale = (primitive.flags & ePrimitive::ObjectSpace) ? primitive.world.R0.Length() : 1.0f;
  const float constants[4] = {1.0f / (scale * (end - start)), scale * end, HazeBoundaryDistance(), 0.0f};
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
  float rectangle[4] = {-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
  Services::eSceneServices& scene = Services::Scene();
  if (enabled && !scene.isViewUnbounded()) {
    // What the scene shows, with room for the fade beyond its edges: the
    // ground fades where the views do.
    const Box2 area = scene.getVisibleArea();
    rectangle[0] = area.min.x;
    rectangle[1] = area.min.y;
    rectangle[2] = area.max.x;
    rectangle[3] = area.max.y;
  }
  device->SetVertexShaderConstantF(5, rectangle, 1);
}

void eHaze::Disable() {
  if (eDevice* device = GetDevice()) device->SetRenderState(D3D9::RS_FOGENABLE, 0);
}

bool IsBoxVisibleHazed(const eFrustum& frustum, const Box3& box) {
  const eHaze& haze = GetHaze();
  if (haze.enabled && !(Box3::DistanceSquared(box, frustum.E) < haze.end * haze.end)) return false;
  return frustum.IntersectsBox(box);
}

bool IsBoxVisibleHazed(const eFrustum& frustum, const Vec3& min, const Vec3& max) {
  return IsBoxVisibleHazed(frustum, Box3(min, max));
}

}  // namespace Render
