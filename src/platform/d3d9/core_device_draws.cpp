// The core device's draws: every draw is checked against the bound buffers
// before the GPU sees it (the vertices a draw reads must lie in its streams,
// the indices in its index buffer), so a bad draw is refused with
// ERR_INVALIDCALL on every back end instead of reading past a buffer.
#include <algorithm>

#include "platform/d3d9/core_device.h"
#include "platform/d3d9/vertex_layout.h"

namespace D3D9 {
namespace {

// The vertices (or indices) a primitive type and count take; false for an
// unknown type.
bool VerticesOf(ePrimitiveType type, uint32_t count, uint32_t& vertices) {
  switch (type) {
    case PT_POINTLIST:
      vertices = count;
      return true;
    case PT_LINELIST:
      vertices = count * 2;
      return true;
    case PT_LINESTRIP:
      vertices = count == 0 ? 0 : count + 1;
      return true;
    case PT_TRIANGLELIST:
      vertices = count * 3;
      return true;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
      vertices = count == 0 ? 0 : count + 2;
      return true;
    default:
      return false;
  }
}

// The bytes from a vertex's start that the layout reads of the stream
// (0: the layout reads nothing of it).
uint32_t ReadExtent(const std::vector<eVertexElement>& elements, uint32_t stream) {
  uint32_t extent = 0;
  for (const eVertexElement& element : elements) {
    if (element == DECL_END) break;
    if (element.stream != stream) continue;
    extent = std::max<uint32_t>(extent, element.offset + SizeOfDeclType(element.type));
  }
  return extent;
}

}  // namespace

void eCoreDevice::MakeBoundResident() {
  // An eviction makes every binding non-resident again.
  if (residentEpoch_ != evictions_) residentPending_ = RESIDENT_ALL;
  if (!residentPending_) return;
  for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
    if (!(residentPending_ & (1u << stage)) || !textures_[stage]) continue;
    if (eTextureStore* store = TextureStoreOf(textures_[stage].Get())) store->MakeResident();
  }
  for (uint32_t stream = 0; stream < MAX_STREAMS; ++stream) {
    if (!(residentPending_ & (1u << (RESIDENT_STREAMS + stream)))) continue;
    if (auto* buffer = dynamic_cast<eCoreVertexBuffer*>(streams_[stream].Get())) buffer->store.MakeResident();
  }
  if (residentPending_ & RESIDENT_INDICES) {
    if (auto* buffer = dynamic_cast<eCoreIndexBuffer*>(indices_.Get())) buffer->store.MakeResident();
  }
  residentPending_ = 0;
  residentEpoch_ = evictions_;
}

void eCoreDevice::LayoutChanged() {
  const std::vector<eVertexElement>& layout = draw_.declaration ? *draw_.declaration : fvfLayout_;
  for (uint32_t stream = 0; stream < MAX_STREAMS; ++stream) readExtents_[stream] = ReadExtent(layout, stream);
}

eResult eCoreDevice::CheckDraw(const eDrawCall& call) const {
  if (!inScene_ || (!draw_.declaration && draw_.fvf == 0)) return ERR_INVALIDCALL;
  if (call.primitiveCount > caps_.maxPrimitiveCount) return ERR_INVALIDCALL;
  if (call.upData) return call.upStride == 0 ? ERR_INVALIDCALL : OK;

  // The first and last vertex the draw reads, before the stream offsets.
  int64_t first = call.startVertex, last = static_cast<int64_t>(call.startVertex) + call.vertices - 1;
  if (call.indexed) {
    if (!indices_) return ERR_INVALIDCALL;
    const uint64_t indexSize = draw_.wideIndices ? 4 : 2;
    if ((static_cast<uint64_t>(call.startIndex) + call.vertices) * indexSize > draw_.indexBytes) {
      return ERR_INVALIDCALL;
    }
    first = static_cast<int64_t>(call.baseVertex) + call.minIndex;
    last = first + static_cast<int64_t>(call.vertexCount) - 1;
    if (first < 0) return ERR_INVALIDCALL;
  }
  if (!streams_[0]) return ERR_INVALIDCALL;
  if (call.vertices == 0) return OK;
  for (uint32_t stream = 0; stream < MAX_STREAMS; ++stream) {
    const uint32_t extent = readExtents_[stream];
    if (extent == 0) continue;
    const eBoundStream& bound = draw_.streams[stream];
    if (!streams_[stream]) return ERR_INVALIDCALL;
    if (last < first) continue;
    const uint64_t end = bound.offset + static_cast<uint64_t>(last) * bound.stride + extent;
    if (end > bound.bytes) return ERR_INVALIDCALL;
  }
  return OK;
}

eResult eCoreDevice::Draw(eDrawCall& call) {
  if (!VerticesOf(call.type, call.primitiveCount, call.vertices)) return ERR_INVALIDCALL;
  if (eResult checked = CheckDraw(call); Failed(checked)) return checked;
  MakeBoundResident();
  if (call.vertices > 0) gpu_->Draw(draw_, call);
  return OK;
}

eResult eCoreDevice::DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  if (eResult injected = Enter("DrawPrimitive", {type, startVertex, primitiveCount}); Failed(injected)) {
    return injected;
  }
  // A lost device takes draws quietly, as the platform does.
  if (state_ != eState::Operational) return Leave(OK);
  eDrawCall call;
  call.type = type;
  call.primitiveCount = primitiveCount;
  call.startVertex = startVertex;
  return Leave(Draw(call));
}

eResult eCoreDevice::DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                          uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  if (eResult injected = Enter("DrawIndexedPrimitive", {type, static_cast<uint64_t>(baseVertexIndex), minIndex,
                                                        vertexCount, startIndex, primitiveCount});
      Failed(injected)) {
    return injected;
  }
  if (state_ != eState::Operational) return Leave(OK);
  eDrawCall call;
  call.type = type;
  call.primitiveCount = primitiveCount;
  call.indexed = true;
  call.baseVertex = baseVertexIndex;
  call.minIndex = minIndex;
  call.vertexCount = vertexCount;
  call.startIndex = startIndex;
  return Leave(Draw(call));
}

eResult eCoreDevice::DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                     uint32_t stride) {
  if (eResult injected = Enter("DrawPrimitiveUP", {type, primitiveCount, PointerWord(vertexData), stride});
      Failed(injected)) {
    return injected;
  }
  if (state_ != eState::Operational) return Leave(OK);
  if (!vertexData) return Leave(ERR_INVALIDCALL);
  eDrawCall call;
  call.type = type;
  call.primitiveCount = primitiveCount;
  call.upData = vertexData;
  call.upStride = stride;
  const eResult result = Draw(call);
  if (Succeeded(result)) {
    // The caller's vertices replace stream 0, which is empty afterwards.
    streams_[0].Set(nullptr);
    draw_.streams[0] = {};
    draw_.streamDirty |= 1u;
  }
  return Leave(result);
}

}  // namespace D3D9
