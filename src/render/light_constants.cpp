/*
 * Packs the lights and the eye position for one primitive into vertex shader constants.
 * UploadLightConstants writes the parallel light to constants 1 to 3 and the listed lights in
 * blocks of four, while UploadEyePosition writes constant 6. For primitives flagged ObjectSpace,
 * positions and directions are converted with the primitive's world matrix first, so that they
 * match its untransformed vertices. Neither function uploads anything without a device or during a
 * depth-only pass.
 */
#include "render/light_constants.h"

#include <algorithm>
#include <cmath>

#include "math/mat34.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace Render {
namespace {

// Each light takes four constants, so the second one starts at 23, or at 92 for skinned
// primitives.
constexpr int32_t kPointLightRegister = 19;
constexpr int32_t kSkinnedPointLightRegister = 88;

// v as a row vector times the 3x3 part: the object's direction in the world.
Vec3 RowTimes(const Vec3& v, const Mat3& m) {
  // For example (1, 0, 0) gives row R0.
  return Vec3(v.x * m.R0.x + v.y * m.R1.x + v.z * m.R2.x, v.x * m.R0.y + v.y * m.R1.y + v.z * m.R2.y,
              v.x * m.R0.z + v.y * m.R1.z + v.z * m.R2.z);
}

uint32_t VertexModeOf(const ePrimitive& primitive) {
  return primitive.material ? primitive.material->GetVertexMode() : eMaterial::VertexNone;
}

void UploadParallelLight(eDevice& device, const ePrimitive& primitive, uint32_t mode) {
  const D3D9::eLight& slot = GetLightSlot(primitive.lightSlot);
  // A Direct3D light direction points the way the light travels; the shader gets the opposite,
  // towards the light.
  Vec3 direction = Opposite(LightVector(slot.direction));
  // This step and the next can both apply, the second working on the result of the first. Each
  // restores unit length, which a scaled world matrix would change.
  if (mode & LIGHTS_PARALLEL_OBJECT) direction = UnitLightVector(RowTimes(direction, primitive.world));
  if (primitive.flags & ePrimitive::ObjectSpace) direction = UnitLightVector(Transformed(primitive.world, direction));
  const float diffuseAlpha =
      VertexModeOf(primitive) == eMaterial::VertexDecal ? static_cast<float>(primitive.colour >> 24) / 255.0f : 1.0f;
  // One constant each for direction, ambient and diffuse. The slot's own diffuse alpha is not
  // used: decals send the top byte of their colour instead, so 0x80 gives 128/255, about 0.502.
  const float constants[12] = {direction.x,    direction.y,    direction.z,    1.0f,
                               slot.ambient.r, slot.ambient.g, slot.ambient.b, slot.ambient.a,
                               slot.diffuse.r, slot.diffuse.g, slot.diffuse.b, diffuseAlpha};
  device.SetVertexShaderConstantF(1, constants, 3);
}

void UploadPointLight(eDevice& device, const ePrimitive& primitive, const D3D9::eLight& light, uint32_t first) {
  Vec3 position = LightVector(light.position);
  Vec3 direction = LightVector(light.direction);
  if (primitive.flags & ePrimitive::ObjectSpace) {
    // The position needs the full inverse, translation included, while the direction only turns.
    InverseTransformPoint(position, primitive.world, position);
    direction = UnitLightVector(Transformed(primitive.world, direction));
  }
  // These defaults serve lights that are not spots: the cone scale below becomes 1 / (1 - 0) = 1.
  float cosOuter = 0.0f, cosInner = 1.0f, falloff = 1.0f;
  if (light.type == D3D9::LIGHT_SPOT) {
    // phi and theta are full cone angles, hence the halves. With phi 90 and theta 60 degrees the
    // cosines are about 0.707 and 0.866, and the scale sent is about 6.29.
    cosOuter = std::cos(light.phi * 0.5f);
    cosInner = std::cos(light.theta * 0.5f);
    falloff = light.falloff;
  }
  // Equal cones would divide by zero in the shader: keep a sliver between.
  if (std::fabs(cosInner - cosOuter) <= 0.00001f) cosOuter = cosInner - 0.00002f;
  // The reciprocal is worked out here, so that the shader can multiply instead of divide. Equal
  // cones, after the adjustment above, send about 50000.
  const float constants[16] = {light.diffuse.r, light.diffuse.g,    light.diffuse.b,    cosOuter,
                               position.x,      position.y,         position.z,         1.0f / (cosInner - cosOuter),
                               light.range,     light.attenuation0, light.attenuation1, light.attenuation2,
                               direction.x,     direction.y,        direction.z,        falloff};
  device.SetVertexShaderConstantF(first, constants, 4);
}

}  // namespace

void UploadLightConstants(const ePrimitive& primitive, uint32_t mode, int32_t first, int32_t count) {
  eDevice* device = GetDevice();
  if (!device || IsDepthOnlyPass()) return;
  if (mode & LIGHTS_PARALLEL) UploadParallelLight(*device, primitive, mode);
  // Tested after the parallel light, so a primitive without a light list still gets that one.
  if (count <= 0 || !primitive.lights || first < 0) return;
  const eLightList& list = *primitive.lights;
  // The registers start at the base whatever first is: with first 2, the list's third light lands
  // in the first block.
  uint32_t reg = VertexModeOf(primitive) == eMaterial::VertexSkin ? kSkinnedPointLightRegister : kPointLightRegister;
  // With first 2, count 4 and three lights in the list, end is 3 and one light is uploaded. Blocks
  // beyond it keep their earlier contents.
  const int32_t end =
      std::min<int32_t>(first + count, std::min<int32_t>(list.count, static_cast<int32_t>(list.ids.size())));
  for (int32_t i = first; i < end; ++i, reg += 4) {
    const eLightSource* source = GetActiveLight(list.ids[static_cast<size_t>(i)]);
    // An id without an active light still fills its block, with the default light, so the lights
    // after it keep their registers.
    UploadPointLight(*device, primitive, source ? source->light : GetDefaultLight(), reg);
  }
}

void UploadEyePosition(const ePrimitive& primitive) {
  eDevice* device = GetDevice();
  if (!device || IsDepthOnlyPass()) return;
  // The eye is that of the perspective camera, even when the layer being drawn uses another one.
  Vec3 eye = eCamera::Perspective().GetEye();
  if (primitive.flags & ePrimitive::ObjectSpace) InverseTransformPoint(eye, primitive.world, eye);
  const float constant[4] = {eye.x, eye.y, eye.z, 1.0f};
  device->SetVertexShaderConstantF(6, constant, 1);
}

}  // namespace Render
