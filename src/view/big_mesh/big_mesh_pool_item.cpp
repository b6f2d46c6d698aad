/*
 * Draws a numbered share of a big mesh's faces as a mesh with buffers of its own. CopyGeometry
 * copies the vertices its share uses and records local indices; RefreshVertices later overwrites
 * edited vertices in place. For a set of visible cells, BuildIndices selects lights per cell,
 * gathers the faces by sub-mesh and writes the index buffer so that cells with the same lights
 * form one run. Submit then queues a primitive per run. CopyGeometry has to come before
 * BuildIndices, and BuildIndices before Submit, because each works from member lists the previous
 * one filled.
 */
#include "view/big_mesh/big_mesh_pool_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "core/console.h"
#include "core/service.h"
#include "geometry/bounding_volume.h"
#include "render/context.h"
#include "render/fog_overlay.h"
#include "render/light_selection.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/shadow/shadow_map.h"
#include "render/text/text_labels.h"
#include "render/water_reflection.h"
#include "view/line_mesh.h"
#include "view/services.h"

namespace {

Core::eConsoleVariable r_allowMultipleLightsGround("r_allowMultipleLightsGround", true);
Core::eConsoleVariable v_bigmeshColorWireframe("v_bigmeshColorWireframe", false);
Core::eConsoleVariable v_bigmeshFaces("v_bigmeshFaces", false);

constexpr int32_t kPoolLayerGround = 3;
constexpr int32_t kPoolLayerInfo = 19;
constexpr uint32_t kPoolLabelFlags = 17;
constexpr uint32_t kPoolStateBits = 0x21;
constexpr uint32_t kPoolShaderFlags = 0x28;
constexpr uint32_t kPoolShaderShadowed = 0x40;
constexpr uint32_t kPoolShaderClip = 0x20;
// Marks a remap slot that has no vertex yet; zero would not do, since it is a valid vertex number.
constexpr uint32_t kPoolNotCopied = std::numeric_limits<uint32_t>::max();

// The scratch shared by all items (see the header): the copied vertices,
// the big-mesh -> local vertex remap and the index list of one build.
struct ePoolScratch {
  std::vector<uint8_t> stream;
  // CopyGeometry maps big-mesh vertex to local vertex here, while RefreshVertices maps the other
  // way, so the contents mean nothing after the call that filled them.
  std::vector<uint32_t> remap;
  std::vector<uint32_t> indices;
};

// One instance lives for the whole run and keeps its capacity between builds. Two items must not
// be in the middle of a build at once, as they would overwrite each other's lists.
ePoolScratch& PoolScratch() {
  static ePoolScratch scratch;
  return scratch;
}

// A variable that is not registered reads as 0, which leaves the wireframe off; Submit draws it at
// 2.
int32_t WireframeSetting() {
  const Core::eConsoleVariable* variable = Core::FindVariable("r_wireframe");
  return variable ? variable->GetInt() : 0;
}

// The overlay colour of an item's sub-mesh, with its name for the labels.
uint32_t PoolWireframeColour(int32_t item, bool hasMaterial, const char*& name) {
  if (!v_bigmeshColorWireframe.GetBool()) {
    name = "white";
    return 0xFFFFFFFF;
  }
  if (!hasMaterial) {
    name = "black";
    return 0xFF000000;
  }
  static constexpr struct {
    uint32_t colour;
    const char* name;
  } kColours[] = {{0xFFFFFFFF, "white"}, {0xFFFFFF00, "yellow"}, {0xFF00FFFF, "cyan"}, {0xFFFF0000, "red"}};
  // The item's number picks the colour, whatever the sub-mesh: item 2 is cyan, item 4 and above
  // are gray. The name must stay paired with the colour, because the face labels use it in their
  // colour tag.
  if (item >= 0 && item < 4) {
    name = kColours[item].name;
    return kColours[item].colour;
  }
  name = "gray";
  return 0xFF7F7F7F;
}

}  // namespace

// The record owns its light list through a unique_ptr, so it can be moved but not copied. The
// noexcept moves let the vector grow and the sort reorder records without touching the lists
// themselves.
eBigMeshPoolItem::eCellRecord::eCellRecord() = default;
eBigMeshPoolItem::eCellRecord::eCellRecord(eCellRecord&&) noexcept = default;
eBigMeshPoolItem::eCellRecord& eBigMeshPoolItem::eCellRecord::operator=(eCellRecord&&) noexcept = default;
eBigMeshPoolItem::eCellRecord::~eCellRecord() = default;

eBigMeshPoolItem::eBigMeshPoolItem(eBigMesh& mesh, int32_t number)
    : ePolyMesh(false), number_(number), bigMesh_(&mesh) {
  stride = mesh.stride;
  indicesPerPrimitive = mesh.indicesPerPrimitive;
  fvf = mesh.fvf;
  // These are the bounds of the whole big mesh, not of this item's share.
  bounds = mesh.bounds;
  // The big mesh's vertices come with their normals; nothing to fill.
  meshFlags |= FlagPrepared;
  meshFlags &= ~(FlagGrouped | FlagHasGroups);
  // BuildIndices rewrites the index buffer with a discarding lock whenever it has faces to draw.
  SetDynamicIndices(true);
  Subscribe(kEventDeviceLost);
}

eBigMeshPoolItem::~eBigMeshPoolItem() {
  cells_.clear();
  wireframe_.Reset();
  bigMesh_.Reset();
}

void eBigMeshPoolItem::HandleEvent(eEvent& event) {
  if (event.id != kEventDeviceLost) return;
  // The default pool goes with the device; the next build makes it again.
  ReleaseIndexBuffer();
  // With the capacity at zero, the next build sizes the new buffer by its own index count instead
  // of the lost buffer's size.
  indexCapacity_ = 0;
}

// Gives the item's half-open range in the big mesh's index list. Faces below syncedFaces stay in
// their fixed slots, and later ones go to an item of their own. With 100 synced faces, an item
// starting below face 100 ends at index 300 at the latest, and one starting at or after face 100
// begins at index 300.
bool eBigMeshPoolItem::GetRange(int32_t syncedFaces, int32_t& first, int32_t& end) const {
  const int64_t total = static_cast<int64_t>(bigMesh_->indexList.size());
  const int64_t k = number_;
  const int64_t synced = syncedFaces;
  int64_t f = k * IndicesPerItem;
  int64_t e = std::min(total, f + IndicesPerItem);
  if (k * FacesPerItem >= synced) {
    // The item after the synced faces holds those appended since.
    f = 3 * synced;
    e = std::min(total, f + IndicesPerItem);
  } else if (3 * synced < e) {
    e = 3 * synced;
  }
  first = static_cast<int32_t>(f);
  end = static_cast<int32_t>(e);
  return first != end;
}

// Each item needs its own info records, because BuildIndices writes the item's triangle counts and
// vertex spans into them. Afterwards they hold the big mesh's values again, so BuildIndices has to
// run before the next Submit.
void eBigMeshPoolItem::CopySubMeshes() {
  subMeshes.clear();
  for (const eSubMesh& source : bigMesh_->subMeshes) {
    eSubMesh sub;
    if (source.info) sub.info = source.info->PrivateCopy();
    sub.material = source.material;
    subMeshes.push_back(std::move(sub));
  }
}

void eBigMeshPoolItem::CopyGeometry(int32_t syncedFaces) {
  CopySubMeshes();
  int32_t first = 0;
  int32_t end = 0;
  const bool nonEmpty = GetRange(syncedFaces, first, end);
  // Kept because BuildIndices and RefreshVertices turn a position in the big mesh's index list
  // into one in localIndices_ by subtracting it.
  firstIndex_ = first;
  if (!nonEmpty) return;
  ePoolScratch& scratch = PoolScratch();
  const auto vertexBytes = static_cast<size_t>(std::max(stride, 0));
  scratch.stream.clear();
  scratch.stream.reserve(static_cast<size_t>(FacesPerItem) * vertexBytes);
  localIndices_.clear();
  const size_t bigVertices = vertexBytes ? bigMesh_->vertexCopy.size() / vertexBytes : 0;
  scratch.remap.assign(bigVertices, kPoolNotCopied);
  uint32_t next = 0;
  // GetRange compares for inequality, so a start beyond the end also gets here; it copies nothing
  // and leaves the item with no vertices.
  if (first < end) {
    localIndices_.reserve(static_cast<size_t>(end - first));
    for (int32_t p = first; p < end; ++p) {
      const uint32_t v = bigMesh_->indexList[static_cast<size_t>(p)];
      // Indices were checked against the vertices when the mesh was read
      // or edited; one that is not still gets no memory outside the copy.
      if (v >= bigVertices) {
        // The placeholder keeps localIndices_ in step with the index list; leaving the corner out
        // would shift every later face.
        localIndices_.push_back(0);
        continue;
      }
      // Vertices get local numbers in order of first use, and a shared one is copied once:
      // big-mesh indices 7, 9, 7, 12 become 0, 1, 0, 2.
      if (scratch.remap[v] == kPoolNotCopied) {
        const uint8_t* source = bigMesh_->vertexCopy.data() + static_cast<size_t>(v) * vertexBytes;
        scratch.stream.insert(scratch.stream.end(), source, source + vertexBytes);
        scratch.remap[v] = next++;
      }
      localIndices_.push_back(scratch.remap[v]);
    }
  }
  // The index width follows the local vertex count. A buffer of the other width cannot be reused,
  // so it is dropped here and BuildIndices makes the new one.
  const int32_t wide = next > static_cast<uint32_t>(MaxNarrowVertices) ? 4 : 2;
  if (wide != GetIndexSize()) {
    ReleaseIndexBuffer();
    indexCapacity_ = 0;
    SetIndexSize(wide);
  }
  vertexCount = static_cast<int32_t>(next);
  CreateVertexBuffer(CopyVertices);
  if (next == 0) return;
  if (void* data = LockVertices(LockWrite, 0, vertexCount)) {
    std::memcpy(data, scratch.stream.data(), scratch.stream.size());
    UnlockVertices();
  }
}

// Rewrites the contents of the marked vertices without renumbering any. This holds only while the
// index list names the same vertices at the item's positions as it did in CopyGeometry; a changed
// face needs a new copy.
void eBigMeshPoolItem::RefreshVertices(const eBitArray& vertices) {
  CopySubMeshes();
  int32_t first = 0;
  int32_t end = 0;
  if (!GetRange(static_cast<int32_t>(bigMesh_->GetFaceCount()), first, end) || vertexCount <= 0) return;
  const auto vertexBytes = static_cast<size_t>(std::max(stride, 0));
  const size_t bigVertices = vertexBytes ? bigMesh_->vertexCopy.size() / vertexBytes : 0;
  // Local vertex -> big-mesh vertex of those to copy again; only their span
  // is locked.
  ePoolScratch& scratch = PoolScratch();
  scratch.remap.assign(static_cast<size_t>(vertexCount), kPoolNotCopied);
  int32_t lowest = vertexCount;
  int32_t highest = -1;
  for (int32_t p = first; p < end; ++p) {
    // With firstIndex_ at 300, list position 304 is local position 4. Positions outside what
    // CopyGeometry recorded have no local vertex and are skipped.
    const int64_t position = static_cast<int64_t>(p) - firstIndex_;
    if (position < 0 || position >= static_cast<int64_t>(localIndices_.size())) continue;
    const uint32_t v = bigMesh_->indexList[static_cast<size_t>(p)];
    if (v >= bigVertices || !vertices.Get(static_cast<int>(v))) continue;
    const uint32_t local = localIndices_[static_cast<size_t>(position)];
    // A vertex shared by several faces comes up once per corner; the first one settles it.
    if (local >= static_cast<uint32_t>(vertexCount) || scratch.remap[local] != kPoolNotCopied) continue;
    scratch.remap[local] = v;
    lowest = std::min(lowest, static_cast<int32_t>(local));
    highest = std::max(highest, static_cast<int32_t>(local));
  }
  if (highest < lowest) return;
  // The returned pointer stands at vertex lowest, so offsets count from there. If locals 5 and 9
  // changed, five vertices are locked and 6 to 8 are skipped, so the lock has to preserve their
  // old bytes.
  auto* data = static_cast<uint8_t*>(LockVertices(LockWrite, lowest, highest - lowest + 1));
  if (!data) return;
  for (int32_t local = lowest; local <= highest; ++local) {
    const uint32_t v = scratch.remap[static_cast<size_t>(local)];
    if (v == kPoolNotCopied) continue;
    std::memcpy(data + static_cast<size_t>(local - lowest) * vertexBytes,
                bigMesh_->vertexCopy.data() + static_cast<size_t>(v) * vertexBytes, vertexBytes);
  }
  UnlockVertices();
}

// Turns the visible cells into index data and runs. Cells are sorted by lights and clip state,
// their faces are dealt out to the sub-meshes in that order, and each sub-mesh's list is then
// written as one block split into runs.
void eBigMeshPoolItem::BuildIndices(const eBigMesh::eCellRange& visible, const Mat34& world) {
  if (subMeshes.empty()) return;
  const size_t subCount = subMeshes.size();
  faces_.resize(subCount);
  for (std::vector<eFaceEntry>& list : faces_) list.clear();

  const eBigMesh::eGrid& grid = bigMesh_->grid;
  const size_t cellCount = visible.cells.size();
  // The list never shrinks, so the light lists already allocated are reused; only the first
  // cellCount records belong to this build.
  if (cells_.size() < cellCount) cells_.resize(cellCount);
  for (size_t i = 0; i < cellCount; ++i) {
    eCellRecord& record = cells_[i];
    record.x = visible.cells[i].x;
    record.y = visible.cells[i].y;
    if (!record.lights) record.lights = std::make_unique<Render::eLightList>();
    eBoundingBox3 box;
    grid.GetCellBox(record.x, record.y, box);
    eBoundingBox3 placed;
    placed.SetTransformed(box, world);
    const Vec3 centre((placed.min.x + placed.max.x) * 0.5f, (placed.min.y + placed.max.y) * 0.5f,
                      (placed.min.z + placed.max.z) * 0.5f);
    // Half the box's diagonal is the radius of the sphere around it: a flat box of 6 by 8 gives
    // half sides 3 and 4, so radius 5.
    const float dx = placed.max.x - centre.x;
    const float dy = placed.max.y - centre.y;
    const float dz = placed.max.z - centre.z;
    Render::SelectLights(placed, centre, std::sqrt(dx * dx + dy * dy + dz * dz), *record.lights, -1);
    // Grouping compares this checksum and not the lists, so cells with equal checksums are drawn
    // with the lights of the first one.
    record.lightKey = Render::LightListChecksum(*record.lights);
    record.clip = View::SceneCalls().isOutsidePatherArea(placed) ? 1 : 0;
  }
  // Cells with equal key and clip must be neighbours, or the group scan below would split them
  // into several runs.
  std::sort(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(cellCount),
            [](const eCellRecord& a, const eCellRecord& b) {
              return a.lightKey != b.lightKey ? a.lightKey < b.lightKey : a.clip < b.clip;
            });

  // Faces this item holds, both ends included: firstIndex_ 300 with 600 local indices gives faces
  // 100 to 299. With no local indices the last lies below the first and no face passes.
  const int64_t firstFace = firstIndex_ / 3;
  const int64_t lastFace = (static_cast<int64_t>(firstIndex_) + static_cast<int64_t>(localIndices_.size())) / 3 - 1;
  int32_t group = 0;
  for (size_t i = 0; i < cellCount; ++i) {
    const eCellRecord& record = cells_[i];
    // A group is named by the index of its first cell, so SubmitRuns can look up the lights
    // directly. Keys A, A, B give groups 0, 0, 2.
    if (i > 0 && (record.lightKey != cells_[i - 1].lightKey || record.clip != cells_[i - 1].clip)) {
      group = static_cast<int32_t>(i);
    }
    if (!grid.Contains(record.x, record.y)) continue;
    const eBigMesh::eCell& cell = grid.cells[static_cast<size_t>(grid.CellIndex(record.x, record.y))];
    for (const uint32_t face : cell.faces) {
      // A grid cell lists faces of the whole big mesh; those of other items are left to them.
      if (static_cast<int64_t>(face) < firstFace || static_cast<int64_t>(face) > lastFace) continue;
      if (face >= grid.faceWords.size()) continue;
      const size_t sub = grid.faceWords[face] & eBigMesh::FaceSubMesh;
      // Cells are visited in sorted order, so the groups in each list only rise and each group
      // forms one unbroken run.
      if (sub < subCount) faces_[sub].push_back({group, face});
    }
  }

  runs_.resize(subCount);
  vertexRanges_.assign(subCount, {0, 0});
  std::vector<uint32_t>& indices = PoolScratch().indices;
  indices.clear();
  uint32_t total = 0;
  for (size_t i = 0; i < subCount; ++i) {
    eSMInfo& info = *subMeshes[i].info;
    const std::vector<eFaceEntry>& list = faces_[i];
    info.triangleCount = static_cast<uint32_t>(list.size());
    // Set for empty sub-meshes too: counts of 10, 0 and 5 give first triangles 0, 10 and 10.
    info.firstTriangle = total;
    runs_[i].clear();
    if (list.empty()) continue;
    uint32_t lowest = std::numeric_limits<uint32_t>::max();
    uint32_t highest = 0;
    for (const eFaceEntry& entry : list) {
      if (runs_[i].empty() || runs_[i].back().group != entry.group) runs_[i].push_back({entry.group, 0});
      ++runs_[i].back().count;
      // Face 101 with firstIndex_ 300 starts at local position 3. The face range test above keeps
      // this inside localIndices_.
      const size_t at = static_cast<size_t>(3 * static_cast<int64_t>(entry.face) - firstIndex_);
      for (size_t c = 0; c < 3; ++c) {
        const uint32_t local = localIndices_[at + c];
        indices.push_back(local);
        lowest = std::min(lowest, local);
        highest = std::max(highest, local);
      }
    }
    vertexRanges_[i] = {static_cast<int32_t>(lowest), static_cast<int32_t>(highest - lowest + 1)};
    // The record keeps 16 bits; a wider span draws over every vertex (0).
    const bool fits = highest <= 0xFFFFu;
    info.firstVertex = fits ? static_cast<uint16_t>(lowest) : 0;
    // Vertices 0 to 65535 make a span of 65536, one more than 16 bits hold, so that case also
    // falls back to 0. vertexRanges_ keeps the exact span for the run primitives.
    info.vertexSpan = fits && highest - lowest + 1 <= 0xFFFFu ? static_cast<uint16_t>(highest - lowest + 1) : 0;
    total += info.triangleCount;
  }
  // Every triangle count is zero by now, so the run path in Submit skips all sub-meshes.
  if (indices.empty()) return;

  const auto count = static_cast<int32_t>(indices.size());
  if (indexCapacity_ < count || !GetIndexBuffer()) {
    ReleaseIndexBuffer();
    // The buffer is created for indexCount indices, so that is raised to the capacity first and
    // set back to this build's count below. A smaller build reuses the larger buffer.
    indexCount = std::max(count, indexCapacity_);
    CreateIndexBuffer(CopyIndices);
    indexCapacity_ = GetIndexBuffer() ? indexCount : 0;
  }
  indexCount = count;
  void* data = LockIndices(LockDiscard, 0, count);
  if (!data) return;
  if (GetIndexSize() == 4) {
    std::memcpy(data, indices.data(), indices.size() * 4);
  } else {
    auto* narrow = static_cast<uint16_t*>(data);
    for (size_t i = 0; i < indices.size(); ++i) narrow[i] = static_cast<uint16_t>(indices[i]);
  }
  UnlockIndices();
}

void eBigMeshPoolItem::Submit(Render::eContext& context, const Mat34& world, bool ground, int32_t layer,
                              uint32_t primitiveFlags) {
  if (vertexCount <= 0 || indexCount <= 0 || subMeshes.empty()) return;
  // With the variable off, the base class submits the sub-meshes and the runs with their per-cell
  // lights go unused.
  if (!r_allowMultipleLightsGround.GetBool()) {
    eMultiMesh::Submit(context, world, ground, layer, primitiveFlags);
  } else {
    // Each pass that wants the runs queues copies of its own, as single
    // meshes route theirs.
    const uint32_t mask = Render::GetPassMask();
    const bool casting = Render::Shadow::GetType() >= 2 && (primitiveFlags & 0x100);
    if (mask & Render::PASS_CASTER) {
      Core::NoteStandIn("Views: the shadow-caster pass has no queue of its own: meshes draw nothing into it");
    }
    if (casting || (mask & (Render::PASS_FOG | Render::PASS_NORMAL))) {
      uint32_t shaderFlags = kPoolShaderFlags;
      if (Render::Shadow::GetType() >= 2 && (primitiveFlags & 0x200)) shaderFlags |= kPoolShaderShadowed;
      for (size_t i = 0; i < subMeshes.size(); ++i) {
        const eSMInfo& info = *subMeshes[i].info;
        if (info.triangleCount == 0) continue;
        Render::ePrimitive primitive;
        primitive.layer = kPoolLayerGround;
        primitive.world = world;
        primitive.SetMaterial(subMeshes[i].material.Get());
        primitive.colour = 0xFFFFFFFF;
        // SubmitRuns starts at the sub-mesh's first triangle and moves this forward run by run.
        primitive.firstPrimitive = static_cast<int32_t>(info.firstTriangle);
        primitive.primitiveCount = static_cast<int32_t>(info.triangleCount);
        primitive.minVertex = vertexRanges_[i].first;
        primitive.vertexCount = vertexRanges_[i].second;
        primitive.vertexFormat = info.format;
        primitive.user = &info;
        // The reference keeps the item alive for as long as a queued copy of the primitive exists.
        primitive.mesh = tRef<eMesh>(this);
        primitive.flags = static_cast<uint16_t>(((primitiveFlags & 0xFFFF) | kPoolStateBits) &
                                                ~static_cast<uint32_t>(Render::ePrimitive::UsesDeclaration));
        SubmitRuns(context, primitive, i, shaderFlags, mask, casting);
      }
    }
  }
  if (WireframeSetting() == 2) DrawWireframe(context, world);
}

// Reuses one primitive for all runs of a sub-mesh, changing what differs between them. The runs
// lie back to back in the index buffer: from triangle 20, runs of 10 and 4 draw 20 to 29 and 30 to
// 33.
void eBigMeshPoolItem::SubmitRuns(Render::eContext& context, Render::ePrimitive& primitive, size_t sub,
                                  uint32_t shaderFlags, uint32_t passMask, bool casting) {
  Render::eMaterial* material = primitive.material.Get();
  for (const eRun& run : runs_[sub]) {
    const eCellRecord& record = cells_[static_cast<size_t>(run.group)];
    const bool lit = record.lights && record.lights->count > 0;
    // This points into the item's own cell record, whose list the next BuildIndices fills again.
    primitive.lights = lit ? record.lights.get() : nullptr;
    primitive.lightTag = record.lightKey;
    primitive.passes = 1;
    primitive.primitiveCount = run.count;
    // The clip bit is already part of kPoolShaderFlags, so runs that are not clipped must clear
    // it: 0x28 becomes 0x08.
    const uint32_t flags = record.clip ? (shaderFlags | kPoolShaderClip) : (shaderFlags & ~kPoolShaderClip);
    if (material) {
      primitive.shaderKey = material->GetShaderKey(flags);
      material->PreparePrimitive(primitive);
    }
    if (casting) Render::Shadow::AddCasterItem(context, primitive);
    if (passMask & Render::PASS_FOG) Render::Fog::AddToLayer(context, primitive);
    if (passMask & Render::PASS_NORMAL) {
      Render::WaterReflection::Submit(context, primitive);
      (new Render::ePrimitive(primitive))->Submit(context);
    }
    primitive.firstPrimitive += run.count;
  }
}

void eBigMeshPoolItem::DrawWireframe(Render::eContext& context, const Mat34& world) {
  if (!wireframe_) wireframe_ = tRef<eLineMesh>(new eLineMesh(WireframeLines, -1), kAdoptRef);
  eLineMesh& lines = *wireframe_;
  // Walks the faces gathered by the last BuildIndices, so it outlines just what that build
  // selected.
  for (size_t i = 0; i < faces_.size() && i < subMeshes.size(); ++i) {
    const char* name = "white";
    const uint32_t colour = PoolWireframeColour(number_, subMeshes[i].material.Get() != nullptr, name);
    for (const eFaceEntry& entry : faces_[i]) {
      Vec3 corners[3];
      bigMesh_->GetTriangle(entry.face, corners);
      for (Vec3& corner : corners) {
        // Raised one unit in the mesh's own space, before the transform, to keep the lines from
        // coinciding with the surface.
        corner.z += 1.0f;
        TransformPoint(corner, corner, world);
      }
      lines.AddLine(corners[0], corners[1], colour);
      lines.AddLine(corners[1], corners[2], colour);
      lines.AddLine(corners[2], corners[0], colour);
      if (v_bigmeshFaces.GetBool()) {
        char text[64];
        std::snprintf(text, sizeof text, "<c(%s)>%u", name, entry.face);
        const Vec3 centroid((corners[0].x + corners[1].x + corners[2].x) / 3.0f,
                            (corners[0].y + corners[1].y + corners[2].y) / 3.0f,
                            (corners[0].z + corners[1].z + corners[2].z) / 3.0f);
        (void)Render::SelectTextLabel(this, static_cast<int32_t>(entry.face));
        Render::SetTextLabelText(text);
        Render::DrawTextLabel(context, centroid, kPoolLayerInfo, kPoolLabelFlags);
      }
    }
    // Tested after a whole sub-mesh; once the line mesh is full, the remaining sub-meshes get no
    // outline.
    if (lines.GetLineCount() >= lines.GetCapacity()) break;
  }
  lines.Flush(context);
}
