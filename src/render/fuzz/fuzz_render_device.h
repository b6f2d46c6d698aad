// The render device of the render fuzz targets: a recording Direct3D device
// (16 x 16 back buffer) that keeps no log, since a log of every run would
// only grow, made once and handed to the renderer; and the checker picture
// the targets put where a material names a texture.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/counted_ref.h"
#include "platform/d3d9/recording_direct3d.h"
#include "render/render_device.h"

namespace RenderFuzz {

inline void CreateQuietRenderDevice() {
  static tRef<D3D9::eDevice9> device = [] {
    tRef<D3D9::eDevice9> made;
    auto direct3d = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(), kAdoptRef);
    direct3d->Log().SetRecording(false);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 16;
    parameters.backBufferHeight = 16;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.deviceWindow = 1;
    if (D3D9::Failed(direct3d->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters,
                                            made))) {
      abort();
    }
    return made;
  }();
  Render::CreateDevice(device.Get());
}

// A 4 x 4 A8R8G8B8 DDS of one level.
inline std::string CheckerDds() {
  std::string header(124, '\0');
  auto put = [&](size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<char>(value >> (8 * i));
  };
  put(0, 124);
  put(4, 0x100F);
  put(8, 4);
  put(12, 4);
  put(24, 1);
  put(72, 32);
  put(76, 0x41);
  put(84, 32);
  put(88, 0x00FF0000);
  put(92, 0x0000FF00);
  put(96, 0x000000FF);
  put(100, 0xFF000000);
  put(104, 0x1000);
  return "DDS " + header + std::string(64, '\x40');
}

}  // namespace RenderFuzz
