#include "bone/mesh_updates.h"

#include <algorithm>
#include <cstring>

#include "bone/binary_animation.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "core/core_services.h"
#include "core/error.h"
#include "core/format.h"
#include "platform/little_endian.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"
#include "view/services.h"

namespace {

struct eMeshUpdate {
  eTag animation;
  tRef<ePolyView> view;
  const std::vector<uint8_t>* data;
  tRef<eBinaryAnimation> file;  // owns the data
};

std::vector<eMeshUpdate>& Queue() {
  static auto* queue = new std::vector<eMeshUpdate>;
  return *queue;
}

// A run's header: first vertex, count, flags.
constexpr size_t kRunHeader = 8;
// The bytes of a position at the start of a vertex.
constexpr int32_t kPositionBytes = 12;
constexpr uint32_t kRunHasBounds = 0x1;
constexpr size_t kBoundsBytes = 6 * sizeof(float);

float FloatAt(const uint8_t* bytes) {
  float value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

std::string OwnerName(const ePolyView& view) {
  eBone* bone = view.GetOwner();
  eSkeleton* skeleton = bone ? bone->GetSkeleton() : nullptr;
  Bone::eSkeletonOwner* owner = skeleton ? skeleton->GetOwner() : nullptr;
  return owner ? owner->GetOwnerDebugName() : std::string("NULL!");
}

// Writes the runs into the mesh; false at the first run that does not fit.
bool WriteRuns(eMultiMesh& mesh, const uint8_t* data, size_t size) {
  const int32_t vertexSize = mesh.stride;
  const bool positionsOnly = (mesh.meshFlags & eMultiMesh::FlagPositionsOnly) != 0;
  if (vertexSize <= 0 || (positionsOnly && vertexSize < kPositionBytes)) return false;
  // The data of one vertex in the block.
  const size_t step = static_cast<size_t>(positionsOnly ? vertexSize - kPositionBytes : vertexSize);
  size_t at = 0;
  for (;;) {
    if (size - at < kRunHeader) return false;
    const uint32_t first = Platform::LoadLe32(data + at);
    const uint32_t count = Platform::LoadLe16(data + at + 4);
    const uint32_t flags = Platform::LoadLe16(data + at + 6);
    at += kRunHeader;
    if (first == 0 && count == 0) return true;
    if (mesh.vertexCount < 0 || first > static_cast<uint32_t>(mesh.vertexCount) ||
        count > static_cast<uint32_t>(mesh.vertexCount) - first) {
      return false;
    }
    size_t bytes = static_cast<size_t>(count) * step;
    // Positions are copied 12 bytes a vertex even where a vertex's data is
    // shorter: the last copy must stay inside the block too.
    if (positionsOnly && count > 0) bytes = std::max(bytes, (count - 1) * step + kPositionBytes);
    if (size - at < bytes) return false;
    if (count > 0) {
      auto* vertices = static_cast<uint8_t*>(
          mesh.LockVertices(eVideoMesh::LockWrite, static_cast<int32_t>(first), static_cast<int32_t>(count)));
      if (vertices) {
        if (positionsOnly) {
          for (uint32_t v = 0; v < count; ++v) {
            std::memcpy(vertices + static_cast<size_t>(v) * static_cast<size_t>(vertexSize), data + at + v * step,
                        kPositionBytes);
          }
        } else {
          std::memcpy(vertices, data + at, static_cast<size_t>(count) * step);
        }
        mesh.UnlockVertices();
      }
    }
    at += static_cast<size_t>(count) * step;
    if (flags & kRunHasBounds) {
      if (size - at < kBoundsBytes) return false;
      const uint8_t* box = data + at;
      mesh.bounds.min = Vec3(FloatAt(box), FloatAt(box + 4), FloatAt(box + 8));
      mesh.bounds.max = Vec3(FloatAt(box + 12), FloatAt(box + 16), FloatAt(box + 20));
      at += kBoundsBytes;
    }
  }
}

void FlushQueuedMeshUpdates() { Bone::FlushMeshUpdates(); }

// The frame's render step applies the queue before it draws; a poly view
// that loses its owner takes its entries with it.
const Core::tBinding g_flushMeshUpdates(Core::AnimationCalls().updateStates, &FlushQueuedMeshUpdates);
const Core::tBinding g_dropViewReferences(View::BoneCalls().dropViewReferences,
                                          [](eView* view) { Bone::DropMeshUpdates(view); });

}  // namespace

namespace Bone {

void QueueMeshUpdate(const eTag& animation, ePolyView* view, const std::vector<uint8_t>& data, eBinaryAnimation* file) {
  if (!view) return;
  Queue().push_back(eMeshUpdate{animation, tRef<ePolyView>(view), &data, tRef<eBinaryAnimation>(file)});
}

void FlushMeshUpdates() {
  // Applying may release the last reference of a view whose entries were
  // queued: the queue is taken first, so nothing it holds changes meanwhile.
  std::vector<eMeshUpdate> updates;
  updates.swap(Queue());
  for (eMeshUpdate& update : updates) {
    ApplyMeshRuns(*update.view, update.animation, update.data->data(), update.data->size());
  }
  updates.clear();
  // Keep the storage for the next quant's entries.
  if (Queue().empty()) Queue().swap(updates);
}

void DropMeshUpdates(eView* view) {
  std::vector<eMeshUpdate>& queue = Queue();
  if (!view) {
    queue.clear();
    return;
  }
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [view](const eMeshUpdate& update) { return update.view.Get() == view; }),
              queue.end());
}

void ClearMeshUpdates() { Queue().clear(); }

size_t CountMeshUpdates() { return Queue().size(); }

bool ApplyMeshRuns(ePolyView& view, const eTag& animation, const uint8_t* data, size_t size) {
  view.SetLastMeshAnimation(animation);
  eMultiMesh* mesh = view.GetMesh();
  if (mesh && WriteRuns(*mesh, data, size)) return true;
  ERROR_WARNING_FMT(eFormat("Invalid mesh animation: %s (%s)!") << animation.GetText() << OwnerName(view));
  return false;
}

}  // namespace Bone
