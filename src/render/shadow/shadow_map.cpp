#include "render/shadow/shadow_map.h"

#include <array>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "dda/enumeration.h"
#include "dda/option_enumerations.h"
#include "dda/parameter_accessor.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "device/screen.h"
#include "platform/d3d9/enumerations.h"
#include "render/caps.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/services.h"
#include "render/shader.h"
#include "render/shadow/shadow_resources.h"
#include "render/surface.h"

namespace Render {
namespace Shadow {
namespace {

Core::eConsoleVariable r_shadowSingleSize("r_shadowSingleSize", 1024);

// The shadows' state: the type, the resources while running, and what the
// frame's fit and box collection leave for the pass and the receivers.
struct eShadowModuleState {
  int32_t type = 2;
  bool running = false;
  eShadowResources resources;
  Mat44 lightViewProjection = Mat44::Identity;
  Mat44 textureMatrix = Mat44::Identity;  // transposed
  float heightLimit = 0.0f;
  float strength = 0.0f;
  eFitOutputs fit;
};

eShadowModuleState& ShadowState() {
  static eShadowModuleState state;
  return state;
}

// The option's stored shadow type; 2 for an index that names no entry
// offered on this device.
int32_t ReadShadowTypeOption(DDA::eServer& options) {
  DDA::eValue value;
  if (!DDA::Get(options, DDA::ePath("video/shadow"), value, &typeid(User::eShadowType))) {
    ERROR_REPORT(DDA::FormatNotFound("Property", options, "video/shadow").c_str());
  }
  User::eShadowType entry{};
  DDA::eEnumValue<User::eShadowType> reader(&entry);
  reader = value;
  const int32_t chosen = static_cast<int32_t>(entry);
  return chosen == -1 ? User::ShadowGroundShadowmap : chosen;
}

bool IsCrossType(int32_t type) { return type == 3 || type == 4; }

// The macros every caster shader of the type gets after its own: CROSS,
// then the depth texture's kind, then SOFT.
void AddPassMacros(std::vector<D3DX::eMacro>& macros, int32_t type, const eShadowResources& resources) {
  if (!IsCrossType(type)) return;
  macros.push_back({"CROSS", ""});
  if (resources.depthTexture) {
    macros.push_back({"NV", ""});
  } else if (resources.secondDepthTexture) {
    macros.push_back({"ATI_DEPTH", ""});
  }
  if (resources.depthTexture || type == 4) macros.push_back({"SOFT", ""});
}

const char* const kDeformationNames[4] = {nullptr, "SKIN", "WIND_GLOBAL", "WIND"};

// The macros of a caster shader: vertex shader `index` (8 x deformation +
// 4 x opaque + 2 x smooth + compressed normal), or with vertex false the
// pixel shader of the opaque flag `index`.
std::vector<D3DX::eMacro> CasterMacros(bool vertex, int index, int32_t type, const eShadowResources& resources) {
  std::vector<D3DX::eMacro> macros;
  if (vertex) {
    if (const char* deformation = kDeformationNames[(index >> 3) & 3]) macros.push_back({deformation, ""});
    if (index & 4) macros.push_back({"OPAQUE", ""});
    if (index & 2) macros.push_back({"SMOOTH", ""});
    if (index & 1) macros.push_back({"COMPRESSED_NORMAL", ""});
  } else {
    if (index) macros.push_back({"OPAQUE", ""});
    macros.push_back({"SMOOTH", ""});
    macros.push_back({"COMPRESSED_NORMAL", ""});
  }
  AddPassMacros(macros, type, resources);
  macros.push_back({nullptr, nullptr});
  return macros;
}

// The depth format the screen's depth surface has, which the device is
// known to take; D24X8 before there is one.
D3D9::eFormat ScreenDepthFormat() {
  eSurface* screenDepth = GetScreenDepthSurface();
  D3D9::eSurfaceDesc description;
  if (screenDepth && screenDepth->GetSurface() && screenDepth->GetSurface()->GetDesc(description) == D3D9::OK) {
    return description.format;
  }
  return D3D9::FMT_D24X8;
}

// The map's target: a colour texture of the map's size, with a depth
// surface of its own unless a depth texture takes the depth. Type 2 keeps
// how much is shadowed in colour; the cross types without a depth texture
// keep the light's depth in one float channel.
void CreateShadowTarget(eDevice& device, int32_t type, eShadowResources& resources) {
  const auto size = static_cast<uint32_t>(std::max(1, r_shadowSingleSize.GetInt()));
  const D3D9::eFormat format = IsCrossType(type) && !resources.depthTexture ? D3D9::FMT_R32F : D3D9::FMT_A8R8G8B8;
  tRef<D3D9::eTexture9> texture;
  (void)device.CreateTexture(size, size, 1, D3D9::USAGE_RENDERTARGET, format, D3D9::POOL_DEFAULT, texture, false);
  const tPoint2<int> extent(static_cast<int>(size), static_cast<int>(size));
  resources.target = eSurface::CreateFromTexture(tRef<D3D9::eBaseTexture9>(texture.Get()), extent, true);
  if (!resources.depthTexture) {
    tRef<D3D9::eSurface9> depth;
    device.CreateDepthStencilSurface(size, size, ScreenDepthFormat(), D3D9::MULTISAMPLE_NONE, depth);
    resources.targetDepth = eSurface::CreateFromSurface(std::move(depth), 0);
  }
  resources.size = static_cast<int32_t>(size);
}

void CreateResources(int32_t type) {
  eShadowModuleState& state = ShadowState();
  state.lightViewProjection = Mat44::Identity;
  eDevice* device = GetDevice();
  if (!device) return;
  eShadowResources& resources = state.resources;
  const auto size = static_cast<uint32_t>(std::max(1, r_shadowSingleSize.GetInt()));
  if (IsCrossType(type) && Caps().hardwareShadows) {
    tRef<D3D9::eTexture9> depth;
    // A refused depth texture leaves the colour path in use.
    if (device->CreateTexture(size, size, 1, D3D9::USAGE_DEPTHSTENCIL, D3D9::FMT_D24X8, D3D9::POOL_DEFAULT, depth,
                              true)) {
      resources.depthTexture = depth;
      tRef<D3D9::eSurface9> level;
      if (depth->GetSurfaceLevel(0, level) == D3D9::OK) {
        resources.depthSurface = eSurface::CreateFromSurface(std::move(level), 0);
      }
    }
  }
  CreateShadowTarget(*device, type, resources);
}

}  // namespace

eShadowResources& Resources() { return ShadowState().resources; }

// Built on the first pass that needs each, like every shader user's
// variants, and dropped with the other resources.
D3D9::eVertexShader9* GetCasterVertexShader(int index) {
  eShadowResources& resources = ShadowState().resources;
  if (index < 0 || index >= eShadowResources::kVertexShaders) return nullptr;
  const auto slot = static_cast<size_t>(index);
  if (!resources.vertexTried[slot]) {
    resources.vertexTried[slot] = true;
    const std::vector<D3DX::eMacro> macros = CasterMacros(true, index, ShadowState().type, resources);
    resources.vertexShaders[slot] = Shader::GetVertexShader("shadow/sm", "VS", macros.data(), false);
  }
  return resources.vertexShaders[slot].Get();
}

D3D9::ePixelShader9* GetCasterPixelShader(bool opaque) {
  eShadowResources& resources = ShadowState().resources;
  const size_t slot = opaque ? 1 : 0;
  if (!resources.pixelTried[slot]) {
    resources.pixelTried[slot] = true;
    const std::vector<D3DX::eMacro> macros = CasterMacros(false, opaque ? 1 : 0, ShadowState().type, resources);
    resources.pixelShaders[slot] = Shader::GetPixelShader("shadow/sm", "PS", macros.data(), false);
  }
  return resources.pixelShaders[slot].Get();
}

int32_t ReadOption() {
  int32_t type = User::ShadowGroundShadowmap;
  if (DDA::eServer* options = Services::Menus().currentVideoOptions()) type = ReadShadowTypeOption(*options);
  const eCaps& caps = Caps();
  if (IsCrossType(type) && caps.psVersion < 14 && !caps.hardwareShadows) {
    type = User::ShadowGroundShadowmap;
  } else if (type == 4 && caps.psVersion < 20) {
    type = 3;
  }
  return type;
}

int32_t Init(bool skipOption) {
  eShadowModuleState& state = ShadowState();
  if (!skipOption) state.type = ReadOption();
  const Device::eScreen::eDeviceType* deviceType = Device::eScreen::GetCurrentDeviceType();
  if (deviceType && deviceType->lowMemory && state.type > 1) state.type = 1;
  if (state.type >= 2 && state.type <= 4) CreateResources(state.type);
  state.running = true;
  return state.type;
}

void Shutdown() {
  eShadowModuleState& state = ShadowState();
  state.resources = eShadowResources();
  state.running = false;
}

void SetType(int32_t type) {
  eShadowModuleState& state = ShadowState();
  const int32_t wanted = type < 0 ? ReadOption() : type;
  if (wanted == state.type) return;
  state.type = wanted;
  if (state.running) {
    Shutdown();
    (void)Init(true);
  }
}

bool IsRunning() { return ShadowState().running; }
int32_t GetType() { return ShadowState().type; }
bool HasDepthTexture() { return static_cast<bool>(ShadowState().resources.depthTexture); }
bool HasSecondDepthTexture() { return static_cast<bool>(ShadowState().resources.secondDepthTexture); }
bool UsesColourDepth() { return IsCrossType(GetType()) && !HasDepthTexture() && !HasSecondDepthTexture(); }

void BindShadowMap() {
  eDevice* device = GetDevice();
  if (!device) return;
  const eShadowResources& resources = ShadowState().resources;
  device->SetSamplerState(3, D3D9::SAMP_MAGFILTER, D3D9::TEXF_LINEAR);
  device->SetSamplerState(3, D3D9::SAMP_MINFILTER, D3D9::TEXF_LINEAR);
  device->SetSamplerState(3, D3D9::SAMP_MIPFILTER, D3D9::TEXF_NONE);
  device->SetSamplerState(3, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_CLAMP);
  device->SetSamplerState(3, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_CLAMP);
  D3D9::eBaseTexture9* map = resources.secondDepthTexture ? resources.secondDepthTexture.Get()
                             : resources.depthTexture     ? resources.depthTexture.Get()
                             : resources.target           ? resources.target->GetTexture()
                                                          : nullptr;
  device->SetTexture(3, map);
  device->SetVertexShaderConstantF(88, ShadowState().textureMatrix.m, 4);
  device->SetTextureStageState(3, D3D9::TSS_TEXCOORDINDEX, 3);
  device->SetTextureStageState(3, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_PROJECTED);
}

void UnbindShadowMap() {
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetTexture(3, nullptr);
  device->SetTextureStageState(3, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
}

const Mat44& GetTextureMatrix() { return ShadowState().lightViewProjection; }
void SetLightViewProjection(const Mat44& matrix) { ShadowState().lightViewProjection = matrix; }
const Mat44& GetShadowTextureMatrix() { return ShadowState().textureMatrix; }

void UpdateShadowTextureMatrix() {
  // Clip space to texture space: x and y from [-1, 1] to [0, 1], y down.
  Mat44 toTexture = Mat44::Identity;
  toTexture.m[0] = 0.5f;
  toTexture.m[5] = -0.5f;
  toTexture.m[12] = 0.5f;
  toTexture.m[13] = 0.5f;
  Mat44 product;
  Mat44::Multiply(product, ShadowState().lightViewProjection, toTexture);
  Mat44& out = ShadowState().textureMatrix;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) out.m[row * 4 + column] = product.m[column * 4 + row];
  }
}

float GetHeightLimit() { return ShadowState().heightLimit; }

void RaiseHeightLimit() {
  Box3 root;
  if (!Services::Entities().getPyramidRootBox(root)) return;
  float& limit = ShadowState().heightLimit;
  if (root.max.z > limit) limit = root.max.z;
}

void ResetHeightLimit() { ShadowState().heightLimit = 0.0f; }

float GetShadowStrength() { return ShadowState().strength; }
void SetShadowStrength(float strength) { ShadowState().strength = strength; }

eFitOutputs& FitOutputs() { return ShadowState().fit; }

}  // namespace Shadow

int32_t GetShadowMode() { return Shadow::GetType(); }

}  // namespace Render
