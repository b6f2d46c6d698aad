// The GPU of the recording back end: it draws nothing and keeps no storage of
// its own. Its "storage" of an image is the core's CPU copy, so clears,
// colour fills, copies and read-backs are real pixel work on those copies;
// draws only take the state's changes; queries answer as the script says
// (late by its latency, with its count of samples).
#pragma once

#include <memory>
#include <string>

#include "platform/d3d9/gpu.h"
#include "platform/d3d9/recording_script.h"

namespace D3D9 {

class eNullGpu final : public eGpu {
 public:
  // The script outlives the GPU (the Direct3D object holds it, and every
  // device holds the Direct3D object).
  explicit eNullGpu(const eRecordingScript& script) : script_(script) {}

  std::unique_ptr<eGpuStorage> MakeStorage(const eStorageSpec& spec) override;
  void Upload(const eImageRef& image, const eBox& box) override;
  void UploadFrom(const eImageRef& target, eImage& source, const eRect& from, const ePoint& at) override;
  void ReadBack(const eImageRef& image) override;
  bool Blit(const eImageRef& from, const eRect& fromRect, const eImageRef& to, const eRect& toRect,
            bool linear) override;
  void Fill(const eImageRef& image, const eRect& rect, uint32_t color) override;
  void Clear(eDrawState& state, const std::vector<eRect>& areas, uint32_t flags, uint32_t color, float z,
             uint32_t stencil) override;
  std::unique_ptr<eGpuBuffer> MakeBuffer(uint32_t bytes, bool index, bool dynamic) override;
  void WriteBuffer(eGpuBuffer& buffer, uint32_t offset, uint32_t size, const void* data, eBufferWrite write) override;
  std::unique_ptr<eGpuStage> MakeStage(bool vertex, const uint32_t* function, size_t tokens, std::string& log) override;
  void Draw(eDrawState& state, const eDrawCall& call) override;
  void ConfigureSwapChain(const ePresentParameters& parameters) override;
  void Present(const eImageRef& backBuffer) override;
  std::unique_ptr<eGpuQuery> MakeQuery(eQueryType type) override;
  void Issue(eGpuQuery& query, bool begin) override;
  bool Poll(eGpuQuery& query, bool flush, uint32_t& answer) override;

 private:
  const eRecordingScript& script_;
};

}  // namespace D3D9
