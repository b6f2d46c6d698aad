// What the recording back end of the Direct3D layer pretends to be: its
// adapters with their desktops, modes and device types, the capabilities of
// each type, the formats its checks accept, the video memory it reports and
// how its queries answer. A test starts from Default() and changes what it
// needs; the program, while no drawing back end exists, runs on Default().
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/d3d9/records.h"

namespace D3D9 {

struct eRecordingAdapter {
  eAdapterIdentifier identifier;
  eDisplayMode desktop;
  // Every display mode the adapter offers, in every format.
  std::vector<eDisplayMode> modes;
  // The device types it has (HAL, REF), with their capabilities.
  std::vector<eCaps> deviceTypes;
  // Formats the checks accept as display (and matching back-buffer) formats.
  std::vector<eFormat> displayFormats;
};

struct eRecordingScript {
  std::vector<eRecordingAdapter> adapters;
  // Bytes of video memory the device reports and that default-pool resources
  // and resident managed ones share; creations past it fail with
  // ERR_OUTOFVIDEOMEMORY.
  uint64_t videoMemory = 256ull << 20;
  std::vector<eFormat> depthFormats;         // depth-stencil surfaces
  std::vector<eFormat> depthTextureFormats;  // depth-stencil textures
  std::vector<eFormat> renderTargetFormats;  // render targets and render-target textures
  // Multisample types the checks accept, with their quality-level counts.
  std::vector<std::pair<eMultiSampleType, uint32_t>> multiSamples;
  bool eventQueries = true;
  bool occlusionQueries = true;
  uint32_t queryLimit = 0;        // live queries a device allows; 0: no limit
  uint32_t queryLatency = 0;      // S_FALSE answers before a query's result is ready
  uint32_t occlusionSamples = 0;  // what occlusion queries count (nothing is rasterised)

  // One adapter with a 1280 x 1024 desktop in X8R8G8B8 at 60 Hz; modes from
  // 640 x 480 to 1600 x 1200 in X8R8G8B8 and R5G6B5 at 60 and 75 Hz; a HAL
  // with hardware vertex processing, pure device, shader model 2.0, and a
  // reference type; 256 MiB.
  static eRecordingScript Default();
  // The capabilities of a hardware device type with shaders of the given
  // versions (vertex major, minor, pixel major, minor).
  static eCaps HardwareCaps(uint32_t vsMajor = 2, uint32_t vsMinor = 0, uint32_t psMajor = 2, uint32_t psMinor = 0);
};

// Whether a format is one of a script's list.
inline bool FormatListed(const std::vector<eFormat>& formats, eFormat format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace D3D9
