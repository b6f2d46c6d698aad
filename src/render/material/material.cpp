#include "render/material/material.h"

#include "core/console.h"
#include "core/service.h"
#include "render/primitive.h"
#include "render/render_device.h"

namespace Render {
namespace {

Core::eConsoleVariable r_noAlphaTest("r_noAlphaTest", 0);

void NoteSimpleMaterial() {
  Core::NoteStandIn("Render: the simple material is not built yet: materials draw with the states they find");
}

}  // namespace

bool IsAlphaTestOff() { return r_noAlphaTest.GetInt() != 0; }

eMaterial::~eMaterial() { texture.Clear(); }

uint16_t eMaterial::GetShaderKey(uint32_t requestBits) const {
  const uint32_t features = (requestBits & 0x0F) | ((requestBits & 0x20) >> 1) | ((requestBits & 0x40) >> 1);
  return static_cast<uint16_t>((KindSimple << 8) | features);
}

eSurface* eMaterial::GetSurface(int slot) { return slot == 0 ? texture.GetSurface() : nullptr; }

void eMaterial::Begin(uint16_t) { NoteSimpleMaterial(); }

void eMaterial::End(uint16_t) { NoteSimpleMaterial(); }

void eMaterial::BeginPass(int, const ePrimitive&) { NoteSimpleMaterial(); }

void eMaterial::EndPass(int, const ePrimitive&) { NoteSimpleMaterial(); }

void eMaterial::UpdateTextures() { texture.Update(); }

uint32_t eMaterial::SetBlend(uint32_t mode) {
  flags = (flags & ~BlendMask) | ((mode << BlendShift) & BlendMask);
  return flags;
}

void eMaterial::UploadWorldMatrix(const Mat34& world) {
  eDevice* device = GetDevice();
  if (!device) return;
  const float constants[12] = {world.R0.x, world.R1.x, world.R2.x, world.T.x,  //
                               world.R0.y, world.R1.y, world.R2.y, world.T.y,  //
                               world.R0.z, world.R1.z, world.R2.z, world.T.z};
  device->SetVertexShaderConstantF(13, constants, 3);
}

void eMaterial::UploadTextureMatrix(const Mat44& matrix) {
  eDevice* device = GetDevice();
  if (!device) return;
  const float* m = matrix.m;
  const float constants[8] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13]};
  device->SetVertexShaderConstantF(7, constants, 2);
}

}  // namespace Render
