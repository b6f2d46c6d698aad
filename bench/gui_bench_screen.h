// What the GUI benchmarks that draw frames share: a 1024 x 768 screen on the
// recording Direct3D device (nothing is rasterised: what a frame costs is
// the GUI's walk, clipping, queuing and the pixels written into dialog
// buffers), the sample game folder's resources and font, the main render
// context and a desktop. EndFrame counts and drops what a frame queued at
// the dialog layer, as the render step would after drawing it, and empties
// the recording device's call log (a real device keeps none; left to grow,
// its reallocations would be timed as the GUI's).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "device/window_system.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "io/repository.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/window/virtual_window_system.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/sprite/sprite_mesh.h"
#include "render/text/font.h"
#include "render/text/text_labels.h"
#include "sample_data.h"

namespace Bench {

class eRecordedScreen {
 public:
  eRecordedScreen() {
    std::filesystem::current_path(Bench::SampleDataFolder());
    IO::Repository::Clear();
    IO::Repository::Mount("resource/", "resource/");
    Device::SetWindowSystem(std::make_unique<Platform::Window::eVirtualWindowSystem>());
    D3D9::eRecordingScript script = D3D9::eRecordingScript::Default();
    script.videoMemory = 64u << 20;
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(std::move(script)), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 1024;
    parameters.backBufferHeight = 768;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = D3D9::FMT_D24X8;
    (void)direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_);
    Render::CreateDevice(device_.Get());
    tRef<D3D9::eSurface9> backBuffer;
    tRef<D3D9::eSurface9> depth;
    (void)device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer);
    (void)device_->GetDepthStencilSurface(depth);
    Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    Render::LoadFonts();
    // Every sprite of a frame is a quad of the shared mesh, which the render
    // start-up makes; without it sprites are dropped unseen.
    Render::CreateCommonSpriteMesh();
    reads_.screenSize = [] { return tPoint2<int>(1024, 768); };
    reads_.mousePosition = [] { return tPoint2<int>(0, 0); };
    reads_.mainWindowActive = [] { return false; };  // no cursor work
    GUI::SetDeviceReadsForTests(&reads_);
    context.Init(false);
    desktop = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
    GUI::SetDesktop(desktop);
  }
  ~eRecordedScreen() {
    desktop->Destroy();
    GUI::SetDesktop(nullptr);
    context.Destroy();
    Render::ShutdownText();
    Render::ReleaseCommonSpriteMesh();
    GUI::SetDeviceReadsForTests(nullptr);
    Render::ReleaseScreenSurfaces();
    Render::DeleteDevice();
    IO::Repository::Clear();
    Device::SetWindowSystem(nullptr);
  }
  eRecordedScreen(const eRecordedScreen&) = delete;
  eRecordedScreen& operator=(const eRecordedScreen&) = delete;

  // What a frame queued at the dialog layer: clear rectangles and sprites.
  struct eQueued {
    size_t clears = 0;
    size_t sprites = 0;
  };
  eQueued EndFrame() {
    eQueued queued;
    for (const auto& operation : context.FindLayer(Render::LAYER_DIALOG)->GetOperations()) {
      if (operation->GetKind() == Render::eOperation::KindClearRect) ++queued.clears;
      if (operation->GetKind() == Render::eOperation::KindPrimitive) ++queued.sprites;
    }
    context.ClearLayers();
    Render::GetCommonMesh()->Reset();
    Render::CollectTextLabels();
    direct3d_->Log().Clear();
    return queued;
  }

  Render::eContext context;
  GUI::eDesktop* desktop = nullptr;

 private:
  GUI::eDeviceReads reads_;
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

}  // namespace Bench
