// The Direct3D object of the OpenGL back end: one adapter (the first
// display, as SDL reports it, with the renderer's name), its modes, the
// formats OpenGL offers for each use, and devices drawing into the program's
// window (or a hidden one of their own). The capabilities report vertex and
// pixel shaders 2.0: the program text of a shader is GLSL, which any model
// of that level runs.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/interfaces.h"

namespace D3D9::Gl {

class eGlDirect3D final : public eDirect3D9 {
 public:
  eGlDirect3D(eGlHost host, eAdapterIdentifier identifier, const eCaps& caps, uint32_t maxSamples);

  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override;

  uint32_t GetAdapterCount() override { return 1; }
  eResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, eAdapterIdentifier& identifier) override;
  uint32_t GetAdapterModeCount(uint32_t adapter, eFormat format) override;
  eResult EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t mode, eDisplayMode& displayMode) override;
  eResult GetAdapterDisplayMode(uint32_t adapter, eDisplayMode& mode) override;
  eResult CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat, eFormat backBufferFormat,
                          bool windowed) override;
  eResult CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat adapterFormat, uint32_t usage,
                            eResourceType resourceType, eFormat format) override;
  eResult CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat surfaceFormat, bool windowed,
                                     eMultiSampleType multiSample, uint32_t* qualityLevels) override;
  eResult CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat, eFormat renderTargetFormat,
                                 eFormat depthStencilFormat) override;
  eResult GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps& caps) override;
  eResult CreateDevice(uint32_t adapter, eDeviceType type, eWindowHandle focusWindow, uint32_t behaviourFlags,
                       ePresentParameters& parameters, tRef<eDevice9>& device) override;

 private:
  ~eGlDirect3D() override = default;
  bool Known(uint32_t adapter, eDeviceType type) const { return adapter == 0 && type == DEVTYPE_HAL; }

  uint32_t count_ = 0;
  eGlHost host_;
  eAdapterIdentifier identifier_;
  eCaps caps_;
  uint32_t maxSamples_;
  eDisplayMode desktop_;
  std::vector<eDisplayMode> modes_;
};

}  // namespace D3D9::Gl
