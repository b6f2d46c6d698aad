// The plain records that travel through the Direct3D 9 layer: display modes,
// present parameters, device capabilities, resource descriptions, locked
// rectangles and boxes, viewports, lights, materials, vertex elements.
// Fields keep their platform meaning and order; sizes follow this machine
// (a window is a pointer-sized handle, never a 32-bit word).
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

// An opaque window the device presents into; the window layer gives it out.
using eWindowHandle = uintptr_t;

struct eRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const eRect&) const = default;
};

struct ePoint {
  int32_t x = 0, y = 0;
};

struct eBox {
  uint32_t left = 0, top = 0, right = 0, bottom = 0, front = 0, back = 0;
};

struct eDisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;
  eFormat format = FMT_UNKNOWN;
  bool operator==(const eDisplayMode&) const = default;
};

struct eAdapterIdentifier {
  std::string driver;
  std::string description;
  std::string deviceName;
  uint64_t driverVersion = 0;
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint32_t subSysId = 0;
  uint32_t revision = 0;
};

// The fourteen fields of a swap chain's description. Two sets are equal when
// every field is.
struct ePresentParameters {
  uint32_t backBufferWidth = 0;
  uint32_t backBufferHeight = 0;
  eFormat backBufferFormat = FMT_UNKNOWN;
  uint32_t backBufferCount = 0;
  eMultiSampleType multiSampleType = MULTISAMPLE_NONE;
  uint32_t multiSampleQuality = 0;
  eSwapEffect swapEffect = SWAPEFFECT_DISCARD;
  eWindowHandle deviceWindow = 0;
  int32_t windowed = 0;
  int32_t enableAutoDepthStencil = 0;
  eFormat autoDepthStencilFormat = FMT_UNKNOWN;
  uint32_t flags = 0;
  uint32_t fullScreenRefreshRateInHz = 0;
  uint32_t presentationInterval = 0;
  bool operator==(const ePresentParameters&) const = default;
};

// The capabilities the engine reads (and the ones a fixed-function emulation
// needs to report honestly).
struct eCaps {
  eDeviceType deviceType = DEVTYPE_HAL;
  uint32_t adapterOrdinal = 0;
  uint32_t caps2 = 0;
  uint32_t devCaps = 0;
  uint32_t primitiveMiscCaps = 0;
  uint32_t rasterCaps = 0;
  uint32_t textureCaps = 0;
  uint32_t textureFilterCaps = 0;
  uint32_t cubeTextureFilterCaps = 0;
  uint32_t volumeTextureFilterCaps = 0;
  uint32_t textureAddressCaps = 0;
  uint32_t maxTextureWidth = 0;
  uint32_t maxTextureHeight = 0;
  uint32_t maxVolumeExtent = 0;
  uint32_t maxAnisotropy = 0;
  uint32_t maxTextureBlendStages = 0;
  uint32_t maxSimultaneousTextures = 0;
  uint32_t maxActiveLights = 0;
  uint32_t maxUserClipPlanes = 0;
  uint32_t maxPrimitiveCount = 0;
  uint32_t maxVertexIndex = 0;
  uint32_t maxStreams = 0;
  uint32_t maxStreamStride = 0;
  uint32_t vertexShaderVersion = 0;
  uint32_t maxVertexShaderConst = 0;
  uint32_t pixelShaderVersion = 0;
  uint32_t numSimultaneousRTs = 0;
  uint32_t stretchRectFilterCaps = 0;
};

struct eSurfaceDesc {
  eFormat format = FMT_UNKNOWN;
  eResourceType type = RTYPE_SURFACE;
  uint32_t usage = 0;
  ePool pool = POOL_DEFAULT;
  eMultiSampleType multiSampleType = MULTISAMPLE_NONE;
  uint32_t multiSampleQuality = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct eVolumeDesc {
  eFormat format = FMT_UNKNOWN;
  eResourceType type = RTYPE_VOLUME;
  uint32_t usage = 0;
  ePool pool = POOL_DEFAULT;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
};

struct eVertexBufferDesc {
  eFormat format = FMT_UNKNOWN;  // buffers of vertices have none
  eResourceType type = RTYPE_VERTEXBUFFER;
  uint32_t usage = 0;
  ePool pool = POOL_DEFAULT;
  uint32_t size = 0;
  uint32_t fvf = 0;
};

struct eIndexBufferDesc {
  eFormat format = FMT_INDEX16;
  eResourceType type = RTYPE_INDEXBUFFER;
  uint32_t usage = 0;
  ePool pool = POOL_DEFAULT;
  uint32_t size = 0;
};

// A mapped rectangle: rows are `pitch` bytes apart (for block-compressed
// formats, rows of 4 x 4 blocks).
struct eLockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};

struct eLockedBox {
  int32_t rowPitch = 0;
  int32_t slicePitch = 0;
  void* bits = nullptr;
};

struct eViewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
  bool operator==(const eViewport&) const = default;
};

// Row-major, used with row vectors: a point multiplies from the left.
struct eMatrix {
  float m[4][4] = {};
  static eMatrix Identity() {
    eMatrix result;
    for (int i = 0; i < 4; ++i) result.m[i][i] = 1.0f;
    return result;
  }
};

struct eColorValue {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct eVector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct eMaterial {
  eColorValue diffuse, ambient, specular, emissive;
  float power = 0.0f;
};

struct eLight {
  eLightType type = LIGHT_POINT;
  eColorValue diffuse, specular, ambient;
  eVector position, direction;
  float range = 0.0f, falloff = 0.0f;
  float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
  float theta = 0.0f, phi = 0.0f;
};

struct eVertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint8_t type = DECLTYPE_FLOAT3;
  uint8_t method = DECLMETHOD_DEFAULT;
  uint8_t usage = DECLUSAGE_POSITION;
  uint8_t usageIndex = 0;
  bool operator==(const eVertexElement&) const = default;
};

// The element that ends a declaration.
constexpr eVertexElement DECL_END{0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0};

}  // namespace D3D9
