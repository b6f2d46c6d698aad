/*
 * Draws the map's big mesh through a list of pool items, and hands its visible cells and the faces
 * under a decal to other code. Edits to the mesh gather in its change record; UpdatePool carries
 * them into the items and then empties the record. PrepareFrame does that first when a change is
 * pending, then finds the visible cells and has the items build their indices from them. Draw and
 * GetVisibleCellBoxes both go through PrepareFrame, while CollectDecalTargets only brings the pool
 * up to date, since it reads the items' local indices rather than their draw lists.
 */
#include "view/big_mesh/big_poly_view.h"

#include <algorithm>
#include <utility>

#include "core/bit_array.h"
#include "core/console.h"
#include "core/service.h"
#include "geometry/bounding_volume.h"
#include "geometry/trace_volume.h"
#include "io/resource.h"
#include "io/stream.h"
#include "render/camera.h"
#include "render/services.h"
#include "view/services.h"

namespace {

// Outlines the visible cells of the map mesh.
Core::eConsoleVariable v_bigMesh("v_bigMesh", 0);

constexpr uint32_t kCellOutlineColour = 0xFFFFFFFF;

// The last view that loaded a mesh: the renderer's map mesh.
eBigPolyView*& MapMeshSlot() {
  // A plain pointer that owns nothing, so the view's destructor has to clear it.
  static eBigPolyView* view = nullptr;
  return view;
}

tRef<eResource> MakeBigPolyView(const eResourceName& name) {
  return tRef<eResource>(new eBigPolyView(name.str()), kAdoptRef);
}

const eResourceKindRegistrar g_bigPolyViewKind({".ply", "BPLY", false, &MakeBigPolyView});

const Core::tBinding g_mapMeshView(Render::Services::Views().getMapMeshView,
                                   []() -> eView* { return eBigPolyView::GetMapMesh(); });
// The caller gets a pointer to the view's own vector, which a later call may refill, or null while
// no view has loaded a mesh.
const Core::tBinding g_mapMeshBoxes(Render::Services::Views().getMapMeshShadowBoxes, []() -> const std::vector<Box3>* {
  eBigPolyView* view = eBigPolyView::GetMapMesh();
  return view ? &view->GetVisibleCellBoxes() : nullptr;
});

// Boxes meet when they overlap or touch on every axis.
bool BoxesMeet(const Box3& a, const Box3& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
         b.min.z <= a.max.z;
}

}  // namespace

eBigPolyView::eBigPolyView(std::string fileName) : fileName_(std::move(fileName)) {}

eBigPolyView::~eBigPolyView() {
  // Instances made by New and CopyFrom never enter the slot, so destroying one must leave the map
  // view registered.
  if (MapMeshSlot() == this) MapMeshSlot() = nullptr;
  pool_.clear();
  bigMesh_.Reset();
}

eBigPolyView* eBigPolyView::GetMapMesh() { return MapMeshSlot(); }

void eBigPolyView::TakeMesh(tRef<eBigMesh> mesh) {
  // bigMesh_ and the base class's mesh must be the same object; CopyFrom restores this by casting
  // the mesh the base took over.
  bigMesh_ = mesh;
  SetMesh(tRef<eMultiMesh>(mesh.Get()));
}

void eBigPolyView::LoadBinary(IO::eStream& stream) {
  ePolyView::LoadBinary(stream);
  cameraStamp_ = 0;
}

void eBigPolyView::LoadMesh(IO::eStream& stream) {
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  TakeMesh(mesh);
  mesh->LoadPly(stream);
  mesh->BuildReadGrid();
  MapMeshSlot() = this;
}

tRef<eResource> eBigPolyView::New() const { return tRef<eResource>(new eBigPolyView(fileName_), kAdoptRef); }

eResource* eBigPolyView::CopyFrom(const eResource& source, uint32_t flags) {
  // The big mesh is never copied for an instance: it is the one map.
  ePolyView::CopyFrom(source, flags & ~eResource::CopyFlag);
  const auto* view = dynamic_cast<const eBigPolyView*>(&source);
  if (!view) return this;
  fileName_ = view->fileName_;
  bigMesh_ = tRef<eBigMesh>(dynamic_cast<eBigMesh*>(GetMesh()));
  if (!bigMesh_) return this;
  UpdatePool();
  // Set after UpdatePool, which clears it, so the next update again takes all faces as synced and
  // copies every item.
  bigMesh_->changes.rebuilt = true;
  SetFlags(GetFlags() | FlagDecalTarget);
  return this;
}

void eBigPolyView::Restart() {
  for (const tRef<eBigMeshPoolItem>& item : pool_) item->MarkBuffersUsed();
}

int eBigPolyView::GetBounds(Box3& box, const Mat34&) {
  if (!bigMesh_) return BoundsNone;
  box = bigMesh_->bounds;
  return BoundsLocal;
}

void eBigPolyView::UpdatePool() {
  if (!bigMesh_) return;
  eBigMesh& mesh = *bigMesh_;
  eBigMesh::eChangeRecord& changes = mesh.changes;
  const auto faces = static_cast<int32_t>(mesh.GetFaceCount());
  // When every face counts as added, as in a first fill, there is no earlier part to keep, so this
  // is treated as a full rebuild.
  if (changes.rebuilt || faces == changes.addedFaces) syncedFaces_ = faces;
  // Faces past the synced count get an extra item. With 60000 synced and 60010 in all, 60009 /
  // 52000 + 1 gives 2, and the appended faces make it 3. An empty mesh still gets one item, as -1
  // / 52000 is 0.
  const int32_t needed = (faces - 1) / eBigMeshPoolItem::FacesPerItem + 1 + (faces - 1 >= syncedFaces_ ? 1 : 0);
  while (static_cast<int32_t>(pool_.size()) < needed) {
    pool_.push_back(tRef<eBigMeshPoolItem>(new eBigMeshPoolItem(mesh, static_cast<int32_t>(pool_.size())), kAdoptRef));
  }
  if (faces == syncedFaces_) {
    // With no faces appended and no rebuild, the items' local indices still hold, so only the
    // changed vertices are rewritten.
    if (!changes.rebuilt && (changes.refresh || !changes.vertices.empty())) {
      eBitArray vertices(mesh.vertexCount);
      for (const uint32_t v : changes.vertices) vertices.Set(static_cast<int>(v));
      for (const tRef<eBigMeshPoolItem>& item : pool_) item->RefreshVertices(vertices);
    } else {
      for (const tRef<eBigMeshPoolItem>& item : pool_) item->CopyGeometry(syncedFaces_);
    }
  } else {
    pool_.back()->CopyGeometry(syncedFaces_);
  }
  changes.removedFaces = 0;
  changes.addedFaces = 0;
  changes.refresh = false;
  changes.rebuilt = false;
  changes.vertices.clear();
  visible_.cells.clear();
}

void eBigPolyView::PrepareFrame(const Mat34& world) {
  if (!bigMesh_) return;
  // The pool comes first because BuildIndices needs items that match the mesh's current faces.
  if (bigMesh_->changes.IsPending()) UpdatePool();
  visible_ = bigMesh_->GetVisibleCells(world);
  for (const tRef<eBigMeshPoolItem>& item : pool_) item->BuildIndices(visible_, world);
}

void eBigPolyView::Draw(Render::eContext& context, const Mat34& world) {
  if (!bigMesh_) return;
  PrepareFrame(world);
  const uint32_t flags = GetFlags();
  for (const tRef<eBigMeshPoolItem>& item : pool_) {
    item->Submit(context, world, HasFlag(FlagGround), GetLayer(), flags & (FlagCastShadows | FlagGetShadows));
  }
  if (v_bigMesh.GetInt() == 0) return;
  eBoundingBox3 box;
  for (const tPoint2<int>& cell : visible_.cells) {
    bigMesh_->grid.GetCellBox(cell.x, cell.y, box);
    // The extra 0.5 gives a flat cell some height: one at z 10 is outlined from 9.5 to 10.5.
    const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f,
                    (box.max.z - box.min.z) * 0.5f + 0.5f);
    Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
    Mat34 placed = world;
    TransformPoint(placed.T, centre, world);
    TraceVolume::DrawBox(half, placed, kCellOutlineColour, nullptr);
  }
}

const std::vector<Box3>& eBigPolyView::GetVisibleCellBoxes() {
  const int32_t frame = eCamera::Perspective().GetUpdateCount();
  // The boxes are worked out once per camera update; further calls with the same count return the
  // stored ones.
  if (!bigMesh_ || frame == cameraStamp_) return visibleBoxes_;
  cameraStamp_ = frame;
  eBone* owner = GetOwner();
  const Mat34 world = owner ? View::BoneCalls().getWorldMatrix(owner) : Mat34::Identity;
  PrepareFrame(world);
  visible_.GetWorldBoxes(visibleBoxes_, world);
  return visibleBoxes_;
}

void eBigPolyView::CollectDecalTargets(const eBoundingVolume& volume, std::vector<eDecalTarget>& out,
                                       const Mat34& world) {
  if (!HasFlag(FlagGround) || !bigMesh_) return;
  eBigMesh& mesh = *bigMesh_;
  if (mesh.changes.IsPending()) {
    UpdatePool();
    // UpdatePool has emptied the visible cells, so boxes stored under the old stamp must not be
    // reused.
    cameraStamp_ = StampForce;
  }
  eBoundingBox3 decal;
  volume.GetBoundingBox(decal);
  eBoundingBox3 placed;
  placed.SetTransformed(mesh.bounds, world);
  if (!BoxesMeet(placed, decal)) return;
  eBigMesh::eFaceMask mask;
  mask.AddCells(eBigMesh::eCellRange(mesh, decal, world));
  if (mask.bits.Count() == 0) return;
  decalLists_.resize(pool_.size());
  for (std::vector<uint32_t>& list : decalLists_) list.clear();
  for (const int face : mask.bits) {
    Vec3 corners[3];
    mesh.GetTriangle(static_cast<uint32_t>(face), corners);
    Box3 box(Vec3(1e38f, 1e38f, 1e38f), Vec3(-1e38f, -1e38f, -1e38f));
    for (Vec3& corner : corners) {
      TransformPoint(corner, corner, world);
      box.min = Vec3(std::min(box.min.x, corner.x), std::min(box.min.y, corner.y), 0);
      box.max = Vec3(std::max(box.max.x, corner.x), std::max(box.max.y, corner.y), 0);
    }
    // Only the horizontal extent counts.
    box.min.z = decal.min.z;
    box.max.z = decal.min.z;
    // The flat box sits at the decal's lowest z, and touching counts as meeting, so the z test
    // passes and x and y decide.
    if (!BoxesMeet(box, decal)) continue;
    // The same numbering as in UpdatePool: with 60000 synced, face 60005 is in item 1 + 1 = 2. If
    // that item's first index is 180000, its corners start at 180015 - 180000 = 15.
    size_t item = static_cast<size_t>(face) / eBigMeshPoolItem::FacesPerItem + (face >= syncedFaces_ ? 1 : 0);
    if (item >= pool_.size()) continue;
    const std::vector<uint32_t>& local = pool_[item]->GetLocalIndices();
    const int64_t at = 3 * static_cast<int64_t>(face) - pool_[item]->GetFirstIndex();
    if (at < 0 || at + 3 > static_cast<int64_t>(local.size())) continue;
    for (int c = 0; c < 3; ++c) decalLists_[item].push_back(local[static_cast<size_t>(at + c)]);
  }
  for (size_t i = 0; i < decalLists_.size(); ++i) {
    if (decalLists_[i].empty()) continue;
    eDecalTarget record;
    record.mesh = pool_[i].Get();
    record.view = this;
    record.indexCount = static_cast<int32_t>(decalLists_[i].size());
    // The record borrows the list's memory, so it holds only until the next call clears and
    // refills decalLists_.
    record.indices = decalLists_[i].data();
    record.world = world;
    out.push_back(record);
  }
}
