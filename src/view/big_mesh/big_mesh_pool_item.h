// A big-mesh pool item: the GPU copy of one consecutive range of the big
// mesh's faces (at most 52000 of them, item k from face 52000 k on), with
// the distinct vertices those faces use, each stored once, and the faces'
// local indices into them. The big poly view keeps one item per range; an
// item numbered at or after the faces synced at the last full rebuild holds
// the faces appended since, from the synced count on.
//
// Each frame the view asks every item to build its index buffer from the
// faces of the visible cells only, grouped by sub-mesh and inside a
// sub-mesh by the lights that reach the cells (and whether a cell reaches
// outside the camera's clip region), and then to submit itself: one draw per
// light group of each sub-mesh, or one per sub-mesh with
// r_allowMultipleLightsGround off.
//
// Index width. An item whose faces use at most 65535 distinct vertices draws
// with 16-bit indices; one that uses more gets 32-bit indices
// (FMT_INDEX32), so a local number never meets the 16-bit range's end. The
// remap from big-mesh to local vertices is 32 bits wide either way.
//
// Buffers. The vertex buffer is managed and written only when the item
// copies its range again (the whole buffer) or refreshes changed vertices
// (just the span of local vertices rewritten). The index buffer is rewritten
// every draw: it is dynamic (default pool), locked with DISCARD, made anew
// only when it must grow, and let go on event 103 (before a device reset);
// the next build makes it again.
//
// The copy stream, the remap table and the shared index list are single
// scratch instances of all items: these operations run on the render step
// only and are never re-entered.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/bit_array.h"
#include "core/eventable.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "view/big_mesh/big_mesh.h"
#include "view/mesh/poly_mesh.h"

class eLineMesh;

namespace Render {
class eContext;
class ePrimitive;
struct eLightList;
}  // namespace Render

class eBigMeshPoolItem : public ePolyMesh, public eEventable {
 public:
  static constexpr int32_t FacesPerItem = 52000;
  static constexpr int32_t IndicesPerItem = 3 * FacesPerItem;
  // Above this many local vertices an item draws with 32-bit indices.
  static constexpr int32_t MaxNarrowVertices = 65535;
  // The wireframe overlay's capacity.
  static constexpr int32_t WireframeLines = 20000;
  static constexpr int kEventDeviceLost = 103;

  // One visible face of a sub-mesh: its light group and its big-mesh face.
  struct eFaceEntry {
    int32_t group = 0;
    uint32_t face = 0;
  };
  // Consecutive faces of a sub-mesh's draw list that share a light group.
  struct eRun {
    int32_t group = 0;
    int32_t count = 0;
  };
  // One visible cell of the last build, with the lights that reach it.
  struct eCellRecord {
    eCellRecord();
    eCellRecord(eCellRecord&&) noexcept;
    eCellRecord& operator=(eCellRecord&&) noexcept;
    ~eCellRecord();

    int32_t x = 0;
    int32_t y = 0;
    std::unique_ptr<Render::eLightList> lights;  // made at the first use, then reused
    uint32_t lightKey = 0;                       // 0: no light
    uint8_t clip = 0;                            // the cell reaches outside the clip region
  };

  // Item `number` of the mesh: its stride, format and bounds; no geometry
  // yet.
  eBigMeshPoolItem(eBigMesh& mesh, int32_t number);
  ~eBigMeshPoolItem() override;

  // The item's index range [first, end) of the big mesh's index list, given
  // the face count synced at the last full rebuild; false when it is empty
  // (first == end).
  bool GetRange(int32_t syncedFaces, int32_t& first, int32_t& end) const;
  // Copies the range's faces and their vertices again. An empty range keeps
  // the old copy; only the first index moves.
  void CopyGeometry(int32_t syncedFaces);
  // Copies again the vertices of the range whose big-mesh vertex is in the
  // set, locking only the span of local vertices they map to.
  void RefreshVertices(const eBitArray& vertices);
  // The index buffer of the faces of the visible cells, the mesh placed by
  // `world`.
  void BuildIndices(const eBigMesh::eCellRange& visible, const Mat34& world);
  // Queues the draws of the last build (see the top of the file).
  void Submit(Render::eContext& context, const Mat34& world, bool ground, int32_t layer,
              uint32_t primitiveFlags) override;
  void HandleEvent(eEvent& event) override;

  int32_t GetNumber() const { return number_; }
  int32_t GetFirstIndex() const { return firstIndex_; }
  const std::vector<uint32_t>& GetLocalIndices() const { return localIndices_; }
  const std::vector<eCellRecord>& GetCellRecords() const { return cells_; }
  const std::vector<std::vector<eRun>>& GetRuns() const { return runs_; }
  const std::vector<std::vector<eFaceEntry>>& GetFaceLists() const { return faces_; }
  eLineMesh* GetWireframe() const { return wireframe_.Get(); }

 private:
  // The big mesh's sub-meshes, each with a private record.
  void CopySubMeshes();
  // The normal draw of one sub-mesh, run by run.
  // Queues the runs of a sub-mesh in every pass that wants them.
  void SubmitRuns(Render::eContext& context, Render::ePrimitive& primitive, size_t sub, uint32_t shaderFlags,
                  uint32_t passMask, bool casting);
  void DrawWireframe(Render::eContext& context, const Mat34& world);

  int32_t number_;
  std::vector<std::vector<eFaceEntry>> faces_;
  std::vector<std::vector<eRun>> runs_;
  std::vector<eCellRecord> cells_;
  tRef<eBigMesh> bigMesh_;
  tRef<eLineMesh> wireframe_;
  std::vector<uint32_t> localIndices_;
  int32_t firstIndex_ = 0;
  int32_t indexCapacity_ = 0;  // indices the current index buffer holds
  // Per sub-mesh: the first local vertex and the span its faces use, at full
  // width (the sub-mesh record keeps 16 bits).
  std::vector<std::pair<int32_t, int32_t>> vertexRanges_;
};
