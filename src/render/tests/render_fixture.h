// What the render tests share: a recording device with the render device
// around it and the screen's surfaces handed over, a material that records
// its calls, a mesh that records its draws, and primitives made from them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/recording_direct3d.h"
#include "render/context.h"
#include "render/material/material.h"
#include "render/mesh.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "testsupport/core/state_guards.h"

namespace RenderTests {

// Every call a test material or mesh receives, in order: "Begin 0x0500",
// "End 0x0500", "BeginPass 0", "EndPass 0", "Bind 7" (the primitive's
// primitive count).
inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

inline std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

class eTestMaterial : public Render::eMaterial {
 public:
  explicit eTestMaterial(uint32_t flagBits = 0x101, bool* destroyed = nullptr) : destroyed_(destroyed) {
    flags = flagBits;
  }
  ~eTestMaterial() override {
    if (destroyed_) *destroyed_ = true;
  }
  void Begin(uint16_t shaderKey) override { Events().push_back("Begin " + Hex(shaderKey)); }
  void End(uint16_t shaderKey) override { Events().push_back("End " + Hex(shaderKey)); }
  void BeginPass(int pass, const Render::ePrimitive&) override {
    Events().push_back("BeginPass " + std::to_string(pass));
  }
  void EndPass(int pass, const Render::ePrimitive&) override { Events().push_back("EndPass " + std::to_string(pass)); }

 private:
  bool* destroyed_;
};

class eTestMesh : public eMesh {
 public:
  void Bind(Render::eContext&, const Render::ePrimitive& primitive) override {
    Events().push_back("Bind " + std::to_string(primitive.primitiveCount));
  }
};

inline tRef<eTestMaterial> MakeMaterial(uint32_t flagBits = 0x101, bool* destroyed = nullptr) {
  return tRef<eTestMaterial>(new eTestMaterial(flagBits, destroyed), kAdoptRef);
}

// A primitive of a layer with a material, the recording mesh, a format and
// a shader key; its primitive count tells it apart in the events.
inline Render::ePrimitive* MakePrimitive(int32_t layer, Render::eMaterial* material, uint16_t shaderKey = 0x0100,
                                         int32_t tag = 1) {
  static tRef<eTestMesh> mesh(new eTestMesh(), kAdoptRef);
  auto* primitive = new Render::ePrimitive();
  primitive->layer = layer;
  primitive->SetMaterial(material);
  primitive->mesh = mesh;
  primitive->vertexFormat = D3D9::FVF_XYZ;
  primitive->shaderKey = shaderKey;
  primitive->primitiveCount = tag;
  return primitive;
}

inline Core::eConsoleVariable& Variable(const char* name) { return *Core::FindVariable(name); }

// A recording device (64 x 64 back buffer with a depth surface), the render
// device around it and the screen's surfaces handed to the renderer. With
// r_stateOptimize off every state goes straight to the device, so tests read
// the states a step set without drawing.
class eRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    Events().clear();
    D3D9::eRecordingScript script = D3D9::eRecordingScript::Default();
    script.videoMemory = 16u << 20;  // the render device's memory probe stays small
    direct3d_ = tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(std::move(script)), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = D3D9::FMT_D24X8;
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_),
        D3D9::OK);
    Render::CreateDevice(device_.Get());
    tRef<D3D9::eSurface9> backBuffer;
    tRef<D3D9::eSurface9> depth;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer), D3D9::OK);
    ASSERT_EQ(device_->GetDepthStencilSurface(depth), D3D9::OK);
    Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    Log().Clear();
  }
  void TearDown() override {
    Render::ReleaseScreenSurfaces();
    Render::DeleteDevice();
    Events().clear();
  }

  D3D9::eCallLog& Log() { return direct3d_->Log(); }
  D3D9::eCoreDevice& Recording() { return *direct3d_->LastDevice(); }
  uint32_t State(uint32_t state) { return Recording().RenderStateValue(state); }

  const CoreTests::eSavedVariable optimize_{Variable("r_stateOptimize")};
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

}  // namespace RenderTests
