#include "render/screen_surfaces.h"

#include "core/referenced.h"
#include "core/service.h"
#include "device/render_services.h"
#include "device/screen.h"
#include "platform/counted_ref.h"
#include "render/frame.h"
#include "render/screen_formats.h"
#include "render/surface.h"

namespace Render {
namespace {

struct eScreenSurfaces {
  tRef<eSurface> backBuffer;
  tRef<eSurface> depth;
};

eScreenSurfaces& Surfaces() {
  static eScreenSurfaces surfaces;
  return surfaces;
}

// Marked as the screen's, so a copy or conversion of either keeps the back
// buffer's format and multisample type.
tRef<eSurface> Wrap(D3D9::eSurface9* surface) {
  if (!surface) return nullptr;
  return eSurface::CreateFromSurface(tRef<D3D9::eSurface9>(surface), SURFACE_BACK_BUFFER);
}

}  // namespace

eSurface* GetScreenBackBuffer() { return Surfaces().backBuffer.Get(); }

eSurface* GetScreenDepthSurface() { return Surfaces().depth.Get(); }

void AcquireScreenSurfaces(D3D9::eSurface9* backBuffer, D3D9::eSurface9* depth) {
  // Every mode change hands the surfaces over: what surfaces of the screen's
  // kinds are made of follows from here.
  const D3D9::ePresentParameters& parameters = Device::eScreen::GetPresentParameters();
  ScreenFormats() = {Device::eScreen::GetSurfaceDepth(), parameters.backBufferFormat, parameters.multiSampleType,
                     parameters.autoDepthStencilFormat};
  Surfaces().backBuffer = Wrap(backBuffer);
  Surfaces().depth = Wrap(depth);
}

void ReleaseScreenSurfaces() {
  ReleaseMainContextTarget();
  Surfaces().backBuffer.Reset();
  Surfaces().depth.Reset();
}

namespace {
// The screen hands its surfaces over after each mode and takes them back
// before the next.
const Core::tBinding g_acquireSurfaces(Device::Services::Render().acquireSurfaces, &AcquireScreenSurfaces);
const Core::tBinding g_releaseSurfaces(Device::Services::Render().releaseSurfaces, &ReleaseScreenSurfaces);
}  // namespace

}  // namespace Render
