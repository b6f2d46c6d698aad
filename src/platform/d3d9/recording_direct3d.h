// The Direct3D object of the recording back end: adapters, modes, device
// types and format checks come from its script, and the devices it creates
// are recording devices that share its call log.
#pragma once

#include <memory>

#include "platform/d3d9/call_log.h"
#include "platform/d3d9/interfaces.h"
#include "platform/d3d9/recording_script.h"

namespace D3D9 {

class eRecordingDevice;

class eRecordingDirect3D final : public eDirect3D9 {
 public:
  // Starts with one reference, the creator's.
  explicit eRecordingDirect3D(eRecordingScript script = eRecordingScript::Default());

  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override;

  eCallLog& Log() { return *log_; }
  const std::shared_ptr<eCallLog>& SharedLog() const { return log_; }
  eRecordingScript& Script() { return script_; }
  // The device created last, while it lives (null before and after).
  eRecordingDevice* LastDevice() const { return lastDevice_; }

  uint32_t GetAdapterCount() override;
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
  eResult CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat,
                                 eFormat renderTargetFormat, eFormat depthStencilFormat) override;
  eResult GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps& caps) override;
  eResult CreateDevice(uint32_t adapter, eDeviceType type, eWindowHandle focusWindow, uint32_t behaviourFlags,
                       ePresentParameters& parameters, tRef<eDevice9>& device) override;

 private:
  ~eRecordingDirect3D() override;
  const eCaps* FindType(uint32_t adapter, eDeviceType type) const;
  // Checks present parameters against the adapter and type; fills defaults.
  eResult CheckParameters(uint32_t adapter, eDeviceType type, ePresentParameters& parameters);

  uint32_t count_ = 1;
  eRecordingScript script_;
  std::shared_ptr<eCallLog> log_;
  eRecordingDevice* lastDevice_ = nullptr;  // not held: the device clears it when it goes
  friend class eRecordingDevice;
};

}  // namespace D3D9
