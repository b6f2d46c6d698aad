/*
 * Does clears, fills and copies on the CPU images its references point to, and meets the remaining
 * GPU calls with empty objects or no work. An image reference without a CPU image is skipped, and
 * Blit reports that as false. A query runs in a set order: MakeQuery keeps its type, Issue with
 * begin false starts a countdown, and Poll works through it before it answers. Issue and Poll cast
 * without a check, so they need queries made by this class.
 */
#include "platform/d3d9/null_gpu.h"

#include <algorithm>

#include "platform/d3d9/cpu_image.h"

namespace D3D9 {
namespace {

class eNullStorage final : public eGpuStorage {};
class eNullBuffer final : public eGpuBuffer {};
class eNullStage final : public eGpuStage {};

class eNullQuery final : public eGpuQuery {
 public:
  explicit eNullQuery(eQueryType type) : type(type) {}
  eQueryType type;
  uint32_t pendingPolls = 0;
};

// The part of a rectangle inside an image; false when none is.
bool ClipToImage(const eImage& image, const eRect& rect, eRect& out) {
  out = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, static_cast<int32_t>(image.width)),
         std::min(rect.bottom, static_cast<int32_t>(image.height))};
  return out.right > out.left && out.bottom > out.top;
}

}  // namespace

std::unique_ptr<eGpuStorage> eNullGpu::MakeStorage(const eStorageSpec&) { return std::make_unique<eNullStorage>(); }

void eNullGpu::Upload(const eImageRef&, const eBox&) {}

void eNullGpu::UploadFrom(const eImageRef& target, eImage& source, const eRect& from, const ePoint& at) {
  if (!target.cpu) return;
  // The target takes the size of the source rectangle, so this copy asks for no scaling: from {2,
  // 3, 10, 7} at point (5, 6) gives {5, 6, 13, 10}.
  const eRect to{at.x, at.y, at.x + from.right - from.left, at.y + from.bottom - from.top};
  CopyRect(source, from, *target.cpu, to);
}

void eNullGpu::ReadBack(const eImageRef&) {}

bool eNullGpu::Blit(const eImageRef& from, const eRect& fromRect, const eImageRef& to, const eRect& toRect, bool) {
  if (!from.cpu || !to.cpu) return false;
  return CopyRect(*from.cpu, fromRect, *to.cpu, toRect);
}

void eNullGpu::Fill(const eImageRef& image, const eRect& rect, uint32_t color) {
  if (image.cpu) FillColor(*image.cpu, rect, color);
}

void eNullGpu::Clear(eDrawState& state, const std::vector<eRect>& areas, uint32_t flags, uint32_t color, float z,
                     uint32_t stencil) {
  for (const eRect& area : areas) {
    eRect clipped;
    // Colour and depth are clipped separately because the two images may differ in size; an area
    // outside one can still touch the other.
    if ((flags & CLEAR_TARGET) && state.colorTarget.cpu && ClipToImage(*state.colorTarget.cpu, area, clipped)) {
      FillColor(*state.colorTarget.cpu, clipped, color);
    }
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && state.depthTarget.cpu &&
        ClipToImage(*state.depthTarget.cpu, area, clipped)) {
      FillDepth(*state.depthTarget.cpu, clipped, flags, z, stencil);
    }
  }
}

std::unique_ptr<eGpuBuffer> eNullGpu::MakeBuffer(uint32_t, bool, bool) { return std::make_unique<eNullBuffer>(); }

void eNullGpu::WriteBuffer(eGpuBuffer&, uint32_t, uint32_t, const void*, eBufferWrite) {}

std::unique_ptr<eGpuStage> eNullGpu::MakeStage(bool, const uint32_t*, size_t, std::string&) {
  return std::make_unique<eNullStage>();
}

void eNullGpu::Draw(eDrawState& state, const eDrawCall&) { state.ClearDirty(); }

void eNullGpu::ConfigureSwapChain(const ePresentParameters&) {}

void eNullGpu::Present(const eImageRef&) {}

std::unique_ptr<eGpuQuery> eNullGpu::MakeQuery(eQueryType type) { return std::make_unique<eNullQuery>(type); }

void eNullGpu::Issue(eGpuQuery& query, bool begin) {
  // Beginning a query changes nothing. With a latency of 2, two polls after the end return false
  // and the third gives the answer.
  if (!begin) static_cast<eNullQuery&>(query).pendingPolls = script_.queryLatency;
}

bool eNullGpu::Poll(eGpuQuery& gpuQuery, bool, uint32_t& answer) {
  auto& query = static_cast<eNullQuery&>(gpuQuery);
  if (query.pendingPolls > 0) {
    --query.pendingPolls;
    return false;
  }
  answer = query.type == QUERYTYPE_EVENT ? 1u : script_.occlusionSamples;
  return true;
}

}  // namespace D3D9
