/*
 * Draws GUI pictures through the simple material's pass and then puts a pixel shader of the kind's
 * own on top. Each kind registers a creator and a device notification at static initialisation;
 * the notification fills or empties one shader holder that all materials of the kind share. Order
 * matters within a pass: the base's BeginPass sets its own pixel shader, so the kind's shader has
 * to follow it, together with any constant or second texture. EndPass takes these off again. With
 * an empty holder the base's shader stays bound and the picture still draws.
 */
#include "render/material/gui_materials.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/d3d9/enumerations.h"
#include "render/caps.h"
#include "render/image/bitmap.h"
#include "render/material/simple_shaders.h"
#include "render/render_device.h"
#include "render/shader.h"
#include "render/surface.h"
#include "render/video_settings.h"

namespace Render {
namespace {

constexpr const char* kGuiEffect = "gui";

// One shader per kind. Never destroyed: a primitive of a static context may
// still name a shader while the statics go at exit.
tRef<D3D9::ePixelShader9>& ProgressShader() {
  static auto* shader = new tRef<D3D9::ePixelShader9>();
  return *shader;
}
tRef<D3D9::ePixelShader9>& SepiaShader() {
  static auto* shader = new tRef<D3D9::ePixelShader9>();
  return *shader;
}
tRef<D3D9::ePixelShader9>& GrayscaleShader() {
  static auto* shader = new tRef<D3D9::ePixelShader9>();
  return *shader;
}

// The kind's entry of the effect "gui", built with the device's pixel
// shader version; dropped on false. A game folder without the effect draws
// the pictures plainly rather than stopping the program.
void LoadGuiShader(tRef<D3D9::ePixelShader9>& shader, const char* entry, bool created) {
  // Emptied before the checks below, so that an early return or a failed build cannot leave a
  // shader of the previous device in the holder.
  shader.Reset();
  if (!created || !GetDevice() || Caps().psVersion == 0) return;
  const eResourceName file("/shader/" + std::string(kGuiEffect) + ".fx");
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("GUI materials: the shader file \"%1%\" is missing; pictures draw without it")
                      << file.str());
    return;
  }
  // Kept in a named string because the macro list stores only a pointer to its characters, which
  // must stay valid until the call below returns. The pair of nulls ends the list.
  const std::string version = std::to_string(SimpleShaders::CurrentSetup().psVersion);
  const D3DX::eMacro macros[] = {{"PS_VERSION", version.c_str()}, {nullptr, nullptr}};
  shader = Shader::GetPixelShader(kGuiEffect, entry, macros, false);
}

void SetKindShader(D3D9::ePixelShader9* shader) {
  if (!shader) return;  // the base's simple shader stays
  if (eDevice* device = GetDevice()) device->SetPixelShader(shader);
}

void ClearPixelShader() {
  if (eDevice* device = GetDevice()) device->SetPixelShader(nullptr);
}

tRef<eMaterial> MakeProgressMaterial() { return tRef<eMaterial>(new eMaterialProgress(), kAdoptRef); }
tRef<eMaterial> MakeSepiaMaterial() { return tRef<eMaterial>(new eMaterialSepia(), kAdoptRef); }
tRef<eMaterial> MakeGrayscaleMaterial() { return tRef<eMaterial>(new eMaterialGrayscale(), kAdoptRef); }

// Not const and of static storage: the list of kinds is chained through the `next` field of these
// objects, so they must outlive every walk of it.
eMaterialKind g_progressKind{"gui.progress", &MakeProgressMaterial, &eMaterialProgress::DeviceNotify};
const eMaterialKindRegistrar g_progressKindRegistrar(g_progressKind);
eMaterialKind g_sepiaKind{"gui.sepia", &MakeSepiaMaterial, &eMaterialSepia::DeviceNotify};
const eMaterialKindRegistrar g_sepiaKindRegistrar(g_sepiaKind);
eMaterialKind g_grayscaleKind{"gui.grayscale", &MakeGrayscaleMaterial, &eMaterialGrayscale::DeviceNotify};
const eMaterialKindRegistrar g_grayscaleKindRegistrar(g_grayscaleKind);

}  // namespace

// --- progress ------------------------------------------------------------------

tRef<eResource> eMaterialProgress::New() const { return tRef<eResource>(new eMaterialProgress(), kAdoptRef); }

void eMaterialProgress::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  eDevice* device = GetDevice();
  if (!device) return;
  SetKindShader(GetKindShader());
  // alphaRef carries the fraction here: the default 127 gives 127 / 255, about 0.498. For a shadow
  // receiver the base's first pass puts the ambient colour in this same register c1, so the upload
  // has to come after the base's.
  const float fraction[4] = {0.0f, 0.0f, 0.0f, static_cast<float>(alphaRef) / 255.0f};
  device->SetPixelShaderConstantF(1, fraction, 1);
}

void eMaterialProgress::EndPass(int pass, const ePrimitive& primitive) {
  eMaterial::EndPass(pass, primitive);
  ClearPixelShader();
}

D3D9::ePixelShader9* eMaterialProgress::GetKindShader() { return ProgressShader().Get(); }

void eMaterialProgress::DeviceNotify(bool created) { LoadGuiShader(ProgressShader(), "ProgressPS", created); }

// --- sepia ---------------------------------------------------------------------

eMaterialSepia::eMaterialSepia() {
  // Loaded by the constructor, so a material made by New has its ramp already; the base's CopyFrom
  // carries over slot 0 and the settings alone.
  ramp.Load(eResourceName(kRampName).str(), eBitmap::KindMaterial,
            eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred);
}

eMaterialSepia::~eMaterialSepia() {
  ramp.Release();
  ramp.Clear();
}

tRef<eResource> eMaterialSepia::New() const { return tRef<eResource>(new eMaterialSepia(), kAdoptRef); }

void eMaterialSepia::RestoreTextures() {
  eMaterial::RestoreTextures();
  ramp.Restore();
}

void eMaterialSepia::ReleaseTextures() {
  eMaterial::ReleaseTextures();
  ramp.Release();
}

void eMaterialSepia::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  eDevice* device = GetDevice();
  if (!device) return;
  BindSurface(1, ramp.GetRestoredSurface());
  SetSamplerFiltering(1, true);
  // Under wrapping, a filtered lookup close to coordinate 0 or 1 would mix in the texel from the
  // opposite end of the ramp.
  device->SetSamplerState(1, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_CLAMP);
  device->SetSamplerState(1, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_CLAMP);
  SetKindShader(GetKindShader());
}

void eMaterialSepia::EndPass(int pass, const ePrimitive& primitive) {
  eMaterial::EndPass(pass, primitive);
  ClearPixelShader();
  // The base's End unbinds stage 0 only. Left bound, the ramp's texture would stay referenced by
  // the device and visible to later draws on stage 1.
  if (eDevice* device = GetDevice()) device->SetTexture(1, nullptr);
}

D3D9::ePixelShader9* eMaterialSepia::GetKindShader() { return SepiaShader().Get(); }

void eMaterialSepia::DeviceNotify(bool created) { LoadGuiShader(SepiaShader(), "SepiaPS", created); }

// --- grayscale -----------------------------------------------------------------

tRef<eResource> eMaterialGrayscale::New() const { return tRef<eResource>(new eMaterialGrayscale(), kAdoptRef); }

void eMaterialGrayscale::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  // Nothing but the shader changes, so the texture on stage 0 and the tint in c2 reach it as the
  // base set them. SetKindShader tests for the device itself.
  SetKindShader(GetKindShader());
}

void eMaterialGrayscale::EndPass(int pass, const ePrimitive& primitive) {
  eMaterial::EndPass(pass, primitive);
  ClearPixelShader();
}

D3D9::ePixelShader9* eMaterialGrayscale::GetKindShader() { return GrayscaleShader().Get(); }

void eMaterialGrayscale::DeviceNotify(bool created) { LoadGuiShader(GrayscaleShader(), "GrayscalePS", created); }

}  // namespace Render
