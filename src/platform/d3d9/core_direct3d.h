// The Direct3D object of the layer, once for every back end: adapters,
// display modes, device types and every format and multisample check come
// from the back end's facts (back_end_facts.h), and the devices it creates
// are core devices (core_device.h) over a GPU the back end makes. A back end
// is a subclass that says how its GPU is made and how big a window is.
#pragma once

#include <memory>
#include <string>

#include "platform/d3d9/back_end_facts.h"
#include "platform/d3d9/call_log.h"
#include "platform/d3d9/gpu.h"
#include "platform/d3d9/interfaces.h"

namespace D3D9 {

class eCoreDevice;

class eCoreDirect3D : public eDirect3D9 {
 public:
  uint32_t AddRef() override { return ++count_; }
  uint32_t Release() override;

  const eBackEndFacts& Facts() const { return *facts_; }
  // The device created last, while it lives (null before and after).
  eCoreDevice* LastDevice() const { return lastDevice_; }
  // The log every device and resource of this object shares; null for a
  // back end that keeps none.
  eCallLog* CallLog() const { return log_.get(); }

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
  eResult CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat adapterFormat, eFormat renderTargetFormat,
                                 eFormat depthStencilFormat) override;
  eResult GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps& caps) override;
  eResult CreateDevice(uint32_t adapter, eDeviceType type, eWindowHandle focusWindow, uint32_t behaviourFlags,
                       ePresentParameters& parameters, tRef<eDevice9>& device) override;

  // Checks present parameters against the adapter and type, filling the
  // defaults of a windowed swap chain from the window (`window` 0: from the
  // desktop); the device's Reset asks too.
  eResult CheckParameters(uint32_t adapter, eDeviceType type, eWindowHandle window, ePresentParameters& parameters);
  // Whether the multisample type is offered, without a word in the log.
  bool OffersMultiSample(eMultiSampleType multiSample, uint32_t* qualityLevels) const;

 protected:
  // Starts with one reference, the creator's. `facts` is the back end's own
  // record, which it may change while the object lives (tests do).
  eCoreDirect3D(eBackEndFacts* facts, std::shared_ptr<eCallLog> log);
  ~eCoreDirect3D() override;

  // The GPU of a new device drawing into the window; null, and the reason,
  // when none can be made.
  virtual std::unique_ptr<eGpu> MakeGpu(eWindowHandle window, const ePresentParameters& parameters,
                                        std::string& error) = 0;
  // The size of a window's drawing area; false when it has none the back
  // end can see.
  virtual bool WindowSize(eWindowHandle window, uint32_t& width, uint32_t& height) = 0;
  // A note of the back end's (why a device could not be made).
  virtual void Note(const std::string& line) = 0;

 private:
  friend class eCoreDevice;
  const eCaps* FindType(uint32_t adapter, eDeviceType type) const;
  eResult Enter(const char* method, std::initializer_list<uint64_t> args = {}) {
    return log_ ? log_->Enter(method, args) : OK;
  }
  eResult Leave(eResult result) { return log_ ? log_->Leave(result) : result; }

  uint32_t count_ = 1;
  eBackEndFacts* facts_;
  std::shared_ptr<eCallLog> log_;
  eCoreDevice* lastDevice_ = nullptr;  // not held: the device clears it when it goes
};

}  // namespace D3D9
