// The devices' calls into the renderer, which sits above them: the render
// device around each new Direct3D device, the render start-up and shut-down
// around every mode change, the cameras' viewport, the surfaces of the back
// buffer and depth buffer, and the image writer of screenshots (the screen's);
// the camera that places the sound listener (the sound manager's). The
// renderer binds the entries it has built; unbound, each does nothing (a
// measured video memory of 0, no screenshot written), and the stand-in report
// names it (Core::LogStandIns).
#pragma once

#include <cstdint>
#include <string>

#include "core/service.h"
#include "math/vec3.h"
#include "platform/d3d9/interfaces.h"
#include "platform/window/device_context.h"

namespace Device::Services {

// A camera of the renderer, as the devices hold it: they cannot name the
// renderer's camera type, only hand it back.
using eCameraHandle = const void*;

// What the sound listener follows of a camera.
struct eCameraView {
  Vec3 eye;
  Vec3 target;
  float viewAngle = 0.0f;  // radians above the horizontal
  float yawAngle = 0.0f;   // radians
  Vec3 direction;          // the view direction, normalised
};

struct eRenderServices : Core::eServiceGroup {
  eRenderServices() : eServiceGroup("Rendering (for the screen)") {}

  // Makes the render device around a new Direct3D device; the video memory
  // it measured, in bytes.
  Core::tService<uint64_t(D3D9::eDevice9*)> createDevice{*this, "Render::CreateDevice",
                                                         "no render device, video memory counts as 0"};
  Core::eCall deleteDevice{*this, "Render::DeleteDevice"};
  // After every mode: managed resources evicted and the state cache reset.
  Core::eCall resetStateCache{*this, "Render::eDevice::ResetStateCache"};
  Core::eCall startup{*this, "Render::Startup", "no render start-up"};
  Core::eCall shutdown{*this, "Render::Shutdown", "no render shut-down"};
  Core::tService<void(int32_t width, int32_t height)> setViewportSize{*this, "eCamera::SetViewportSize",
                                                                      "no camera viewports"};
  // The renderer's surfaces of the device's back buffer and depth surface.
  Core::tService<void(D3D9::eSurface9* backBuffer, D3D9::eSurface9* depth)> acquireSurfaces{
      *this, "eSurface::CreateFromSurface", "no surfaces of the back buffer"};
  Core::eCall releaseSurfaces{*this, "eSurface::Release"};
  // Writes the rectangle (0, 0, width, height) of a drawing context into an
  // image file of the name's kind; false when nothing was written.
  Core::tService<bool(const std::string& fileName, Platform::Window::eDC& dc, int32_t width, int32_t height)>
      storeScreenshot{*this, "Bitmap::CreateImageFile", "no screenshots are written"};
  // The view of a camera; false when the handle is no camera.
  Core::tService<bool(eCameraHandle camera, eCameraView& view)> readCamera{*this, "eCamera::GetView",
                                                                           "the sound listener stays where it is"};
};

eRenderServices& Render();

}  // namespace Device::Services
