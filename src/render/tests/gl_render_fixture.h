// The render device over an offscreen OpenGL device (SDL's offscreen
// driver), with the sample game folder's resources mounted and shader model
// 2.0 in the capabilities: the fixture of the pixel tests that draw through
// the renderer's own shaders. Without an OpenGL context the test is skipped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "io/repository.h"
#include "math/mat44.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/tests/render_fixture.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"

namespace RenderTests {

// The simple material without a texture: its pixel stage samples nothing,
// so the lit colour shows as it is.
class eUntexturedMaterial final : public Render::eMaterial {
 public:
  int GetTextureCount() const override { return 0; }
};

class eGlRenderTest : public testing::Test {
 protected:
  enum eGlDeviceOptions : unsigned {
    WithScreenSurfaces = 1,  // the device's back buffer and depth become the screen's
    WithoutCulling = 2,      // culling off on the device before the renderer takes it
  };

  // Opens a size x size device with depth and makes it the render device.
  // The caller returns at once unless Opened() (skipped or failed).
  void OpenGlDevice(uint32_t size, unsigned options) {
    std::string error;
    direct3d_ = D3D9Tests::MakeOffscreenGl(error);
    if (!direct3d_) GTEST_SKIP() << "no OpenGL context here: " << error;
    D3D9::ePresentParameters parameters = D3D9Tests::WindowedWithDepth(size, size);
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 0, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_),
        D3D9::OK);
    if (options & WithoutCulling) device_->SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);
    Render::CreateDevice(device_.Get());
    if (options & WithScreenSurfaces) {
      tRef<D3D9::eSurface9> backBuffer;
      tRef<D3D9::eSurface9> depth;
      ASSERT_EQ(device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer), D3D9::OK);
      ASSERT_EQ(device_->GetDepthStencilSurface(depth), D3D9::OK);
      Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    }
    Variable("r_stateOptimize").SetInt(0);
    Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::Caps().vsVersion = Render::Caps().psVersion = 20;
  }
  bool Opened() const { return !IsSkipped() && !HasFatalFailure(); }

  // The back buffer's pixel (ARGB) where a world point lands through the
  // perspective camera on a size x size device; a point off the screen reads
  // the nearest edge pixel, and fails the test unless it may be off.
  uint32_t PixelOf(const Vec3& world, uint32_t size, bool mayBeOffScreen = false) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    // Clamped in float first: a point left of or above the screen would make
    // a negative value, which no unsigned conversion can hold.
    const float last = static_cast<float>(size - 1);
    const float fx = (clip.x + 1.0f) * 0.5f * static_cast<float>(size);
    const float fy = (1.0f - clip.y) * 0.5f * static_cast<float>(size);
    if (!mayBeOffScreen) {
      EXPECT_TRUE(fx >= 0.0f && fx < static_cast<float>(size)) << "x " << fx;
      EXPECT_TRUE(fy >= 0.0f && fy < static_cast<float>(size)) << "y " << fy;
    }
    const auto x = static_cast<uint32_t>(std::clamp(fx, 0.0f, last));
    const auto y = static_cast<uint32_t>(std::clamp(fy, 0.0f, last));
    return D3D9Tests::BackBufferPixel(*device_, x, y);
  }

  // Whether a pixel of a read-back size x size frame within one pixel of
  // where a world point lands through the perspective camera passes the test
  // (each pixel given opaque); pixels off the frame are skipped.
  template <class Test>
  static bool NearWorldPoint(const std::vector<uint32_t>& frame, uint32_t size, const Vec3& world, Test&& test) {
    Vec3 clip;
    ProjectPoint(clip, world, eCamera::Perspective().GetViewProjection());
    const int px = static_cast<int>((clip.x + 1.0f) * 0.5f * size);
    const int py = static_cast<int>((1.0f - clip.y) * 0.5f * size);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int sx = px + dx;
        const int sy = py + dy;
        if (sx < 0 || sy < 0 || sx >= static_cast<int>(size) || sy >= static_cast<int>(size)) continue;
        if (test(frame[static_cast<size_t>(sy) * size + static_cast<size_t>(sx)] | 0xFF000000u)) return true;
      }
    }
    return false;
  }

  // Undoes OpenGlDevice (with screen surfaces) and puts the main camera
  // back: the end of a pixel test's tear-down, after its own modules have let
  // the device go.
  void CloseGlDevice() {
    // The shaders every material kind compiled belong to this device.
    Render::eMaterial::NotifyDeviceLost();
    eCamera::Perspective().Assign(savedCamera_);
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    Render::ReleaseScreenSurfaces();
    Render::DeleteDevice();
  }

  // Lights the scene: the main light's colour, the ambient colour and the
  // main light's direction, over freshly initialised lights.
  static void LightScene(uint32_t diffuse, uint32_t ambient, const Vec3& direction) {
    Render::InitLights();
    Render::SetLightDiffuse(diffuse);
    Render::SetLightAmbient(ambient);
    Render::SetMainLightDirection(direction);
  }

  // The perspective camera over a size x size screen, field of view 0.8,
  // looking from eye at target.
  static void AimCamera(uint32_t size, const Vec3& eye, const Vec3& target) {
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(static_cast<float>(size), static_cast<float>(size)));
    camera.SetFieldOfView(0.8f);
    camera.SetLookAt(eye, target, 0, false);
  }

  // OpenGlDevice changes these two; they are put back when the test ends.
  const CoreTests::eSavedVariable optimize_{Variable("r_stateOptimize")};
  const CoreTests::eSavedVariable caching_{Variable("r_cacheGeneratedShaders")};
  const Render::eCaps savedCaps_ = Render::Caps();
  const eCamera savedCamera_ = eCamera::Perspective();
  IoTests::eWorkingFolder workingFolder_;
  tRef<D3D9::eDirect3D9> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

}  // namespace RenderTests
