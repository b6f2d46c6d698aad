// The OpenGL back end of the Direct3D layer in tests: made on SDL's
// offscreen driver (a real context on the machine's OpenGL, llvmpipe in CI),
// with a device over a small windowed back buffer, and pixels read back from
// any render target. Where no OpenGL context can be made, a test built on it
// skips instead of failing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/counted_ref.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/gl/gl_gpu.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/interfaces.h"

namespace D3D9Tests {

// The OpenGL back end on SDL's offscreen driver; null, with the reason in
// `error`, when no context can be made here.
inline tRef<D3D9::eDirect3D9> MakeOffscreenGl(std::string& error, D3D9::Gl::eGlHost host = {}) {
  // Tests hear about samplers that do not match their textures.
  host.checkSamplers = true;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  return D3D9::Gl::MakeGlDirect3D(std::move(host), error);
}

// The OpenGL GPU under a device of the OpenGL back end (null for another).
inline D3D9::Gl::eGlGpu* GlGpuOf(D3D9::eDevice9* device) {
  auto* core = dynamic_cast<D3D9::eCoreDevice*>(device);
  return core ? dynamic_cast<D3D9::Gl::eGlGpu*>(&core->Gpu()) : nullptr;
}

// A windowed X8R8G8B8 back buffer of the size with a D24S8 depth buffer.
inline D3D9::ePresentParameters WindowedWithDepth(uint32_t width, uint32_t height) {
  D3D9::ePresentParameters parameters;
  parameters.backBufferWidth = width;
  parameters.backBufferHeight = height;
  parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
  parameters.windowed = 1;
  parameters.enableAutoDepthStencil = 1;
  parameters.autoDepthStencilFormat = D3D9::FMT_D24S8;
  return parameters;
}

// The 32-bit pixel at (x, y) of a render target of a 32-bit format, read
// through a system-memory copy as the program reads a frame back.
inline uint32_t ReadBack(D3D9::eDevice9& device, D3D9::eSurface9* target, uint32_t x, uint32_t y) {
  D3D9::eSurfaceDesc desc;
  target->GetDesc(desc);
  tRef<D3D9::eSurface9> copy;
  EXPECT_EQ(device.CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, D3D9::POOL_SYSTEMMEM, copy),
            D3D9::OK);
  if (!copy) return 0;
  EXPECT_EQ(device.GetRenderTargetData(target, copy.Get()), D3D9::OK);
  D3D9::eLockedRect locked;
  EXPECT_EQ(copy->LockRect(locked, nullptr, D3D9::LOCK_READONLY), D3D9::OK);
  uint32_t value = 0;
  std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
  copy->UnlockRect();
  return value;
}

// The back buffer's pixel at (x, y), alpha forced to opaque (X8R8G8B8 keeps
// no alpha).
inline uint32_t BackBufferPixel(D3D9::eDevice9& device, uint32_t x, uint32_t y) {
  tRef<D3D9::eSurface9> back;
  EXPECT_EQ(device.GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, back), D3D9::OK);
  if (!back) return 0;
  return ReadBack(device, back.Get(), x, y) | 0xFF000000u;
}

// The whole back buffer of a width x height device, row by row, alpha forced
// to opaque; all zero when it cannot be read.
inline std::vector<uint32_t> BackBufferPixels(D3D9::eDevice9& device, uint32_t width, uint32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  tRef<D3D9::eSurface9> back;
  EXPECT_EQ(device.GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, back), D3D9::OK);
  tRef<D3D9::eSurface9> copy;
  EXPECT_EQ(device.CreateOffscreenPlainSurface(width, height, D3D9::FMT_X8R8G8B8, D3D9::POOL_SYSTEMMEM, copy),
            D3D9::OK);
  if (!back || !copy) return pixels;
  EXPECT_EQ(device.GetRenderTargetData(back.Get(), copy.Get()), D3D9::OK);
  D3D9::eLockedRect locked;
  EXPECT_EQ(copy->LockRect(locked, nullptr, D3D9::LOCK_READONLY), D3D9::OK);
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(&pixels[static_cast<size_t>(y) * width], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                width * 4);
  }
  copy->UnlockRect();
  for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  return pixels;
}

// A test on an OpenGL device of kWidth x kHeight with culling off; it skips
// where no OpenGL context can be made. A fixture sets `host_` before
// GlDeviceTest::SetUp to see the back end's notes.
class GlDeviceTest : public testing::Test {
 protected:
  static constexpr uint32_t kWidth = 64, kHeight = 48;

  void SetUp() override {
    std::string error;
    direct3d_ = MakeOffscreenGl(error, host_);
    if (!direct3d_) GTEST_SKIP() << "no OpenGL context here: " << error;
    D3D9::ePresentParameters parameters = WindowedWithDepth(kWidth, kHeight);
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 0, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_),
        D3D9::OK);
    device_->SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_NONE);
  }

  uint32_t ReadBack(D3D9::eSurface9* target, uint32_t x, uint32_t y) {
    return D3D9Tests::ReadBack(*device_, target, x, y);
  }
  uint32_t BackBufferPixel(uint32_t x, uint32_t y) { return D3D9Tests::BackBufferPixel(*device_, x, y); }

  D3D9::Gl::eGlHost host_;
  tRef<D3D9::eDirect3D9> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

}  // namespace D3D9Tests
