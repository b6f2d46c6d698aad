// What a back end of the Direct3D layer offers, as plain data: its adapters
// (desktop, display modes, device types with their capabilities, display
// formats), its video memory and the formats each kind of resource takes.
// The core (core_direct3d.h, core_device.h) checks every call against these
// facts, so both back ends refuse the same calls in the same way: the OpenGL
// back end reads its facts off the driver, the recording back end takes them
// from its script, which starts from the standard facts below (what the
// OpenGL back end offers on any OpenGL 3.3 context).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/d3d9/records.h"

namespace D3D9 {

struct eAdapterFacts {
  eAdapterIdentifier identifier;
  eDisplayMode desktop;
  // Every display mode the adapter offers, in every format.
  std::vector<eDisplayMode> modes;
  // The device types it has (HAL, REF), with their capabilities.
  std::vector<eCaps> deviceTypes;
  // Formats the checks accept as display (and matching back-buffer) formats.
  std::vector<eFormat> displayFormats;
};

struct eBackEndFacts {
  std::vector<eAdapterFacts> adapters;
  // Bytes of video memory the device reports and that default-pool resources
  // and resident managed ones share; creations past it fail with
  // ERR_OUTOFVIDEOMEMORY.
  uint64_t videoMemory = 256ull << 20;
  std::vector<eFormat> textureFormats;       // flat and cube textures, plain surfaces
  std::vector<eFormat> volumeFormats;        // volume textures
  std::vector<eFormat> renderTargetFormats;  // render targets and render-target textures
  std::vector<eFormat> depthFormats;         // depth-stencil surfaces
  std::vector<eFormat> depthTextureFormats;  // depth-stencil textures
  // Multisample types the checks accept, with their quality-level counts.
  std::vector<std::pair<eMultiSampleType, uint32_t>> multiSamples;
  bool eventQueries = true;
  bool occlusionQueries = true;
  uint32_t queryLimit = 0;  // live queries a device allows; 0: no limit

  // The standard facts: one adapter with a 1280 x 1024 desktop in X8R8G8B8
  // at 60 Hz; modes from 640 x 480 to 1600 x 1200 in X8R8G8B8 and R5G6B5 at 60
  // and 75 Hz; a HAL with hardware vertex processing, pure device, shader
  // model 2.0, and a reference type of shader model 3.0; 256 MiB; the
  // formats and multisample types of an OpenGL 3.3 context.
  static eBackEndFacts Standard();
};

// The capabilities of a hardware device type with shaders of the given
// versions (vertex major, minor, pixel major, minor), as the back ends offer
// them: one user clip plane, textures up to 8192 texels, automatic mipmaps.
eCaps StandardCaps(uint32_t vsMajor = 2, uint32_t vsMinor = 0, uint32_t psMajor = 2, uint32_t psMinor = 0);

// Whether a format is one of a list.
inline bool FormatListed(const std::vector<eFormat>& formats, eFormat format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace D3D9
