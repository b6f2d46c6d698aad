// The Direct3D object of the recording back end: the core (core_direct3d.h)
// over the facts of its script, whose devices draw with the null GPU
// (null_gpu.h) and share one call log with it, so a test reads the whole
// conversation in order and can make named calls fail.
#pragma once

#include <memory>
#include <string>

#include "platform/d3d9/call_log.h"
#include "platform/d3d9/core_direct3d.h"
#include "platform/d3d9/recording_script.h"

namespace D3D9 {

class eRecordingDirect3D final : public eCoreDirect3D {
 public:
  // Starts with one reference, the creator's.
  explicit eRecordingDirect3D(eRecordingScript script = eRecordingScript::Default());

  eCallLog& Log() { return *log_; }
  // The script the checks read; a test may change it while the object lives.
  eRecordingScript& Script() { return *script_; }

 protected:
  std::unique_ptr<eGpu> MakeGpu(eWindowHandle window, const ePresentParameters& parameters,
                                std::string& error) override;
  bool WindowSize(eWindowHandle window, uint32_t& width, uint32_t& height) override;
  void Note(const std::string& line) override;

 private:
  eRecordingDirect3D(std::unique_ptr<eRecordingScript> script, std::shared_ptr<eCallLog> log);
  ~eRecordingDirect3D() override;

  std::unique_ptr<eRecordingScript> script_;
  std::shared_ptr<eCallLog> log_;
};

}  // namespace D3D9
