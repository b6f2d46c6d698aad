/*
 * Registers the material kind "sky" and supplies its textures, shaders and per-pass constants.
 * Compiled shaders sit in one holder shared by all sky materials, filled and emptied by
 * DeviceNotify. ShownTexture decides which picture is current, and the bitmap, the surface and the
 * choice between the flat and the cube pixel shader all follow from it.
 */
#include "scene/environment/sky_material.h"

#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/camera.h"
#include "render/lights.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/shader.h"
#include "render/surface.h"
#include "scene/environment/sky.h"
#include "scene/terrain/territory.h"

namespace Render {
namespace {

struct eSkyShaders {
  tRef<D3D9::eVertexShader9> vertex;
  tRef<D3D9::ePixelShader9> flat;
  tRef<D3D9::ePixelShader9> cube;
};

eSkyShaders& SkyShaders() {
  static eSkyShaders shaders;
  return shaders;
}

tRef<eMaterial> MakeSkyMaterial() { return tRef<eMaterial>(new eMaterialSky(), kAdoptRef); }

// Must stand before the registrar: objects in one source file are initialised from top to bottom,
// and the registrar is handed this one.
eMaterialKind g_skyKind{"sky", &MakeSkyMaterial, &eMaterialSky::DeviceNotify};
const eMaterialKindRegistrar g_skyKindRegistrar(g_skyKind);

bool IsCubeSurface(const eSurface* surface) {
  const D3D9::eBaseTexture9* texture = surface ? surface->GetTexture() : nullptr;
  // A missing surface or texture counts as flat.
  return texture && texture->GetType() == D3D9::RTYPE_CUBETEXTURE;
}

// The water level of the map drawn, 0 without one (the dome is not drawn
// then, but a material file may show the kind elsewhere).
float SkyWaterLevel() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetWaterLevel() : 0.0f;
}

}  // namespace

eMaterialSky::eMaterialSky() { flags |= FlagEnvironmentMap; }

tRef<eResource> eMaterialSky::New() const { return tRef<eResource>(new eMaterialSky(), kAdoptRef); }

eResource* eMaterialSky::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eMaterial::CopyFrom(source, copyFlags);
  return this;
}

// The request bits are ignored, so every request gets the same key: 16 << 8 = 0x1000.
uint16_t eMaterialSky::GetShaderKey(uint32_t) const { return static_cast<uint16_t>(KindSky << 8); }

// Decided anew on each call, so a picture swapped by a preset shows up without touching the
// material. Its own texture serves when the flag is off, the dome is absent or the global holder
// is unfilled.
eMaterialTexture* eMaterialSky::ShownTexture() {
  if (flags & FlagEnvironmentMap) {
    eMaterialTexture* global = Scene::Environment::GetGlobalEnvironmentTexture();
    if (global && global->IsFilled()) return global;
  }
  return &texture;
}

eBitmap* eMaterialSky::GetBitmap(int slot) { return slot == 0 ? ShownTexture()->GetBitmap() : nullptr; }

eSurface* eMaterialSky::GetSurface(int slot) { return slot == 0 ? ShownTexture()->GetRestoredSurface() : nullptr; }

void eMaterialSky::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  eDevice* device = GetDevice();
  if (!device) return;
  const Vec3& eye = eCamera::Perspective().GetEye();
  // The same point that eSkyDome::MakeMatrix uses as the dome's translation; the two have to agree
  // for directions from the centre to fit the drawn dome.
  const float centre[4] = {eye.x, eye.y, SkyWaterLevel(), 1.0f};
  device->SetVertexShaderConstantF(6, centre, 1);
  const Vec3 sun = GetMainLightDirection();
  // Unlike MakeMatrix, no π is added, so these axes have the opposite sign to the dome's rows. A
  // sun at (0, 1) gives about (0, 1, 0, 0) and (1, 0, 0, 0).
  const float phi = std::atan2(sun.y, sun.x);
  const float c = std::cos(phi);
  const float s = std::sin(phi);
  const float axes[8] = {c, s, 0.0f, 0.0f, s, -c, 0.0f, 0.0f};
  // The count is in registers of four floats, so the eight values fill two.
  device->SetVertexShaderConstantF(16, axes, 2);
}

void eMaterialSky::PreparePrimitive(ePrimitive& primitive) {
  primitive.passes = 1;
  primitive.vertexShader = GetVertexShader(0, primitive, 0);
}

D3D9::eVertexShader9* eMaterialSky::GetVertexShader(int, const ePrimitive&, int) { return GetSkyVertexShader(); }

D3D9::ePixelShader9* eMaterialSky::GetPixelShader(int, const ePrimitive&) {
  return GetSkyPixelShader(IsCubeSurface(GetSurface(0)));
}

void eMaterialSky::DeviceNotify(bool created) {
  eSkyShaders& shaders = SkyShaders();
  // Old shaders are released first in either case, so an early return below leaves all three null.
  shaders = eSkyShaders();
  if (!created || !GetDevice()) return;
  // A game folder without the effect draws no sky rather than stopping the
  // program.
  const eResourceName file("/shader/sky.fx");
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("Sky: the shader file \"%1%\" is missing; the sky is not drawn") << file.str());
    return;
  }
  shaders.vertex = Shader::GetVertexShader("sky", "VS", nullptr, false);
  shaders.flat = Shader::GetPixelShader("sky", "PS", nullptr, false);
  // The null pair ends the macro list. The same entry "PS" is built twice, here with CUBE defined.
  const D3DX::eMacro cube[] = {{"CUBE", ""}, {nullptr, nullptr}};
  shaders.cube = Shader::GetPixelShader("sky", "PS", cube, false);
}

D3D9::eVertexShader9* eMaterialSky::GetSkyVertexShader() { return SkyShaders().vertex.Get(); }

D3D9::ePixelShader9* eMaterialSky::GetSkyPixelShader(bool cube) {
  return cube ? SkyShaders().cube.Get() : SkyShaders().flat.Get();
}

}  // namespace Render
