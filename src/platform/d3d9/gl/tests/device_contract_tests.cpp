// The contract of the Direct3D layer, shown to be the same on both back ends.
// The core checks every call against the back end's facts, so the recording
// back end and the OpenGL one must refuse and accept exactly the same calls:
// one table of calls, each made on a fresh device (a windowed 64 x 48
// X8R8G8B8 back buffer with a D24S8 depth surface), with the answer the
// contract gives, run once per back end. Where no OpenGL context can be made
// the OpenGL run skips. Then the capabilities and the format checks of the
// two back ends are compared with each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3d9/core_device.h"
#include "platform/d3d9/core_direct3d.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3d9/shader_text.h"
#include "platform/result_code_names.h"
#include "testsupport/d3d9/gl_device_test.h"

namespace D3D9 {
namespace {

struct eContractBackEnd {
  const char* name;
  tRef<eDirect3D9> (*make)(std::string& error);
};

tRef<eDirect3D9> MakeRecordingBackEnd(std::string&) { return tRef<eDirect3D9>(new eRecordingDirect3D(), kAdoptRef); }
tRef<eDirect3D9> MakeOpenGlBackEnd(std::string& error) { return D3D9Tests::MakeOffscreenGl(error); }

void PrintTo(const eContractBackEnd& backEnd, std::ostream* out) { *out << backEnd.name; }

const eContractBackEnd kContractBackEnds[] = {{"Recording", MakeRecordingBackEnd}, {"OpenGL", MakeOpenGlBackEnd}};

// What a row's call works on: the Direct3D object and a fresh device, with
// the objects the row's set-up made, held until the row is done.
struct eFresh {
  eDirect3D9& direct3d;
  eDevice9& device;
  std::vector<tRef<eObject9>> made;

  eDevice9* operator->() const { return &device; }
  template <class T>
  T* Keep(tRef<T> object) {
    T* kept = object.Get();
    made.push_back(std::move(object));
    return kept;
  }
};

// A row whose own set-up was refused: the row fails saying so, instead of
// going on with a null object.
struct eSetUpRefused {
  std::string call;
  eResult result;
};

// The object a set-up call made, kept for the row; a refusal ends the row.
template <class T>
T* Require(eFresh& d, eResult result, const char* call, tRef<T>& made) {
  if (Failed(result) || !made) throw eSetUpRefused{call, result};
  return d.Keep(std::move(made));
}

void Require(eResult result, const char* call) {
  if (Failed(result)) throw eSetUpRefused{call, result};
}

// --- Set-up steps of the rows; each must succeed -------------------------------------------------

eTexture9* Texture(eFresh& d, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                   ePool pool) {
  tRef<eTexture9> made;
  return Require(d, d->CreateTexture(width, height, levels, usage, format, pool, made), "CreateTexture", made);
}

eCubeTexture9* Cube(eFresh& d, uint32_t edge, uint32_t usage, eFormat format, ePool pool) {
  tRef<eCubeTexture9> made;
  return Require(d, d->CreateCubeTexture(edge, 1, usage, format, pool, made), "CreateCubeTexture", made);
}

eVolumeTexture9* Volume(eFresh& d, uint32_t edge, ePool pool) {
  tRef<eVolumeTexture9> made;
  return Require(d, d->CreateVolumeTexture(edge, edge, edge, 1, 0, FMT_A8R8G8B8, pool, made), "CreateVolumeTexture",
                 made);
}

eSurface9* Level(eFresh& d, eTexture9* texture) {
  tRef<eSurface9> made;
  return Require(d, texture->GetSurfaceLevel(0, made), "GetSurfaceLevel", made);
}

eSurface9* Target(eFresh& d, uint32_t width, uint32_t height, eFormat format = FMT_A8R8G8B8,
                  eMultiSampleType multiSample = MULTISAMPLE_NONE, bool lockable = false) {
  tRef<eSurface9> made;
  return Require(d, d->CreateRenderTarget(width, height, format, multiSample, 0, lockable, made), "CreateRenderTarget",
                 made);
}

eSurface9* Depth(eFresh& d, uint32_t width, uint32_t height, eFormat format = FMT_D24S8) {
  tRef<eSurface9> made;
  return Require(d, d->CreateDepthStencilSurface(width, height, format, MULTISAMPLE_NONE, 0, false, made),
                 "CreateDepthStencilSurface", made);
}

eSurface9* Plain(eFresh& d, uint32_t width, uint32_t height, eFormat format, ePool pool) {
  tRef<eSurface9> made;
  return Require(d, d->CreateOffscreenPlainSurface(width, height, format, pool, made), "CreateOffscreenPlainSurface",
                 made);
}

eSurface9* BackBuffer(eFresh& d) {
  tRef<eSurface9> made;
  return Require(d, d->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, made), "GetBackBuffer", made);
}

eSurface9* AutoDepth(eFresh& d) {
  tRef<eSurface9> made;
  return Require(d, d->GetDepthStencilSurface(made), "GetDepthStencilSurface", made);
}

eVertexBuffer9* Vertices(eFresh& d, uint32_t bytes, ePool pool = POOL_MANAGED) {
  tRef<eVertexBuffer9> made;
  return Require(d, d->CreateVertexBuffer(bytes, 0, 0, pool, made), "CreateVertexBuffer", made);
}

eIndexBuffer9* Indices(eFresh& d, uint32_t bytes) {
  tRef<eIndexBuffer9> made;
  return Require(d, d->CreateIndexBuffer(bytes, 0, FMT_INDEX16, POOL_MANAGED, made), "CreateIndexBuffer", made);
}

eQuery9* Query(eFresh& d, eQueryType type) {
  tRef<eQuery9> made;
  return Require(d, d->CreateQuery(type, made), "CreateQuery", made);
}

// FVF_XYZ vertices (12 bytes each) bound in stream 0 and, when `indices` is
// not 0, that many 16-bit indices.
void Bind(eFresh& d, uint32_t vertices, uint32_t indices = 0) {
  Require(d->SetFVF(FVF_XYZ), "SetFVF");
  Require(d->SetStreamSource(0, Vertices(d, vertices * 12), 0, 12), "SetStreamSource");
  if (indices > 0) Require(d->SetIndices(Indices(d, indices * 2)), "SetIndices");
}

// Bind's buffers, in a scene.
void Scene(eFresh& d, uint32_t vertices, uint32_t indices = 0) {
  Bind(d, vertices, indices);
  Require(d->BeginScene(), "BeginScene");
}

// --- The answers of creations, whatever they made dropped -------------------------------------------

eResult TryTexture(eFresh& d, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, eFormat format,
                   ePool pool) {
  tRef<eTexture9> made;
  return d->CreateTexture(width, height, levels, usage, format, pool, made);
}

eResult TryCube(eFresh& d, uint32_t edge, uint32_t levels, uint32_t usage, eFormat format, ePool pool) {
  tRef<eCubeTexture9> made;
  return d->CreateCubeTexture(edge, levels, usage, format, pool, made);
}

eResult TryVolume(eFresh& d, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                  eFormat format, ePool pool) {
  tRef<eVolumeTexture9> made;
  return d->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, made);
}

eResult TryVertexBuffer(eFresh& d, uint32_t length, uint32_t usage, uint32_t fvf, ePool pool) {
  tRef<eVertexBuffer9> made;
  return d->CreateVertexBuffer(length, usage, fvf, pool, made);
}

eResult TryIndexBuffer(eFresh& d, uint32_t length, uint32_t usage, eFormat format, ePool pool) {
  tRef<eIndexBuffer9> made;
  return d->CreateIndexBuffer(length, usage, format, pool, made);
}

eResult TryTarget(eFresh& d, uint32_t width, uint32_t height, eFormat format, eMultiSampleType multiSample,
                  uint32_t quality, bool lockable) {
  tRef<eSurface9> made;
  return d->CreateRenderTarget(width, height, format, multiSample, quality, lockable, made);
}

eResult TryDepth(eFresh& d, uint32_t width, uint32_t height, eFormat format, eMultiSampleType multiSample,
                 uint32_t quality, bool discard) {
  tRef<eSurface9> made;
  return d->CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, made);
}

eResult TryPlain(eFresh& d, uint32_t width, uint32_t height, eFormat format, ePool pool) {
  tRef<eSurface9> made;
  return d->CreateOffscreenPlainSurface(width, height, format, pool, made);
}

eResult TryDeclaration(eFresh& d, const eVertexElement* elements) {
  tRef<eVertexDeclaration9> made;
  return d->CreateVertexDeclaration(elements, made);
}

eResult TryVertexShader(eFresh& d, const uint32_t* function) {
  tRef<eVertexShader9> made;
  return d->CreateVertexShader(function, made);
}

eResult TryPixelShader(eFresh& d, const uint32_t* function) {
  tRef<ePixelShader9> made;
  return d->CreatePixelShader(function, made);
}

eResult TryQuery(eFresh& d, eQueryType type) {
  tRef<eQuery9> made;
  return d->CreateQuery(type, made);
}

// --- Locks -----------------------------------------------------------------------------------------

eResult LockTexture(eTexture9& texture, const eRect* rect = nullptr, uint32_t flags = 0) {
  eLockedRect locked;
  return texture.LockRect(0, locked, rect, flags);
}

eResult LockSurface(eSurface9& surface) {
  eLockedRect locked;
  return surface.LockRect(locked, nullptr, 0);
}

eResult LockBuffer(eVertexBuffer9& buffer, uint32_t offset, uint32_t size) {
  void* data = nullptr;
  return buffer.Lock(offset, size, data, 0);
}

eResult LockVolume(eVolumeTexture9& volume, const eBox* box = nullptr) {
  eLockedBox locked;
  return volume.LockBox(0, locked, box, 0);
}

ePresentParameters Windowed() { return D3D9Tests::WindowedWithDepth(64, 48); }

eResult CreateDeviceWith(eFresh& d, uint32_t adapter, uint32_t behaviour, ePresentParameters parameters) {
  tRef<eDevice9> device;
  return d.direct3d.CreateDevice(adapter, DEVTYPE_HAL, 0, behaviour, parameters, device);
}

// A device made, or a reset, with the fresh device's parameters changed.
eResult CreateDeviceWith(eFresh& d, void (*change)(ePresentParameters& parameters)) {
  ePresentParameters parameters = Windowed();
  change(parameters);
  return CreateDeviceWith(d, 0, CREATE_HARDWARE_VERTEXPROCESSING, parameters);
}

void Unchanged(ePresentParameters&) {}

eResult ResetWith(eFresh& d, void (*change)(ePresentParameters& parameters)) {
  ePresentParameters parameters = Windowed();
  change(parameters);
  return d->Reset(parameters);
}

eLight LightOfType(eLightType type) {
  eLight light;
  light.type = type;
  return light;
}

std::vector<uint32_t> VertexFunction(uint32_t version) {
  return MakeShaderFunction(version, "void main() { gl_Position = aPosition; }");
}

std::vector<uint32_t> PixelFunction(uint32_t version) {
  return MakeShaderFunction(version, "void main() { oColor = vec4(1.0); }");
}

eCoreDevice& Core(eFresh& d) { return dynamic_cast<eCoreDevice&>(d.device); }

constexpr float kZeroFloats[8] = {};  // two constant registers, or a clip plane
constexpr float kZeroTriangle[9] = {};

// --- The table ---------------------------------------------------------------------------------

// A call and the contract's answer: a result code, or for the rows that say
// so a number the call reads back.
struct eContractRow {
  const char* what;
  int64_t expected;
  std::function<int64_t(eFresh&)> call;
};

const std::vector<eContractRow>& ContractRows() {
  static const std::vector<eContractRow> rows = {
      // The Direct3D object: adapters, checks and device creation.
      {"an adapter past the only one has no identifier", ERR_INVALIDCALL,
       [](eFresh& d) {
         eAdapterIdentifier identifier;
         return d.direct3d.GetAdapterIdentifier(1, 0, identifier);
       }},
      {"an adapter past the only one has no modes", ERR_INVALIDCALL,
       [](eFresh& d) {
         eDisplayMode mode;
         return d.direct3d.EnumAdapterModes(1, FMT_X8R8G8B8, 0, mode);
       }},
      {"an adapter past the only one has no desktop", ERR_INVALIDCALL,
       [](eFresh& d) {
         eDisplayMode mode;
         return d.direct3d.GetAdapterDisplayMode(1, mode);
       }},
      {"an X8R8G8B8 display takes an A8R8G8B8 back buffer", OK,
       [](eFresh& d) { return d.direct3d.CheckDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, true); }},
      {"an X8R8G8B8 display does not take an R5G6B5 back buffer", ERR_NOTAVAILABLE,
       [](eFresh& d) { return d.direct3d.CheckDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_R5G6B5, true); }},
      {"an A8R8G8B8 display is no display format", ERR_NOTAVAILABLE,
       [](eFresh& d) { return d.direct3d.CheckDeviceType(0, DEVTYPE_HAL, FMT_A8R8G8B8, FMT_A8R8G8B8, false); }},
      {"a software device type is not offered", ERR_INVALIDCALL,
       [](eFresh& d) { return d.direct3d.CheckDeviceType(0, DEVTYPE_SW, FMT_X8R8G8B8, FMT_X8R8G8B8, true); }},
      {"format checks of an adapter past the only one", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d.direct3d.CheckDeviceFormat(1, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_A8R8G8B8);
       }},
      {"volumes are never render targets", ERR_NOTAVAILABLE,
       [](eFresh& d) {
         return d.direct3d.CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_RENDERTARGET, RTYPE_VOLUMETEXTURE,
                                             FMT_A8R8G8B8);
       }},
      {"cube textures are never depth textures", ERR_NOTAVAILABLE,
       [](eFresh& d) {
         return d.direct3d.CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_CUBETEXTURE,
                                             FMT_D24S8);
       }},
      {"16 samples are not offered", ERR_NOTAVAILABLE,
       [](eFresh& d) {
         return d.direct3d.CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_16_SAMPLES,
                                                      nullptr);
       }},
      {"no multisampling always is", OK,
       [](eFresh& d) {
         uint32_t levels = 0;
         return d.direct3d.CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_NONE, &levels);
       }},
      {"a colour format is no depth format", ERR_NOTAVAILABLE,
       [](eFresh& d) {
         return d.direct3d.CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_A8R8G8B8);
       }},
      {"D24S8 goes with an X8R8G8B8 target", OK,
       [](eFresh& d) {
         return d.direct3d.CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D24S8);
       }},
      {"an adapter past the only one has no capabilities", ERR_NOTAVAILABLE,
       [](eFresh& d) {
         eCaps caps;
         return d.direct3d.GetDeviceCaps(1, DEVTYPE_HAL, caps);
       }},
      {"a device on an adapter past the only one", ERR_NOTAVAILABLE,
       [](eFresh& d) { return CreateDeviceWith(d, 1, CREATE_HARDWARE_VERTEXPROCESSING, Windowed()); }},
      {"a device without a vertex processing", ERR_INVALIDCALL,
       [](eFresh& d) { return CreateDeviceWith(d, 0, 0, Windowed()); }},
      {"a device with two vertex processings", ERR_INVALIDCALL,
       [](eFresh& d) {
         return CreateDeviceWith(d, 0, CREATE_HARDWARE_VERTEXPROCESSING | CREATE_SOFTWARE_VERTEXPROCESSING,
                                 Windowed());
       }},
      {"a device with four back buffers", ERR_INVALIDCALL,
       [](eFresh& d) { return CreateDeviceWith(d, [](ePresentParameters& p) { p.backBufferCount = 4; }); }},
      {"a device whose back buffer is a depth format", ERR_INVALIDCALL,
       [](eFresh& d) { return CreateDeviceWith(d, [](ePresentParameters& p) { p.backBufferFormat = FMT_D24S8; }); }},
      {"a full-screen device in a format no display has", ERR_INVALIDCALL,
       [](eFresh& d) {
         return CreateDeviceWith(d, [](ePresentParameters& p) {
           p.windowed = 0;
           p.backBufferFormat = FMT_A16B16G16R16F;
         });
       }},
      {"a windowed device with a refresh rate", ERR_INVALIDCALL,
       [](eFresh& d) { return CreateDeviceWith(d, [](ePresentParameters& p) { p.fullScreenRefreshRateInHz = 60; }); }},
      {"a device with 16 samples", ERR_INVALIDCALL,
       [](eFresh& d) {
         return CreateDeviceWith(d, [](ePresentParameters& p) {
           p.multiSampleType = MULTISAMPLE_16_SAMPLES;
         });
       }},
      {"a multisampled device that flips", ERR_INVALIDCALL,
       [](eFresh& d) {
         return CreateDeviceWith(d, [](ePresentParameters& p) {
           p.multiSampleType = MULTISAMPLE_2_SAMPLES;
           p.swapEffect = SWAPEFFECT_FLIP;
         });
       }},
      {"a device whose depth surface is a colour format", ERR_INVALIDCALL,
       [](eFresh& d) {
         return CreateDeviceWith(d, [](ePresentParameters& p) {
           p.autoDepthStencilFormat = FMT_A8R8G8B8;
         });
       }},
      {"the device's caps are the Direct3D object's", OK,
       [](eFresh& d) {
         eCaps fromDevice, fromObject;
         Require(d->GetDeviceCaps(fromDevice), "GetDeviceCaps");
         Require(d.direct3d.GetDeviceCaps(0, DEVTYPE_HAL, fromObject), "GetDeviceCaps");
         return std::memcmp(&fromDevice, &fromObject, sizeof(eCaps)) == 0 ? OK : E_FAIL;
       }},

      // Textures: sizes, levels, pools, usages and formats.
      {"a texture of width 0", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 0, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a texture wider than the capabilities", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 8193, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a texture with more levels than its chain", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 64, 64, 8, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a texture of levels 0 has the whole chain", 7,
       [](eFresh& d) { return Texture(d, 64, 48, 0, 0, FMT_A8R8G8B8, POOL_MANAGED)->GetLevelCount(); }},
      {"a texture in a pool past the scratch pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, 0, FMT_A8R8G8B8, static_cast<ePool>(4)); }},
      {"a texture of an index format", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, 0, FMT_INDEX16, POOL_MANAGED); }},
      {"a plain texture of a depth format", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, 0, FMT_D24S8, POOL_MANAGED); }},
      {"a dynamic managed texture", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, USAGE_DYNAMIC, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a render-target texture in the managed pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a render-target texture of a format no target takes", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_L8, POOL_DEFAULT); }},
      {"a render-target texture", OK,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A16B16G16R16F, POOL_DEFAULT); }},
      {"a depth texture", OK,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, USAGE_DEPTHSTENCIL, FMT_D24S8, POOL_DEFAULT); }},
      {"a depth texture in the managed pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, USAGE_DEPTHSTENCIL, FMT_D24S8, POOL_MANAGED); }},
      {"a depth texture of a format only surfaces take", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 16, 16, 1, USAGE_DEPTHSTENCIL, FMT_D32, POOL_DEFAULT); }},
      {"a texture with automatic mipmaps and levels 0 shows one level", 1,
       [](eFresh& d) {
         return Texture(d, 64, 64, 0, USAGE_AUTOGENMIPMAP, FMT_A8R8G8B8, POOL_MANAGED)->GetLevelCount();
       }},
      {"a texture with automatic mipmaps and two levels", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 64, 64, 2, USAGE_AUTOGENMIPMAP, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a texture with automatic mipmaps in system memory", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTexture(d, 64, 64, 1, USAGE_AUTOGENMIPMAP, FMT_A8R8G8B8, POOL_SYSTEMMEM); }},
      {"a default-pool texture past the video memory", ERR_OUTOFVIDEOMEMORY,
       [](eFresh& d) { return TryTexture(d, 8192, 8192, 1, 0, FMT_A32B32G32R32F, POOL_DEFAULT); }},
      {"a cube texture of edge 0", ERR_INVALIDCALL,
       [](eFresh& d) { return TryCube(d, 0, 1, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a cube texture wider than the capabilities", ERR_INVALIDCALL,
       [](eFresh& d) { return TryCube(d, 8193, 1, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a depth cube texture", ERR_INVALIDCALL,
       [](eFresh& d) { return TryCube(d, 16, 1, USAGE_DEPTHSTENCIL, FMT_D24S8, POOL_DEFAULT); }},
      {"a cube texture of levels 0 has the whole chain", 5,
       [](eFresh& d) {
         tRef<eCubeTexture9> cube;
         Require(d->CreateCubeTexture(16, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, cube), "CreateCubeTexture");
         return cube->GetLevelCount();
       }},
      {"a render-target cube texture", OK,
       [](eFresh& d) { return TryCube(d, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT); }},
      {"a volume texture of depth 0", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVolume(d, 8, 8, 0, 1, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a volume texture deeper than the capabilities", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVolume(d, 4, 4, 2049, 1, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a render-target volume texture", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVolume(d, 8, 8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT); }},
      {"a volume texture of a depth format", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVolume(d, 8, 8, 8, 1, 0, FMT_D24S8, POOL_MANAGED); }},
      {"a volume texture of levels 0 has the whole chain", 4,
       [](eFresh& d) {
         tRef<eVolumeTexture9> volume;
         Require(d->CreateVolumeTexture(8, 4, 4, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, volume), "CreateVolumeTexture");
         return volume->GetLevelCount();
       }},

      // Buffers.
      {"a vertex buffer of no bytes", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVertexBuffer(d, 0, 0, 0, POOL_MANAGED); }},
      {"a vertex buffer in the scratch pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVertexBuffer(d, 64, 0, 0, POOL_SCRATCH); }},
      {"a vertex buffer in a pool past the scratch pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVertexBuffer(d, 64, 0, 0, static_cast<ePool>(4)); }},
      {"a dynamic managed vertex buffer", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVertexBuffer(d, 64, USAGE_DYNAMIC, 0, POOL_MANAGED); }},
      {"a dynamic default-pool vertex buffer", OK,
       [](eFresh& d) { return TryVertexBuffer(d, 64, USAGE_DYNAMIC | USAGE_WRITEONLY, 0, POOL_DEFAULT); }},
      {"an index buffer of no bytes", ERR_INVALIDCALL,
       [](eFresh& d) { return TryIndexBuffer(d, 0, 0, FMT_INDEX16, POOL_MANAGED); }},
      {"an index buffer of a colour format", ERR_INVALIDCALL,
       [](eFresh& d) { return TryIndexBuffer(d, 64, 0, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"an index buffer in the scratch pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryIndexBuffer(d, 64, 0, FMT_INDEX32, POOL_SCRATCH); }},
      {"a dynamic managed index buffer", ERR_INVALIDCALL,
       [](eFresh& d) { return TryIndexBuffer(d, 64, USAGE_DYNAMIC, FMT_INDEX16, POOL_MANAGED); }},

      // Surfaces of their own.
      {"a render target of width 0", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTarget(d, 0, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false); }},
      {"a render target wider than the capabilities", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTarget(d, 8193, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false); }},
      {"a render target of a format no target takes", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTarget(d, 16, 16, FMT_L8, MULTISAMPLE_NONE, 0, false); }},
      {"a render target with 16 samples", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTarget(d, 16, 16, FMT_A8R8G8B8, MULTISAMPLE_16_SAMPLES, 0, false); }},
      {"a render target with a quality level past those offered", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTarget(d, 16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 1, false); }},
      {"a lockable multisampled render target", ERR_INVALIDCALL,
       [](eFresh& d) { return TryTarget(d, 16, 16, FMT_A8R8G8B8, MULTISAMPLE_2_SAMPLES, 0, true); }},
      {"a render target past the video memory", ERR_OUTOFVIDEOMEMORY,
       [](eFresh& d) { return TryTarget(d, 8192, 8192, FMT_A32B32G32R32F, MULTISAMPLE_NONE, 0, false); }},
      {"a depth surface of a colour format", ERR_INVALIDCALL,
       [](eFresh& d) { return TryDepth(d, 16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false); }},
      {"a depth surface of height 0", ERR_INVALIDCALL,
       [](eFresh& d) { return TryDepth(d, 16, 0, FMT_D24S8, MULTISAMPLE_NONE, 0, false); }},
      {"a depth surface with 16 samples", ERR_INVALIDCALL,
       [](eFresh& d) { return TryDepth(d, 16, 16, FMT_D24S8, MULTISAMPLE_16_SAMPLES, 0, false); }},
      {"a plain surface of width 0", ERR_INVALIDCALL,
       [](eFresh& d) { return TryPlain(d, 0, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM); }},
      {"a plain surface of a depth format", ERR_INVALIDCALL,
       [](eFresh& d) { return TryPlain(d, 16, 16, FMT_D16, POOL_SYSTEMMEM); }},
      {"a plain surface of an index format", ERR_INVALIDCALL,
       [](eFresh& d) { return TryPlain(d, 16, 16, FMT_INDEX16, POOL_SYSTEMMEM); }},
      {"a plain surface in the managed pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryPlain(d, 16, 16, FMT_A8R8G8B8, POOL_MANAGED); }},
      {"a plain surface in a pool past the scratch pool", ERR_INVALIDCALL,
       [](eFresh& d) { return TryPlain(d, 16, 16, FMT_A8R8G8B8, static_cast<ePool>(4)); }},
      {"a default-pool plain surface of a format no texture takes", ERR_INVALIDCALL,
       [](eFresh& d) { return TryPlain(d, 16, 16, FMT_R3G3B2, POOL_DEFAULT); }},
      {"a system-memory plain surface of that format", OK,
       [](eFresh& d) { return TryPlain(d, 16, 16, FMT_R3G3B2, POOL_SYSTEMMEM); }},

      // Declarations, shaders and queries.
      {"a declaration from nothing", ERR_INVALIDCALL,
       [](eFresh& d) { return TryDeclaration(d, nullptr); }},
      {"a declaration with an element of no type", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eVertexElement elements[] = {{0, 0, DECLTYPE_UNUSED, DECLMETHOD_DEFAULT, DECLUSAGE_POSITION, 0},
                                            DECL_END};
         return TryDeclaration(d, elements);
       }},
      {"a declaration reading stream 16", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eVertexElement elements[] = {{16, 0, DECLTYPE_FLOAT3, DECLMETHOD_DEFAULT, DECLUSAGE_POSITION, 0},
                                            DECL_END};
         return TryDeclaration(d, elements);
       }},
      {"a declaration with a usage past the last", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, DECLMETHOD_DEFAULT, DECLUSAGE_SAMPLE + 1, 0},
                                            DECL_END};
         return TryDeclaration(d, elements);
       }},
      {"a declaration of 65 elements without its end", ERR_INVALIDCALL,
       [](eFresh& d) {
         std::vector<eVertexElement> elements(66, {0, 0, DECLTYPE_FLOAT1, DECLMETHOD_DEFAULT, DECLUSAGE_TEXCOORD, 0});
         elements.back() = DECL_END;
         return TryDeclaration(d, elements.data());
       }},
      {"a vertex shader from nothing", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVertexShader(d, nullptr); }},
      {"a vertex shader from a pixel function", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVertexShader(d, PixelFunction(PS_VERSION(2, 0)).data()); }},
      {"a 3.0 vertex shader on a device of hardware processing and model 2.0", ERR_INVALIDCALL,
       [](eFresh& d) { return TryVertexShader(d, VertexFunction(VS_VERSION(3, 0)).data()); }},
      {"a vertex shader without program text", ERR_INVALIDCALL,
       [](eFresh& d) {
         const uint32_t bare[] = {VS_VERSION(2, 0), SHADER_END_TOKEN};
         return TryVertexShader(d, bare);
       }},
      {"a 2.0 vertex shader", OK,
       [](eFresh& d) { return TryVertexShader(d, VertexFunction(VS_VERSION(2, 0)).data()); }},
      {"a 3.0 pixel shader on a model 2.0 device", ERR_INVALIDCALL,
       [](eFresh& d) { return TryPixelShader(d, PixelFunction(PS_VERSION(3, 0)).data()); }},
      {"a pixel shader without program text", ERR_INVALIDCALL,
       [](eFresh& d) {
         const uint32_t bare[] = {PS_VERSION(2, 0), SHADER_END_TOKEN};
         return TryPixelShader(d, bare);
       }},
      {"a 1.4 pixel shader", OK,
       [](eFresh& d) { return TryPixelShader(d, PixelFunction(PS_VERSION(1, 4)).data()); }},
      {"a query of a type no back end offers", ERR_NOTAVAILABLE,
       [](eFresh& d) { return TryQuery(d, static_cast<eQueryType>(4)); }},

      // Locks of textures, surfaces, volumes and buffers.
      {"a managed texture locks", OK,
       [](eFresh& d) { return LockTexture(*Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED)); }},
      {"a scratch texture locks", OK,
       [](eFresh& d) { return LockTexture(*Texture(d, 16, 16, 1, 0, FMT_DXT1, POOL_SCRATCH)); }},
      {"a dynamic default-pool texture locks", OK,
       [](eFresh& d) { return LockTexture(*Texture(d, 16, 16, 1, USAGE_DYNAMIC, FMT_A8R8G8B8, POOL_DEFAULT)); }},
      {"a default-pool texture does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockTexture(*Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT)); }},
      {"a render-target texture does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockTexture(*Texture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT)); }},
      {"a depth texture does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockTexture(*Texture(d, 16, 16, 1, USAGE_DEPTHSTENCIL, FMT_D24S8, POOL_DEFAULT)); }},
      {"a locked level does not lock again", ERR_INVALIDCALL,
       [](eFresh& d) {
         eTexture9* texture = Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED);
         Require(LockTexture(*texture), "LockRect");
         return LockTexture(*texture);
       }},
      {"a level locked read-only does not lock again either", ERR_INVALIDCALL,
       [](eFresh& d) {
         eTexture9* texture = Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED);
         Require(LockTexture(*texture, nullptr, LOCK_READONLY), "LockRect");
         return LockTexture(*texture);
       }},
      {"a level past the texture's does not lock", ERR_INVALIDCALL,
       [](eFresh& d) {
         eLockedRect locked;
         return Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED)->LockRect(1, locked, nullptr, 0);
       }},
      {"a rectangle past the level's edge does not lock", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{8, 8, 17, 12};
         return LockTexture(*Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED), &rect);
       }},
      {"an empty rectangle does not lock", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{4, 4, 4, 8};
         return LockTexture(*Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED), &rect);
       }},
      {"a rectangle inside the level locks", OK,
       [](eFresh& d) {
         const eRect rect{4, 4, 16, 16};
         return LockTexture(*Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED), &rect);
       }},
      {"a level not locked does not unlock", ERR_INVALIDCALL,
       [](eFresh& d) { return Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED)->UnlockRect(0); }},
      {"a managed texture's level surface locks", OK,
       [](eFresh& d) { return LockSurface(*Level(d, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED))); }},
      {"a default-pool texture's level surface does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockSurface(*Level(d, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT))); }},
      {"a cube face past the sixth does not lock", ERR_INVALIDCALL,
       [](eFresh& d) {
         eLockedRect locked;
         return Cube(d, 8, 0, FMT_A8R8G8B8, POOL_MANAGED)->LockRect(static_cast<eCubeFace>(6), 0, locked, nullptr, 0);
       }},
      {"a managed cube's last face locks", OK,
       [](eFresh& d) {
         eLockedRect locked;
         return Cube(d, 8, 0, FMT_A8R8G8B8, POOL_MANAGED)->LockRect(CUBEMAP_FACE_NEGATIVE_Z, 0, locked, nullptr, 0);
       }},
      {"the back buffer does not lock", ERR_INVALIDCALL, [](eFresh& d) { return LockSurface(*BackBuffer(d)); }},
      {"the D24S8 depth surface does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockSurface(*AutoDepth(d)); }},
      {"a lockable render target locks", OK,
       [](eFresh& d) { return LockSurface(*Target(d, 16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, true)); }},
      {"a render target made unlockable does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockSurface(*Target(d, 16, 16)); }},
      {"a lockable depth format's surface locks", OK,
       [](eFresh& d) { return LockSurface(*Depth(d, 16, 16, FMT_D16_LOCKABLE)); }},
      {"a default-pool plain surface locks", OK,
       [](eFresh& d) { return LockSurface(*Plain(d, 16, 16, FMT_A8R8G8B8, POOL_DEFAULT)); }},
      {"a locked surface does not lock again", ERR_INVALIDCALL,
       [](eFresh& d) {
         eSurface9* plain = Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM);
         Require(LockSurface(*plain), "LockRect");
         return LockSurface(*plain);
       }},
      {"a managed volume locks", OK, [](eFresh& d) { return LockVolume(*Volume(d, 8, POOL_MANAGED)); }},
      {"a default-pool volume does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockVolume(*Volume(d, 8, POOL_DEFAULT)); }},
      {"a box past the volume's depth does not lock", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eBox box{0, 0, 8, 8, 4, 9};
         return LockVolume(*Volume(d, 8, POOL_MANAGED), &box);
       }},
      {"a locked volume does not lock again", ERR_INVALIDCALL,
       [](eFresh& d) {
         eVolumeTexture9* volume = Volume(d, 8, POOL_MANAGED);
         Require(LockVolume(*volume), "LockBox");
         return LockVolume(*volume);
       }},
      {"a buffer range past the end does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockBuffer(*Vertices(d, 48), 40, 12); }},
      {"a buffer offset past the end does not lock", ERR_INVALIDCALL,
       [](eFresh& d) { return LockBuffer(*Vertices(d, 48), 49, 0); }},
      {"a locked buffer locks again, each lock with its unlock", OK,
       [](eFresh& d) {
         eVertexBuffer9* buffer = Vertices(d, 48);
         Require(LockBuffer(*buffer, 0, 12), "Lock");
         Require(LockBuffer(*buffer, 12, 12), "Lock");
         Require(buffer->Unlock(), "Unlock");
         return buffer->Unlock();
       }},
      {"a buffer not locked does not unlock", ERR_INVALIDCALL,
       [](eFresh& d) { return Vertices(d, 48)->Unlock(); }},
      {"a default-pool buffer locks", OK,
       [](eFresh& d) { return LockBuffer(*Vertices(d, 48, POOL_DEFAULT), 0, 0); }},

      // Draws.
      {"a draw outside a scene", ERR_INVALIDCALL,
       [](eFresh& d) {
         Bind(d, 3);
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},
      {"a draw without a declaration or vertex format", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         Require(d->SetFVF(0), "SetFVF");
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},
      {"a draw without stream 0", ERR_INVALIDCALL,
       [](eFresh& d) {
         Require(d->SetFVF(FVF_XYZ), "SetFVF");
         Require(d->BeginScene(), "BeginScene");
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},
      {"a draw of a primitive type past the last", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         return d->DrawPrimitive(static_cast<ePrimitiveType>(7), 0, 1);
       }},
      {"a draw of more primitives than the capabilities", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         return d->DrawPrimitiveUP(PT_POINTLIST, 0x100000, kZeroTriangle, 12);
       }},
      {"a draw of the stream's vertices", OK,
       [](eFresh& d) {
         Scene(d, 4);
         return d->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
       }},
      {"a draw of vertices past the stream's end", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 4);
         return d->DrawPrimitive(PT_TRIANGLESTRIP, 1, 2);
       }},
      {"a draw of no primitives", OK,
       [](eFresh& d) {
         Scene(d, 3);
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 0);
       }},
      {"a stream offset past the buffer's end", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetStreamSource(0, Vertices(d, 48), 49, 12); }},
      {"a stream offset that leaves the last vertex past the end", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         Require(d->SetStreamSource(0, Vertices(d, 48), 40, 12), "SetStreamSource");
         return d->DrawPrimitive(PT_POINTLIST, 0, 1);
       }},
      {"a stream stride past the capabilities", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetStreamSource(0, Vertices(d, 1024), 0, 256); }},
      {"stream 16", ERR_INVALIDCALL, [](eFresh& d) { return d->SetStreamSource(16, nullptr, 0, 0); }},
      {"a draw whose declaration reads a stream with nothing bound", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, DECLMETHOD_DEFAULT, DECLUSAGE_POSITION, 0},
                                            {1, 0, DECLTYPE_D3DCOLOR, DECLMETHOD_DEFAULT, DECLUSAGE_COLOR, 0},
                                            DECL_END};
         tRef<eVertexDeclaration9> declaration;
         Require(d->CreateVertexDeclaration(elements, declaration), "CreateVertexDeclaration");
         Scene(d, 3);
         Require(d->SetVertexDeclaration(declaration.Get()), "SetVertexDeclaration");
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},
      {"a draw after the vertex format grew past the stream's stride", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         Require(d->DrawPrimitive(PT_TRIANGLELIST, 0, 1), "DrawPrimitive");
         Require(d->SetFVF(FVF_XYZ | FVF_DIFFUSE), "SetFVF");
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},
      {"a draw after a vertex format replaced a declaration that read an empty stream", OK,
       [](eFresh& d) {
         const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, DECLMETHOD_DEFAULT, DECLUSAGE_POSITION, 0},
                                            {1, 0, DECLTYPE_D3DCOLOR, DECLMETHOD_DEFAULT, DECLUSAGE_COLOR, 0},
                                            DECL_END};
         tRef<eVertexDeclaration9> declaration;
         Require(d->CreateVertexDeclaration(elements, declaration), "CreateVertexDeclaration");
         Scene(d, 3);
         Require(d->SetVertexDeclaration(declaration.Get()), "SetVertexDeclaration");
         if (d->DrawPrimitive(PT_TRIANGLELIST, 0, 1) != ERR_INVALIDCALL) return E_FAIL;
         Require(d->SetFVF(FVF_XYZ), "SetFVF");
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},
      {"an indexed draw without indices", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 4);
         return d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2);
       }},
      {"an indexed draw inside both buffers", OK,
       [](eFresh& d) {
         Scene(d, 4, 6);
         return d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2);
       }},
      {"an indexed draw of indices past the index buffer's end", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 4, 6);
         return d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 3, 2);
       }},
      {"an indexed draw whose vertex range passes the stream's end", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 4, 6);
         return d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 5, 0, 2);
       }},
      {"an indexed draw whose base vertex moves the range past the end", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 4, 6);
         return d->DrawIndexedPrimitive(PT_TRIANGLELIST, 1, 0, 4, 0, 2);
       }},
      {"an indexed draw whose minimum index moves the range past the end", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 4, 6);
         return d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 2, 4, 0, 2);
       }},
      {"an indexed draw whose base vertex is before the stream", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 4, 6);
         return d->DrawIndexedPrimitive(PT_TRIANGLELIST, -1, 0, 4, 0, 2);
       }},
      {"a draw of the caller's vertices", OK,
       [](eFresh& d) {
         Scene(d, 3);
         return d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, kZeroTriangle, 12);
       }},
      {"a draw of the caller's vertices with stride 0", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         return d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, kZeroTriangle, 0);
       }},
      {"a draw of the caller's vertices from nothing", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         return d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, nullptr, 12);
       }},
      {"a draw of the caller's vertices empties stream 0", ERR_INVALIDCALL,
       [](eFresh& d) {
         Scene(d, 3);
         Require(d->DrawPrimitiveUP(PT_TRIANGLELIST, 1, kZeroTriangle, 12), "DrawPrimitiveUP");
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},

      // States, lights and clip planes.
      {"render state 256", ERR_INVALIDCALL, [](eFresh& d) { return d->SetRenderState(RENDER_STATE_SLOTS, 0); }},
      {"render state 256 read", ERR_INVALIDCALL,
       [](eFresh& d) {
         uint32_t value = 0;
         return d->GetRenderState(RENDER_STATE_SLOTS, value);
       }},
      {"texture stage 8", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetTextureStageState(MAX_TEXTURE_STAGES, TSS_COLOROP, 1); }},
      {"a texture stage state past the last", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetTextureStageState(0, TEXTURE_STAGE_STATE_SLOTS, 0); }},
      {"sampler 8", ERR_INVALIDCALL, [](eFresh& d) { return d->SetSamplerState(MAX_TEXTURE_STAGES, 1, 0); }},
      {"a sampler state past the last", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetSamplerState(0, SAMPLER_STATE_SLOTS, 0); }},
      {"a texture on stage 8", ERR_INVALIDCALL, [](eFresh& d) { return d->SetTexture(MAX_TEXTURE_STAGES, nullptr); }},
      {"transform 512", ERR_INVALIDCALL, [](eFresh& d) { return d->SetTransform(TRANSFORM_STATE_SLOTS, eMatrix{}); }},
      {"transform 512 read", ERR_INVALIDCALL,
       [](eFresh& d) {
         eMatrix matrix;
         return d->GetTransform(TRANSFORM_STATE_SLOTS, matrix);
       }},
      {"vertex shader constants past the last register", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetVertexShaderConstantF(MAX_VERTEX_SHADER_CONSTANTS - 1, kZeroFloats, 2); }},
      {"vertex shader constants from nothing", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetVertexShaderConstantF(0, nullptr, 1); }},
      {"pixel shader constants past the last register", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetPixelShaderConstantF(MAX_PIXEL_SHADER_CONSTANTS, kZeroFloats, 1); }},
      {"the last pixel shader constant", OK,
       [](eFresh& d) { return d->SetPixelShaderConstantF(MAX_PIXEL_SHADER_CONSTANTS - 1, kZeroFloats, 1); }},
      {"a viewport wider than the target", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetViewport({0, 0, 65, 48, 0.0f, 1.0f}); }},
      {"a viewport of height 0", ERR_INVALIDCALL, [](eFresh& d) { return d->SetViewport({0, 0, 64, 0, 0.0f, 1.0f}); }},
      {"a viewport inside the target", OK, [](eFresh& d) { return d->SetViewport({32, 24, 32, 24, 0.0f, 1.0f}); }},
      {"light 7", OK, [](eFresh& d) { return d->SetLight(7, LightOfType(LIGHT_DIRECTIONAL)); }},
      {"light 9, past the eight the capabilities offer", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetLight(9, LightOfType(LIGHT_POINT)); }},
      {"light 8 switched on", ERR_INVALIDCALL, [](eFresh& d) { return d->LightEnable(8, true); }},
      {"light 9 switched on", ERR_INVALIDCALL, [](eFresh& d) { return d->LightEnable(9, true); }},
      {"light 7 switched on", OK, [](eFresh& d) { return d->LightEnable(7, true); }},
      {"a light of type 0", ERR_INVALIDCALL, [](eFresh& d) { return d->SetLight(0, LightOfType(eLightType{})); }},
      {"a light of a type past the directional one", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetLight(0, LightOfType(static_cast<eLightType>(4))); }},
      {"clip plane 0", OK, [](eFresh& d) { return d->SetClipPlane(0, kZeroFloats); }},
      {"clip plane 1, past the one the capabilities offer", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetClipPlane(1, kZeroFloats); }},
      {"the device validates", OK,
       [](eFresh& d) {
         uint32_t passes = 0;
         return d->ValidateDevice(passes);
       }},

      // Targets, clears and the scene.
      {"no target 0", ERR_INVALIDCALL, [](eFresh& d) { return d->SetRenderTarget(0, nullptr); }},
      {"target 1, past the one the capabilities offer", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetRenderTarget(1, Target(d, 16, 16)); }},
      {"a plain surface as the target", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetRenderTarget(0, Plain(d, 16, 16, FMT_A8R8G8B8, POOL_DEFAULT)); }},
      {"a depth surface as the target", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetRenderTarget(0, Depth(d, 16, 16)); }},
      {"a render-target texture's level as the target", OK,
       [](eFresh& d) {
         return d->SetRenderTarget(0, Level(d, Texture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT)));
       }},
      {"a viewport of the old target's size on a smaller one", ERR_INVALIDCALL,
       [](eFresh& d) {
         Require(d->SetRenderTarget(0, Target(d, 32, 32)), "SetRenderTarget");
         return d->SetViewport({0, 0, 64, 48, 0.0f, 1.0f});
       }},
      {"target 1 read", ERR_NOTFOUND,
       [](eFresh& d) {
         tRef<eSurface9> surface;
         return d->GetRenderTarget(1, surface);
       }},
      {"a render target as the depth surface", ERR_INVALIDCALL,
       [](eFresh& d) { return d->SetDepthStencilSurface(Target(d, 64, 48)); }},
      {"no depth surface, read", ERR_NOTFOUND,
       [](eFresh& d) {
         Require(d->SetDepthStencilSurface(nullptr), "SetDepthStencilSurface");
         tRef<eSurface9> surface;
         return d->GetDepthStencilSurface(surface);
       }},
      {"back buffer 1 of one", ERR_INVALIDCALL,
       [](eFresh& d) {
         tRef<eSurface9> surface;
         return d->GetBackBuffer(0, 1, BACKBUFFER_TYPE_MONO, surface);
       }},
      {"swap chain 1", ERR_INVALIDCALL,
       [](eFresh& d) {
         tRef<eSurface9> surface;
         return d->GetBackBuffer(1, 0, BACKBUFFER_TYPE_MONO, surface);
       }},
      {"a clear of a count of rectangles without them", ERR_INVALIDCALL,
       [](eFresh& d) { return d->Clear(1, nullptr, CLEAR_TARGET, 0, 1.0f, 0); }},
      {"a clear of rectangles with a count of 0", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{0, 0, 8, 8};
         return d->Clear(0, &rect, CLEAR_TARGET, 0, 1.0f, 0);
       }},
      {"a clear of depth without a depth surface", ERR_INVALIDCALL,
       [](eFresh& d) {
         Require(d->SetDepthStencilSurface(nullptr), "SetDepthStencilSurface");
         return d->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);
       }},
      {"a clear of stencil on a depth surface without stencil", ERR_INVALIDCALL,
       [](eFresh& d) {
         Require(d->SetDepthStencilSurface(Depth(d, 64, 48, FMT_D16)), "SetDepthStencilSurface");
         return d->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0);
       }},
      {"a clear of everything", OK,
       [](eFresh& d) { return d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 1.0f, 0); }},
      {"a scene begun twice", ERR_INVALIDCALL,
       [](eFresh& d) {
         Require(d->BeginScene(), "BeginScene");
         return d->BeginScene();
       }},
      {"a scene ended without its beginning", ERR_INVALIDCALL, [](eFresh& d) { return d->EndScene(); }},
      {"a present inside a scene", ERR_INVALIDCALL,
       [](eFresh& d) {
         Require(d->BeginScene(), "BeginScene");
         return d->Present(nullptr, nullptr, 0);
       }},
      {"a present", OK, [](eFresh& d) { return d->Present(nullptr, nullptr, 0); }},

      // Copies between surfaces and textures.
      {"a stretch of the back buffer into a smaller target", OK,
       [](eFresh& d) { return d->StretchRect(BackBuffer(d), nullptr, Target(d, 32, 32), nullptr, TEXF_LINEAR); }},
      {"a stretch of a surface onto itself", ERR_INVALIDCALL,
       [](eFresh& d) {
         eSurface9* target = Target(d, 32, 32);
         return d->StretchRect(target, nullptr, target, nullptr, TEXF_POINT);
       }},
      {"a stretch from a managed texture's level", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->StretchRect(Level(d, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED)), nullptr,
                               Target(d, 16, 16), nullptr, TEXF_POINT);
       }},
      {"a stretch from system memory", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->StretchRect(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), nullptr, Target(d, 16, 16), nullptr,
                               TEXF_POINT);
       }},
      {"a stretch into a plain surface", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->StretchRect(Target(d, 16, 16), nullptr, Plain(d, 16, 16, FMT_A8R8G8B8, POOL_DEFAULT), nullptr,
                               TEXF_POINT);
       }},
      {"a stretch into a render-target texture's level", OK,
       [](eFresh& d) {
         return d->StretchRect(BackBuffer(d), nullptr,
                               Level(d, Texture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT)), nullptr,
                               TEXF_POINT);
       }},
      {"a stretch from a default-pool plain surface into a target", OK,
       [](eFresh& d) {
         return d->StretchRect(Plain(d, 16, 16, FMT_X8R8G8B8, POOL_DEFAULT), nullptr, Target(d, 32, 32), nullptr,
                               TEXF_LINEAR);
       }},
      {"a stretch from a plain surface of a format no target takes", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->StretchRect(Plain(d, 16, 16, FMT_L8, POOL_DEFAULT), nullptr, Target(d, 16, 16), nullptr,
                               TEXF_POINT);
       }},
      {"a stretch into a multisampled target", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->StretchRect(BackBuffer(d), nullptr, Target(d, 64, 48, FMT_X8R8G8B8, MULTISAMPLE_2_SAMPLES),
                               nullptr, TEXF_POINT);
       }},
      {"a stretch from a multisampled target resolves it", OK,
       [](eFresh& d) {
         return d->StretchRect(Target(d, 64, 48, FMT_X8R8G8B8, MULTISAMPLE_2_SAMPLES), nullptr, BackBuffer(d),
                               nullptr, TEXF_POINT);
       }},
      {"a stretch of a source rectangle past the source's edge", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{0, 0, 65, 8};
         return d->StretchRect(BackBuffer(d), &rect, Target(d, 16, 16), nullptr, TEXF_POINT);
       }},
      {"a stretch into an empty rectangle", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{4, 4, 4, 8};
         return d->StretchRect(BackBuffer(d), nullptr, Target(d, 16, 16), &rect, TEXF_POINT);
       }},
      {"a stretch of colour into depth", ERR_INVALIDCALL,
       [](eFresh& d) { return d->StretchRect(BackBuffer(d), nullptr, AutoDepth(d), nullptr, TEXF_POINT); }},
      {"a copy of depth into depth of its size and format", OK,
       [](eFresh& d) { return d->StretchRect(AutoDepth(d), nullptr, Depth(d, 64, 48), nullptr, TEXF_POINT); }},
      {"a copy of depth with a rectangle", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{0, 0, 8, 8};
         return d->StretchRect(AutoDepth(d), &rect, Depth(d, 64, 48), nullptr, TEXF_POINT);
       }},
      {"a copy of depth into depth of another size", ERR_INVALIDCALL,
       [](eFresh& d) { return d->StretchRect(AutoDepth(d), nullptr, Depth(d, 32, 24), nullptr, TEXF_POINT); }},
      {"a copy of depth into depth of another format", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->StretchRect(AutoDepth(d), nullptr, Depth(d, 64, 48, FMT_D16), nullptr, TEXF_POINT);
       }},
      {"an update of a default-pool texture from system memory", OK,
       [](eFresh& d) {
         return d->UpdateSurface(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), nullptr,
                                 Level(d, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT)), nullptr);
       }},
      {"an update of a render target from system memory", OK,
       [](eFresh& d) {
         return d->UpdateSurface(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), nullptr, Target(d, 16, 16), nullptr);
       }},
      {"an update from a managed texture's level", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateSurface(Level(d, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED)), nullptr,
                                 Target(d, 16, 16), nullptr);
       }},
      {"an update of a managed texture's level", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateSurface(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), nullptr,
                                 Level(d, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED)), nullptr);
       }},
      {"an update between two formats", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateSurface(Plain(d, 16, 16, FMT_X8R8G8B8, POOL_SYSTEMMEM), nullptr, Target(d, 16, 16), nullptr);
       }},
      {"an update of a multisampled target", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateSurface(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), nullptr,
                                 Target(d, 16, 16, FMT_A8R8G8B8, MULTISAMPLE_2_SAMPLES), nullptr);
       }},
      {"an update of a source rectangle past the source's edge", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{8, 8, 17, 16};
         return d->UpdateSurface(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), &rect, Target(d, 32, 32), nullptr);
       }},
      {"an update at a point that carries it past the destination's edge", ERR_INVALIDCALL,
       [](eFresh& d) {
         const ePoint point{8, 0};
         return d->UpdateSurface(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), nullptr, Target(d, 16, 16), &point);
       }},
      {"an update of blocks with a rectangle", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{0, 0, 8, 8};
         return d->UpdateSurface(Plain(d, 16, 16, FMT_DXT1, POOL_SYSTEMMEM), &rect,
                                 Level(d, Texture(d, 16, 16, 1, 0, FMT_DXT1, POOL_DEFAULT)), nullptr);
       }},
      {"an update of blocks, whole", OK,
       [](eFresh& d) {
         return d->UpdateSurface(Plain(d, 16, 16, FMT_DXT1, POOL_SYSTEMMEM), nullptr,
                                 Level(d, Texture(d, 16, 16, 1, 0, FMT_DXT1, POOL_DEFAULT)), nullptr);
       }},
      {"a texture update from system memory", OK,
       [](eFresh& d) {
         return d->UpdateTexture(Texture(d, 16, 16, 0, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM),
                                 Texture(d, 8, 8, 0, 0, FMT_A8R8G8B8, POOL_DEFAULT));
       }},
      {"a texture update from a managed texture", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateTexture(Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED),
                                 Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT));
       }},
      {"a texture update of a managed texture", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateTexture(Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM),
                                 Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED));
       }},
      {"a texture update between two formats", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateTexture(Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM),
                                 Texture(d, 16, 16, 1, 0, FMT_R5G6B5, POOL_DEFAULT));
       }},
      {"a texture update of a cube from a flat texture", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateTexture(Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM),
                                 Cube(d, 16, 0, FMT_A8R8G8B8, POOL_DEFAULT));
       }},
      {"a texture update of a render-target texture", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->UpdateTexture(Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM),
                                 Texture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT));
       }},
      {"a texture update from nothing", ERR_INVALIDCALL,
       [](eFresh& d) { return d->UpdateTexture(nullptr, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT)); }},
      {"the back buffer read into system memory", OK,
       [](eFresh& d) {
         return d->GetRenderTargetData(BackBuffer(d), Plain(d, 64, 48, FMT_X8R8G8B8, POOL_SYSTEMMEM));
       }},
      {"the back buffer read into a surface of another size", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->GetRenderTargetData(BackBuffer(d), Plain(d, 32, 48, FMT_X8R8G8B8, POOL_SYSTEMMEM));
       }},
      {"the back buffer read into a surface of another format", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->GetRenderTargetData(BackBuffer(d), Plain(d, 64, 48, FMT_A8R8G8B8, POOL_SYSTEMMEM));
       }},
      {"the back buffer read into the default pool", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->GetRenderTargetData(BackBuffer(d), Plain(d, 64, 48, FMT_X8R8G8B8, POOL_DEFAULT));
       }},
      {"a plain surface read as a render target", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->GetRenderTargetData(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_DEFAULT),
                                       Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM));
       }},
      {"a multisampled target read into system memory", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->GetRenderTargetData(Target(d, 16, 16, FMT_A8R8G8B8, MULTISAMPLE_2_SAMPLES),
                                       Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM));
       }},
      {"a fill of a render target", OK, [](eFresh& d) { return d->ColorFill(Target(d, 16, 16), nullptr, 0); }},
      {"a fill of a default-pool plain surface", OK,
       [](eFresh& d) { return d->ColorFill(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_DEFAULT), nullptr, 0); }},
      {"a fill of a render-target texture's level", OK,
       [](eFresh& d) {
         return d->ColorFill(Level(d, Texture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT)), nullptr,
                             0);
       }},
      {"a fill of a depth surface", ERR_INVALIDCALL,
       [](eFresh& d) { return d->ColorFill(AutoDepth(d), nullptr, 0); }},
      {"a fill of a default-pool texture's level that is no target", ERR_INVALIDCALL,
       [](eFresh& d) {
         return d->ColorFill(Level(d, Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT)), nullptr, 0);
       }},
      {"a fill of a system-memory surface", ERR_INVALIDCALL,
       [](eFresh& d) { return d->ColorFill(Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM), nullptr, 0); }},
      {"a fill of a surface of a format no target takes", ERR_INVALIDCALL,
       [](eFresh& d) { return d->ColorFill(Plain(d, 16, 16, FMT_L8, POOL_DEFAULT), nullptr, 0); }},
      {"a fill of a rectangle past the surface's edge", ERR_INVALIDCALL,
       [](eFresh& d) {
         const eRect rect{0, 0, 17, 16};
         return d->ColorFill(Target(d, 16, 16), &rect, 0);
       }},

      // Resets and lost devices; a row holds what its set-up made until it is done.
      {"a reset while a default-pool texture is held", ERR_INVALIDCALL,
       [](eFresh& d) {
         Texture(d, 16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT);
         return ResetWith(d, Unchanged);
       }},
      {"a reset while the back buffer is held", ERR_INVALIDCALL,
       [](eFresh& d) {
         BackBuffer(d);
         return ResetWith(d, Unchanged);
       }},
      {"a reset while a query is held", ERR_INVALIDCALL,
       [](eFresh& d) {
         Query(d, QUERYTYPE_EVENT);
         return ResetWith(d, Unchanged);
       }},
      {"a reset while only managed and system-memory objects are held", OK,
       [](eFresh& d) {
         Texture(d, 16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED);
         Plain(d, 16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM);
         return ResetWith(d, [](ePresentParameters& p) { p.backBufferWidth = p.backBufferHeight = 32; });
       }},
      {"a reset to four back buffers", ERR_INVALIDCALL,
       [](eFresh& d) { return ResetWith(d, [](ePresentParameters& p) { p.backBufferCount = 4; }); }},
      {"a refused reset leaves the device waiting for a good one", ERR_DEVICENOTRESET,
       [](eFresh& d) {
         Require(d->BeginScene(), "BeginScene");
         if (Succeeded(ResetWith(d, [](ePresentParameters& p) { p.backBufferCount = 4; }))) return OK;
         return d->TestCooperativeLevel();
       }},
      {"a lost device presents nothing", ERR_DEVICELOST,
       [](eFresh& d) {
         Core(d).LoseDevice();
         return d->Present(nullptr, nullptr, 0);
       }},
      {"a lost device takes draws quietly", OK,
       [](eFresh& d) {
         Core(d).LoseDevice();
         return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
       }},

      // Queries.
      {"an event query has no beginning", ERR_INVALIDCALL,
       [](eFresh& d) { return Query(d, QUERYTYPE_EVENT)->Issue(ISSUE_BEGIN); }},
      {"an event query never issued answers done", OK,
       [](eFresh& d) {
         uint32_t done = 0;
         return Query(d, QUERYTYPE_EVENT)->GetData(&done, 4, 0);
       }},
      {"a begun occlusion query has no data", ERR_INVALIDCALL,
       [](eFresh& d) {
         eQuery9* query = Query(d, QUERYTYPE_OCCLUSION);
         Require(query->Issue(ISSUE_BEGIN), "Issue");
         uint32_t samples = 0;
         return query->GetData(&samples, 4, 0);
       }},
      {"an occlusion query never ended has no data", ERR_INVALIDCALL,
       [](eFresh& d) {
         uint32_t samples = 0;
         return Query(d, QUERYTYPE_OCCLUSION)->GetData(&samples, 4, 0);
       }},
      {"query data into two bytes", ERR_INVALIDCALL,
       [](eFresh& d) {
         uint16_t small = 0;
         return Query(d, QUERYTYPE_EVENT)->GetData(&small, 2, 0);
       }},
  };
  return rows;
}

// The name of a result code, or the number a row read back.
std::string AnswerText(int64_t answer) {
  if (answer < 0) {
    if (const Platform::eResultCode* code = Platform::FindResultCode(static_cast<int32_t>(answer))) return code->name;
  }
  return std::to_string(answer);
}

class eDeviceContract : public testing::TestWithParam<eContractBackEnd> {
 protected:
  void SetUp() override {
    std::string error;
    direct3d_ = GetParam().make(error);
    if (!direct3d_ && std::string(GetParam().name) == "OpenGL") GTEST_SKIP() << "no OpenGL context here: " << error;
    ASSERT_TRUE(direct3d_);
  }

  tRef<eDirect3D9> direct3d_;
};

TEST_P(eDeviceContract, EveryCallOnAFreshDeviceAnswersAsTheContractSays) {
  for (const eContractRow& row : ContractRows()) {
    SCOPED_TRACE(row.what);
    ePresentParameters parameters = Windowed();
    tRef<eDevice9> device;
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device), OK);
    eFresh fresh{*direct3d_, *device, {}};
    try {
      const int64_t answer = row.call(fresh);
      EXPECT_EQ(answer, row.expected) << row.what << ": " << AnswerText(answer) << " where the contract says "
                                      << AnswerText(row.expected);
    } catch (const eSetUpRefused& refused) {
      ADD_FAILURE() << row.what << ": its set-up call " << refused.call << " was refused with "
                    << AnswerText(refused.result);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, eDeviceContract, testing::ValuesIn(kContractBackEnds),
                         [](const testing::TestParamInfo<eContractBackEnd>& info) { return info.param.name; });

// --- The two back ends side by side -------------------------------------------------------------

// Both back ends, or a skip where no OpenGL context can be made.
class eBackEndAgreement : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    gl_ = D3D9Tests::MakeOffscreenGl(error);
    if (!gl_) GTEST_SKIP() << "no OpenGL context here: " << error;
    recording_ = tRef<eDirect3D9>(new eRecordingDirect3D(), kAdoptRef);
  }

  static const eBackEndFacts& FactsOf(eDirect3D9& direct3d) { return dynamic_cast<eCoreDirect3D&>(direct3d).Facts(); }

  tRef<eDirect3D9> gl_, recording_;
};

TEST_F(eBackEndAgreement, TheHardwareCapsAreTheSameButForTheDriversLimits) {
  eCaps gl, recording;
  ASSERT_EQ(gl_->GetDeviceCaps(0, DEVTYPE_HAL, gl), OK);
  ASSERT_EQ(recording_->GetDeviceCaps(0, DEVTYPE_HAL, recording), OK);
  struct eField {
    const char* name;
    uint32_t eCaps::*field;
    bool driverLimit;  // the OpenGL back end may lower it to what the driver offers
  };
  const eField fields[] = {
      {"adapterOrdinal", &eCaps::adapterOrdinal, false},
      {"caps2", &eCaps::caps2, false},
      {"devCaps", &eCaps::devCaps, false},
      {"primitiveMiscCaps", &eCaps::primitiveMiscCaps, false},
      {"textureCaps", &eCaps::textureCaps, false},
      {"textureFilterCaps", &eCaps::textureFilterCaps, false},
      {"cubeTextureFilterCaps", &eCaps::cubeTextureFilterCaps, false},
      {"volumeTextureFilterCaps", &eCaps::volumeTextureFilterCaps, false},
      {"textureAddressCaps", &eCaps::textureAddressCaps, false},
      {"maxTextureWidth", &eCaps::maxTextureWidth, true},
      {"maxTextureHeight", &eCaps::maxTextureHeight, true},
      {"maxVolumeExtent", &eCaps::maxVolumeExtent, true},
      {"maxAnisotropy", &eCaps::maxAnisotropy, true},
      {"maxTextureBlendStages", &eCaps::maxTextureBlendStages, false},
      {"maxSimultaneousTextures", &eCaps::maxSimultaneousTextures, false},
      {"maxActiveLights", &eCaps::maxActiveLights, false},
      {"maxUserClipPlanes", &eCaps::maxUserClipPlanes, false},
      {"maxPrimitiveCount", &eCaps::maxPrimitiveCount, false},
      {"maxVertexIndex", &eCaps::maxVertexIndex, false},
      {"maxStreams", &eCaps::maxStreams, false},
      {"maxStreamStride", &eCaps::maxStreamStride, false},
      {"vertexShaderVersion", &eCaps::vertexShaderVersion, false},
      {"maxVertexShaderConst", &eCaps::maxVertexShaderConst, false},
      {"pixelShaderVersion", &eCaps::pixelShaderVersion, false},
      {"numSimultaneousRTs", &eCaps::numSimultaneousRTs, false},
      {"stretchRectFilterCaps", &eCaps::stretchRectFilterCaps, false},
  };
  // The device type and the raster caps are compared below; a capability
  // added to eCaps needs its line here.
  static_assert(sizeof(eCaps) == (std::size(fields) + 2) * sizeof(uint32_t));
  EXPECT_EQ(gl.deviceType, recording.deviceType);
  for (const eField& field : fields) {
    SCOPED_TRACE(field.name);
    if (field.driverLimit) {
      EXPECT_LE(gl.*field.field, recording.*field.field);
      EXPECT_GT(gl.*field.field, 0u);
    } else {
      EXPECT_EQ(gl.*field.field, recording.*field.field);
    }
  }
  // A driver without anisotropic filtering drops its raster cap with the
  // limit.
  const uint32_t anisotropy = gl.maxAnisotropy > 1 ? uint32_t{PRASTERCAPS_ANISOTROPY} : 0u;
  EXPECT_EQ(gl.rasterCaps, (recording.rasterCaps & ~PRASTERCAPS_ANISOTROPY) | anisotropy);
}

TEST_F(eBackEndAgreement, FormatChecksAgreeWhereverTheDriverOffersTheFormat) {
  // The recording back end given the formats the driver offers must answer
  // every check as the OpenGL back end does; the standard facts must accept
  // everything the driver offers.
  const eBackEndFacts& glFacts = FactsOf(*gl_);
  eRecordingScript script = eRecordingScript::Default();
  script.textureFormats = glFacts.textureFormats;
  script.volumeFormats = glFacts.volumeFormats;
  script.renderTargetFormats = glFacts.renderTargetFormats;
  script.depthFormats = glFacts.depthFormats;
  script.depthTextureFormats = glFacts.depthTextureFormats;
  script.multiSamples = glFacts.multiSamples;
  const tRef<eDirect3D9> sameFacts(new eRecordingDirect3D(script), kAdoptRef);

  const eBackEndFacts standard = eBackEndFacts::Standard();
  std::vector<eFormat> formats{FMT_UNKNOWN, FMT_R3G3B2, FMT_INDEX16};
  for (const auto* list : {&standard.textureFormats, &standard.volumeFormats, &standard.renderTargetFormats,
                           &standard.depthFormats, &standard.depthTextureFormats}) {
    for (eFormat format : *list) {
      if (!FormatListed(formats, format)) formats.push_back(format);
    }
  }
  struct eUse {
    const char* name;
    uint32_t usage;
    eResourceType type;
  };
  const eUse uses[] = {
      {"texture", 0, RTYPE_TEXTURE},
      {"cube texture", 0, RTYPE_CUBETEXTURE},
      {"volume texture", 0, RTYPE_VOLUMETEXTURE},
      {"plain surface", 0, RTYPE_SURFACE},
      {"render target", USAGE_RENDERTARGET, RTYPE_SURFACE},
      {"render-target texture", USAGE_RENDERTARGET, RTYPE_TEXTURE},
      {"depth surface", USAGE_DEPTHSTENCIL, RTYPE_SURFACE},
      {"depth texture", USAGE_DEPTHSTENCIL, RTYPE_TEXTURE},
  };
  size_t offered = 0;
  for (const eUse& use : uses) {
    for (eFormat format : formats) {
      SCOPED_TRACE(testing::Message() << use.name << " of format " << format);
      const eResult gl = gl_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, use.usage, use.type, format);
      EXPECT_EQ(gl, sameFacts->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, use.usage, use.type, format));
      if (gl == OK) {
        ++offered;
        EXPECT_EQ(recording_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, use.usage, use.type, format), OK);
      }
    }
  }
  EXPECT_GT(offered, 0u);
  for (eMultiSampleType type : {MULTISAMPLE_NONE, MULTISAMPLE_NONMASKABLE, MULTISAMPLE_2_SAMPLES, MULTISAMPLE_4_SAMPLES,
                                MULTISAMPLE_16_SAMPLES}) {
    SCOPED_TRACE(testing::Message() << "samples " << type);
    uint32_t glLevels = 0, sameLevels = 0;
    const eResult gl = gl_->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, type, &glLevels);
    EXPECT_EQ(gl, sameFacts->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, type, &sameLevels));
    EXPECT_EQ(glLevels, sameLevels);
    if (gl == OK) {
      EXPECT_EQ(recording_->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, type, nullptr), OK);
    }
  }
}

}  // namespace
}  // namespace D3D9
