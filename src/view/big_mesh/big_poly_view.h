// The big poly view: the view that shows the map's big mesh. The resource
// layer makes one for a ".ply" file that begins with "BPLY" (the map's
// "map.ply"). It reads the mesh, keeps a pool of GPU copies of it (pool
// items of 52000 faces each) in step with the mesh's change record, and each
// frame draws only the grid cells in the camera's view. It also hands the
// renderer the world boxes of the visible cells (once per camera frame),
// collects the faces under ground decals, and with v_bigMesh set outlines
// the visible cells.
//
// Keeping the pool in step. The change record is read and reset whenever
// it holds anything (the rebuilt or refresh flag, or listed vertices): a
// rebuilt mesh (or one whose face count equals the faces it says were
// added) copies every item again and syncs the face count; otherwise, with
// the face count unchanged, only the listed vertices are copied; faces appended since the last sync go to
// the item after the synced faces, and only the last item copies again.
// The pool never shrinks.
//
// The view is the renderer's map mesh (Render::Services::Views()) while it
// is the last one that loaded a mesh, until it goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_mesh_pool_item.h"
#include "view/poly_view.h"

class eBigPolyView : public ePolyView {
 public:
  // The camera stamp that forces the next GetVisibleCellBoxes to recompute.
  static constexpr int32_t StampForce = -1;

  explicit eBigPolyView(std::string fileName = {});
  ~eBigPolyView() override;

  // --- Slots ------------------------------------------------------------------------
  // Skips the magic and reads the mesh; the camera stamp becomes 0.
  void LoadBinary(IO::eStream& stream) override;
  tRef<eResource> New() const override;
  // The view's fields and the source's big mesh, shared (the copy bit is
  // dropped); the pool made for it, the mesh marked rebuilt, and the view a
  // decal target.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // No skin binding.
  void Bind(eBone*) override {}
  void Restart() override;
  // The mesh's bounding box in mesh space.
  int GetBounds(Box3& box, const Mat34& world) override;
  void Draw(Render::eContext& context, const Mat34& world) override;
  // The faces under a ground decal, one target record per pool item that has
  // some (the record lists its indices).
  void CollectDecalTargets(const eBoundingVolume& volume, std::vector<eDecalTarget>& out, const Mat34& world) override;
  // A new big mesh read from the chunk stream, with its grid.
  void LoadMesh(IO::eStream& stream) override;
  // The big mesh draws its own batches.
  bool IsExcludedFromGroups() const override { return true; }

  // --- The rest ---------------------------------------------------------------------
  // Brings the pool in step with the mesh's change record and resets it.
  void UpdatePool();
  // The visible cells of the mesh placed by `world`, and every item's
  // indices for them.
  void PrepareFrame(const Mat34& world);
  // The world boxes of the visible cells, recomputed at most once per
  // camera frame.
  const std::vector<Box3>& GetVisibleCellBoxes();

  eBigMesh* GetBigMesh() const { return bigMesh_.Get(); }
  const std::vector<tRef<eBigMeshPoolItem>>& GetPool() const { return pool_; }
  int32_t GetSyncedFaces() const { return syncedFaces_; }
  const eBigMesh::eCellRange& GetVisibleCells() const { return visible_; }
  const std::string& GetFileName() const { return fileName_; }

  // The view the renderer takes for the map mesh, or null.
  static eBigPolyView* GetMapMesh();

 private:
  void TakeMesh(tRef<eBigMesh> mesh);

  std::string fileName_;
  std::vector<tRef<eBigMeshPoolItem>> pool_;
  tRef<eBigMesh> bigMesh_;
  int32_t cameraStamp_ = 0;
  std::vector<std::vector<uint32_t>> decalLists_;
  eBigMesh::eCellRange visible_;
  std::vector<Box3> visibleBoxes_;
  int32_t syncedFaces_ = 0;
};
