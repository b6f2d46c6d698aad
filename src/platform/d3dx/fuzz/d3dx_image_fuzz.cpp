// libFuzzer target: arbitrary bytes through the D3DX layer's file readers
// (DDS and JPEG headers and pixels, the block decoder behind DXT files) and
// on into surfaces and whole textures of a recording device. Every input
// must end in a result code; a crash, a hang or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3dx/d3dx.h"

namespace {

using namespace D3D9;

eDevice9* Device() {
  static tRef<eDevice9> device = [] {
    tRef<eDevice9> made;
    auto direct3d = tRef<eRecordingDirect3D>(new eRecordingDirect3D(), kAdoptRef);
    direct3d->Log().SetRecording(false);  // a log of every run would only grow
    ePresentParameters parameters;
    parameters.backBufferWidth = 16;
    parameters.backBufferHeight = 16;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.deviceWindow = 1;
    if (Failed(direct3d->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, made))) abort();
    return made;
  }();
  return device.Get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = static_cast<uint32_t>(size);
  D3DX::eImageInfo info;
  if (Failed(D3DX::GetImageInfoFromFileInMemory(data, bytes, info))) return 0;

  tRef<eSurface9> surface;
  if (Succeeded(Device()->CreateOffscreenPlainSurface(16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM, surface))) {
    const eRect part{3, 2, 13, 9};
    (void)D3DX::LoadSurfaceFromFileInMemory(surface.Get(), nullptr, &part, data, bytes, nullptr, D3DX::FILTER_BOX, 0,
                                            nullptr);
  }
  tRef<eTexture9> texture;
  (void)D3DX::CreateTextureFromFileInMemory(Device(), data, bytes, texture);
  if (info.resourceType == RTYPE_CUBETEXTURE) {
    tRef<eCubeTexture9> cube;
    (void)D3DX::CreateCubeTextureFromFileInMemory(Device(), data, bytes, cube);
  } else if (info.imageFileFormat == D3DX::IFF_DDS) {
    tRef<eVolumeTexture9> volume;
    (void)D3DX::CreateVolumeTextureFromFileInMemory(Device(), data, bytes, volume);
  }
  return 0;
}
