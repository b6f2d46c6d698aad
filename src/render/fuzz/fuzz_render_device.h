// The render device of the render fuzz targets: a recording Direct3D device
// (16 x 16 back buffer) that keeps no log, since a log of every run would
// only grow, made once and handed to the renderer.
#pragma once

#include <cstdlib>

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

}  // namespace RenderFuzz
