/*
 * Queues triangles to add or cut and faces to delete, then applies them to a big mesh in one
 * Commit. Queued triangles grow a dirty box; Commit gathers the faces of the grid cells under it,
 * removes the deleted and cut ones and inserts the new ones. Inserted corners weld to vertices
 * already there, and the remaining ones take height and colour from a copy of the old faces, which
 * therefore has to be made before the removal. Removed faces are only flagged, so face numbers
 * hold steady. Reset empties the queues afterwards.
 */
#include "view/big_mesh/big_mesh_modifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"

// Non-zero: every commit and every new mesh is checked for duplicate
// vertices.
Core::eConsoleVariable dbg_bigmesh("dbg_bigmesh", 0);

namespace {

using eLock = eVideoMesh::eLock;

// Two points are one corner when they are this close in x and in y.
constexpr float kModifierSameCorner = 1.0f;
// A basis whose edges span less area than this gives no texture mapping.
constexpr float kModifierMinBasisDeterminant = 1e-6f;

// Height is ignored and each axis is tested on its own, limits included: (0, 0) and (1, 1) match.
// The relation does not chain, since 0 matches 1 and 1 matches 2 but 0 does not match 2, so
// callers must settle which of several matches wins.
bool ModifierSameCorner(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= kModifierSameCorner && std::fabs(a.y - b.y) <= kModifierSameCorner;
}

float ModifierLengthXY(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

float ModifierCrossXY(const Vec3& a, const Vec3& b, const Vec3& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Whether the triangle's horizontal area holds the point, whatever its
// winding; points on an edge count as inside.
bool ModifierContainsXY(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p) {
  // Each cross product tells on which side of an edge the point lies. For (0, 0), (4, 0), (0, 4)
  // the point (1, 1) gives 4, 8, 4 and is inside; (5, 1) gives 4, -8, 20, mixed signs, and is
  // outside. The opposite winding flips all three signs.
  const float d0 = ModifierCrossXY(a, b, p);
  const float d1 = ModifierCrossXY(b, c, p);
  const float d2 = ModifierCrossXY(c, a, p);
  const bool negative = d0 < 0.0f || d1 < 0.0f || d2 < 0.0f;
  const bool positive = d0 > 0.0f || d1 > 0.0f || d2 > 0.0f;
  return !(negative && positive);
}

float ModifierPerimeterXY(const Vec3& a, const Vec3& b, const Vec3& c) {
  return ModifierLengthXY(a, b) + ModifierLengthXY(b, c) + ModifierLengthXY(c, a);
}

Vec3 ModifierCentroid(const Vec3& a, const Vec3& b, const Vec3& c) {
  return Vec3((a.x + b.x + c.x) * 0.33333334f, (a.y + b.y + c.y) * 0.33333334f, (a.z + b.z + c.z) * 0.33333334f);
}

uint32_t ModifierReadWord(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void ModifierWriteFloats(uint8_t* at, std::initializer_list<float> values) {
  for (const float value : values) {
    std::memcpy(at, &value, 4);
    at += 4;
  }
}

// Texture coordinates of a horizontal position: d = p - origin solved as
// a edge1 + b edge2 by Cramer's rule, which needs no edge to have x != 0.
struct eModifierTexMapping {
  explicit eModifierTexMapping(const eBigMesh::eBasis& from) : basis(from) {
    if (std::fabs(Determinant()) <= kModifierMinBasisDeterminant) {
      ERROR_WARNING("Invalid mesh basis!");
      basis.MakeAxisAligned();
      // Edges that are still parallel map every point to the origin's
      // coordinates rather than to NaN.
      usable = std::fabs(Determinant()) > kModifierMinBasisDeterminant;
    }
  }
  float Determinant() const { return basis.edge1.x * basis.edge2.y - basis.edge2.x * basis.edge1.y; }
  Vec2 At(float x, float y) const {
    float a = 0.0f;
    float b = 0.0f;
    if (usable) {
      const float dx = x - basis.origin.x;
      const float dy = y - basis.origin.y;
      const float det = Determinant();
      // With edge1 (2, 0) and edge2 (0, 4) the determinant is 8, and d = (1, 1) gives a = 4 / 8 =
      // 0.5 and b = 2 / 8 = 0.25.
      a = (dx * basis.edge2.y - basis.edge2.x * dy) / det;
      b = (basis.edge1.x * dy - dx * basis.edge1.y) / det;
    }
    return Vec2(basis.texOrigin.x + a * basis.texEdge1.x + b * basis.texEdge2.x,
                basis.texOrigin.y + a * basis.texEdge1.y + b * basis.texEdge2.y);
  }
  eBigMesh::eBasis basis;
  bool usable = true;
};

}  // namespace

Vec3 eBigMeshModifier::eTriangle::Centroid() const { return ModifierCentroid(p0, p1, p2); }

// Only the target changes: edits already queued stay and go to the new mesh at the next Commit.
// With a null target Commit returns at once.
void eBigMeshModifier::SetMesh(eBigMesh* target) {
  mesh_ = target;
  if (mesh_ && dbg_bigmesh.GetInt() != 0) CheckDuplicates();
}

void eBigMeshModifier::ExtendDirtyBox(const Vec3& p) {
  // Reset clears only the flag, so the first point has to replace the box left from earlier edits
  // rather than extend it.
  if (!dirtyValid_) {
    dirty_ = Box3(p, p);
    dirtyValid_ = true;
  } else {
    dirty_.Extend(p);
  }
}

void eBigMeshModifier::AddTriangle(const eTriangle& triangle) {
  ExtendDirtyBox(triangle.p0);
  ExtendDirtyBox(triangle.p1);
  ExtendDirtyBox(triangle.p2);
  // An insert is known by its index in inserts_, so the number is taken before the push, and
  // dropped_ grows in step to share the numbering.
  insertCentroids_.Add(triangle.Centroid(), static_cast<uint32_t>(inserts_.size()));
  inserts_.push_back(triangle);
  dropped_.push_back(0);
}

// With dropInserts the cut also cancels triangles queued earlier whose centroid lies within the
// corner tolerance; their corners are not compared. They are only marked, because erasing them
// here would shift the numbers that insertCentroids_ holds.
void eBigMeshModifier::CutTriangle(const eTriangle& triangle, bool dropInserts) {
  ExtendDirtyBox(triangle.p0);
  ExtendDirtyBox(triangle.p1);
  ExtendDirtyBox(triangle.p2);
  if (dropInserts) {
    const Vec3 centroid = triangle.Centroid();
    insertCentroids_.ForNear(centroid, [&](uint32_t insert) {
      if (dropped_[insert] || !ModifierSameCorner(inserts_[insert].Centroid(), centroid)) return;
      dropped_[insert] = 1;
      ++droppedCount_;
    });
  }
  cuts_.push_back(triangle);
}

// Closes the gaps left by dropped inserts, keeping the order of the rest. Of A, B, C with B
// dropped, C moves from number 2 to 1, so the centroid cells must be filled anew; old entries
// would name the wrong triangle.
void eBigMeshModifier::SettleInserts() const {
  if (droppedCount_ == 0) return;
  size_t kept = 0;
  for (size_t i = 0; i < inserts_.size(); ++i) {
    if (!dropped_[i]) inserts_[kept++] = inserts_[i];
  }
  inserts_.resize(kept);
  dropped_.assign(kept, 0);
  droppedCount_ = 0;
  insertCentroids_.Clear();
  insertCentroids_.Reserve(kept);
  for (size_t i = 0; i < kept; ++i) insertCentroids_.Add(inserts_[i].Centroid(), static_cast<uint32_t>(i));
}

// Does not touch the dirty box. If nothing else is queued, Commit would return early and leave the
// face queued; CommitBox supplies the area.
void eBigMeshModifier::DeleteFace(int32_t face) { deletes_.push_back(face); }

void eBigMeshModifier::CommitBox(const Box3& box) {
  if (dirtyValid_) {
    dirty_.Merge(box);
  } else {
    dirty_ = box;
    dirtyValid_ = true;
  }
  Commit();
}

// With keepAll_ set the old faces outlive the commit, so every later one still draws heights,
// colours and sub-meshes from the same snapshot.
void eBigMeshModifier::Reset() {
  dirtyValid_ = false;
  deletes_.clear();
  cuts_.clear();
  inserts_.clear();
  dropped_.clear();
  droppedCount_ = 0;
  insertCentroids_.Clear();
  if (!keepAll_) {
    oldFaces_.clear();
    oldFaceCellsMade_ = false;
  }
}

// Empties the mesh but keeps its sub-meshes, with their triangle ranges at zero, and its vertex
// layout. Old faces held by keepAll_ survive, so triangles inserted into the emptied mesh can
// still take after the faces it had before.
void eBigMeshModifier::ClearMesh() {
  if (mesh_) {
    mesh_->indexList.clear();
    mesh_->vertexCopy.clear();
    mesh_->grid.Clear();
    mesh_->vertexCount = 0;
    mesh_->indexCount = 0;
    mesh_->bounds = Box3(Vec3(0, 0, 0), Vec3(0, 0, 0));
    for (eMultiMesh::eSubMesh& sub : mesh_->subMeshes) {
      sub.info->firstTriangle = 0;
      sub.info->triangleCount = 0;
    }
    mesh_->changes.rebuilt = true;
  }
  Reset();
}

// The snapshot is taken here, once; switching on again takes a fresh one. Switching off drops it,
// and the next Commit reads just the faces of its own region.
void eBigMeshModifier::SetKeepAllFaces(bool on) {
  oldFaces_.clear();
  oldFaceCellsMade_ = false;
  keepAll_ = on;
  if (on && mesh_) ReadAllOldFaces();
}

// A basis made here is handed back without being stored, so a mesh without basis edges has it
// worked out anew on each call.
eBigMesh::eBasis eBigMeshModifier::GetBasis(const eBigMesh& mesh) {
  if (mesh.basis.HasEdges()) return mesh.basis;
  eBigMesh::eBasis made;
  made.Create(mesh);
  return made;
}

// --- Old faces ------------------------------------------------------------------------------------

void eBigMeshModifier::ReadOldFace(uint32_t face, const eLock& lock, eOldFace& out) const {
  out.subMesh = mesh_->grid.faceWords[face] & eBigMesh::FaceSubMesh;
  for (size_t c = 0; c < 3; ++c) {
    const uint32_t vertex = mesh_->indexList[3 * size_t{face} + c];
    out.corner[c] = mesh_->GetPosition(vertex);
    const eVideoMesh::eVertexRef ref = lock.GetVertex(static_cast<int32_t>(vertex));
    const uint8_t* colour = ref ? ref.GetElement(eLock::Diffuse) : nullptr;
    // A vertex without a colour element counts as 255 in all four bytes.
    out.colour[c] = colour ? ModifierReadWord(colour) : 0xFFFFFFFF;
  }
}

void eBigMeshModifier::ReadOldFaces() {
  oldFaces_.clear();
  oldFaceCellsMade_ = false;
  eLock lock;
  lock.Init(*mesh_, 0);
  // Passing -1 starts the search at bit 0, and a negative result ends it.
  for (int face = regionFaces_.bits.FindNext(-1); face >= 0; face = regionFaces_.bits.FindNext(face)) {
    ReadOldFace(static_cast<uint32_t>(face), lock, oldFaces_.emplace_back());
  }
}

// Appends to oldFaces_ without emptying it, which is left to the caller. Faces flagged as removed
// still have their indices in the list, so they have to be passed over by their face word.
void eBigMeshModifier::ReadAllOldFaces() {
  if (mesh_->grid.faceWords.size() != mesh_->GetFaceCount()) {
    mesh_->grid.Clear();
    mesh_->BuildGrid();
  }
  oldFaceCellsMade_ = false;
  eLock lock;
  lock.Init(*mesh_, 0);
  for (uint32_t face = 0; face < mesh_->GetFaceCount(); ++face) {
    if (mesh_->grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
    ReadOldFace(face, lock, oldFaces_.emplace_back());
  }
}

// Built on first use and kept until oldFaceCellsMade_ is cleared. The cells name faces by index,
// so code that changes oldFaces_ must clear that flag too.
const eBigMeshTriangleCells& eBigMeshModifier::OldFaceCells() const {
  if (!oldFaceCellsMade_) {
    oldFaceCells_.Build(oldFaces_.size(), [this](size_t i, Vec3* corners) {
      for (size_t c = 0; c < 3; ++c) corners[c] = oldFaces_[i].corner[c];
    });
    oldFaceCellsMade_ = true;
  }
  return oldFaceCells_;
}

// Returns the old face holding the point in x and y, else the one with the nearest centroid, and
// null only when there are no old faces. The pointer goes into oldFaces_ and lasts until that list
// changes.
const eBigMeshModifier::eOldFace* eBigMeshModifier::FindOldFace(const Vec3& point) const {
  if (oldFaces_.empty()) return nullptr;
  const eBigMeshTriangleCells& cells = OldFaceCells();
  const eOldFace* holder = nullptr;
  // A true result does not promise a holder: the callback may have refused each candidate, and
  // then the nearest face is asked for.
  if (cells.ForHolding(point, [&](uint32_t i) {
        const eOldFace& face = oldFaces_[i];
        if (!ModifierContainsXY(face.corner[0], face.corner[1], face.corner[2], point)) return false;
        holder = &face;
        return true;
      })) {
    if (holder) return holder;
    uint32_t nearest = 0;
    if (cells.Nearest(point, nearest)) return &oldFaces_[nearest];
  }
  // A point or a face off the number line: every face in order.
  for (const eOldFace& face : oldFaces_) {
    if (ModifierContainsXY(face.corner[0], face.corner[1], face.corner[2], point)) return &face;
  }
  const eOldFace* nearest = &oldFaces_[0];
  float best = 0.0f;
  for (const eOldFace& face : oldFaces_) {
    const Vec3 c = ModifierCentroid(face.corner[0], face.corner[1], face.corner[2]);
    const float d = (c.x - point.x) * (c.x - point.x) + (c.y - point.y) * (c.y - point.y);
    // The first test is true just for the first face and gives best its starting value; after that
    // nearest is always an earlier face. Of equal distances the first wins.
    if (&face == nearest || d < best) {
      best = d;
      nearest = &face;
    }
  }
  return nearest;
}

// Keeps x and y and takes z from the face's plane. For corners (0, 0, 0), (4, 0, 4), (0, 4, 0) the
// normal is (-16, 0, 16), so the point (1, 1) gets z = 0 - (-16) / 16 = 1. Outside the face the
// plane could run far off, so the mean of the corner heights is used.
Vec3 eBigMeshModifier::HeightAt(const eOldFace& face, const Vec3& point) {
  const Vec3& a = face.corner[0];
  const Vec3& b = face.corner[1];
  const Vec3& c = face.corner[2];
  const float mean = (a.z + b.z + c.z) / 3.0f;
  if (!ModifierContainsXY(a, b, c, point)) return Vec3(point.x, point.y, mean);
  const Vec3 ab(b.x - a.x, b.y - a.y, b.z - a.z);
  const Vec3 ac(c.x - a.x, c.y - a.y, c.z - a.z);
  const Vec3 n = CrossProduct(ab, ac);
  // A face standing on edge has no height above a point: its mean serves.
  if (std::fabs(n.z) <= 1e-6f * std::sqrt(n.LengthSquared())) return Vec3(point.x, point.y, mean);
  const float z = a.z - (n.x * (point.x - a.x) + n.y * (point.y - a.y)) / n.z;
  return Vec3(point.x, point.y, std::isnan(z) ? mean : std::clamp(z, -MaxHeight, MaxHeight));
}

// Weighs each corner by 1 - distance / sum of distances. The weights add up to 2, or to 3 when all
// distances are zero, hence the division by wsum. A point on corner 0 with the others 3 and 5 away
// gets 1, 0.625 and 0.375, which become 0.5, 0.3125 and 0.1875. The four bytes are blended
// separately, so their channel order does not matter.
uint32_t eBigMeshModifier::InterpolateColour(const eOldFace& face, const Vec3& point) {
  float s[3];
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    s[i] = ModifierLengthXY(face.corner[i], point);
    sum += s[i];
  }
  float w[3];
  float wsum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // Three corners on the point weigh the same.
    w[i] = sum > 0.0f ? 1.0f - s[i] / sum : 1.0f;
    wsum += w[i];
  }
  uint32_t colour = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float value = 0.0f;
    for (int i = 0; i < 3; ++i) {
      value += w[i] / wsum * static_cast<float>((face.colour[i] >> shift) & 0xFF) * (1.0f / 255.0f);
    }
    const float byte = std::clamp(std::trunc(value * 255.0f), 0.0f, 255.0f);
    colour |= static_cast<uint32_t>(byte) << shift;
  }
  return colour;
}

// --- Commit ---------------------------------------------------------------------------------------

void eBigMeshModifier::Commit() {
  if (!dirtyValid_ || !mesh_) return;
  SettleInserts();
  eBigMesh& mesh = *mesh_;
  // A mesh read from a map file has no face words until its grid is built.
  if (mesh.grid.faceWords.size() != mesh.GetFaceCount()) {
    mesh.grid.Clear();
    mesh.BuildGrid();
  }
  // The margin equals the corner tolerance: a vertex that can weld to a corner on the box's edge
  // must pass the dirty box test in InsertTriangles.
  dirty_.min = Vec3(dirty_.min.x - 1.0f, dirty_.min.y - 1.0f, dirty_.min.z - 1.0f);
  dirty_.max = Vec3(dirty_.max.x + 1.0f, dirty_.max.y + 1.0f, dirty_.max.z + 1.0f);
  removedCount_ = 0;
  addedCount_ = 0;
  // Taken before any face goes, since GetBasis may have to work the basis out from the mesh.
  if (!cuts_.empty() || !inserts_.empty()) basis_ = GetBasis(mesh);
  const Box2 area(Vec2(dirty_.min.x, dirty_.min.y), Vec2(dirty_.max.x, dirty_.max.y));
  // RemoveFaces clears the bits of the faces it takes, so each later step sees only those still
  // standing.
  regionFaces_.AddCells(eBigMesh::eCellRange(mesh, area));
  // Must come before the removals, or the inserted triangles would find nothing left of the faces
  // they replace.
  if (!keepAll_) ReadOldFaces();

  if (!deletes_.empty()) RemoveFaces(deletes_);
  if (!cuts_.empty()) {
    std::vector<int32_t> plan;
    // The plan also holds -1 and -2 for cuts without a face; RemoveFaces skips negative entries.
    if (PlanTriangles(cuts_, plan).matched > 0) RemoveFaces(plan);
  }
  if (!inserts_.empty()) InsertTriangles();

  // Edits that came to nothing leave the mesh's change record alone, but the queues are emptied
  // either way.
  if (removedCount_ > 0 || addedCount_ > 0) {
    mesh.UpdateCellBoxes(&area);
    mesh.changes.removedFaces += removedCount_;
    mesh.changes.addedFaces += addedCount_;
    mesh.changes.rebuilt = true;
  }
  Reset();
}

// Flags the faces and takes them out of their cells; the index list keeps its length. A face
// listed twice is counted once, because the first pass sets the flag the second one meets. The
// face words must already match the face count, as Commit sees to.
void eBigMeshModifier::RemoveFaces(const std::vector<int32_t>& faces) {
  eBigMesh& mesh = *mesh_;
  Vec3 triangle[3];
  for (const int32_t entry : faces) {
    // A face number past the mesh, or one already gone, has nothing left to
    // remove; counting it would tell the view of faces that never went.
    if (entry < 0 || static_cast<uint32_t>(entry) >= mesh.GetFaceCount()) continue;
    const auto face = static_cast<uint32_t>(entry);
    if (mesh.grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
    mesh.GetTriangle(face, triangle);
    mesh.grid.RemoveFace(triangle, face);
    regionFaces_.bits.Set(entry, false);
    ++removedCount_;
  }
}

// Compares the triangles with the region's faces and gives each a state: the number of the face it
// matches, -2 if a smaller face lies within it, or -1 if neither. Cuts use the matched numbers as
// faces to remove, inserts use the -1 entries as triangles still to be made.
eBigMeshModifier::ePlan eBigMeshModifier::PlanTriangles(const std::vector<eTriangle>& triangles,
                                                        std::vector<int32_t>& states) const {
  ePlan plan;
  const eBigMesh::eBasis& basis = basis_;
  const Vec3 zero(0, 0, 0);
  const Vec3 e1(basis.edge1.x, basis.edge1.y, 0);
  const Vec3 e2(basis.edge2.x, basis.edge2.y, 0);
  // Perimeters are compared as whole numbers, so rounding noise does not make a full-size face
  // look smaller. Edges (64, 0) and (0, 64) give 218.5, rounded to 219; a face with edges half as
  // long gives 109.
  const float basisPerimeter = std::floor(ModifierPerimeterXY(zero, e1, e2) + 0.5f);

  std::vector<Vec3> centroids;
  centroids.reserve(triangles.size());
  eBigMeshPointCells centroidCells;
  centroidCells.Reserve(triangles.size());
  for (const eTriangle& t : triangles) {
    centroidCells.Add(t.Centroid(), static_cast<uint32_t>(centroids.size()));
    centroids.push_back(t.Centroid());
  }
  eBigMeshTriangleCells holders;
  holders.Build(triangles.size(), [&](size_t t, Vec3* corners) {
    corners[0] = triangles[t].p0;
    corners[1] = triangles[t].p1;
    corners[2] = triangles[t].p2;
  });
  states.assign(triangles.size(), -1);

  Vec3 face[3];
  for (int f = regionFaces_.bits.FindNext(-1); f >= 0; f = regionFaces_.bits.FindNext(f)) {
    mesh_->GetTriangle(static_cast<uint32_t>(f), face);
    for (Vec3& corner : face) corner.z = 0.0f;
    const Vec3 c = ModifierCentroid(face[0], face[1], face[2]);
    // The first pending triangle with the face's centroid and corners.
    int64_t match = -1;
    centroidCells.ForNear(c, [&](uint32_t t) {
      // The lowest number wins whatever order the cells offer. A triangle with a state is out, so
      // two faces on the same spot claim two separate triangles.
      if ((match >= 0 && t > match) || states[t] != -1 || !ModifierSameCorner(centroids[t], c)) return;
      const eTriangle& tri = triangles[t];
      // Each face corner needs some triangle corner near it, in any order, so winding and starting
      // corner do not matter.
      if (std::all_of(std::begin(face), std::end(face), [&](const Vec3& corner) {
            return ModifierSameCorner(corner, tri.p0) || ModifierSameCorner(corner, tri.p1) ||
                   ModifierSameCorner(corner, tri.p2);
          })) {
        match = t;
      }
    });
    if (match >= 0) {
      states[static_cast<size_t>(match)] = f;
      ++plan.matched;
      continue;
    }
    // Only a face smaller than the basis triangle can mark a triangle as covered; larger ones that
    // matched nothing are passed over.
    if (std::floor(ModifierPerimeterXY(face[0], face[1], face[2]) + 0.5f) >= basisPerimeter) continue;
    const auto cover = [&](size_t t) {
      if (states[t] != -1) return;
      if (ModifierContainsXY(triangles[t].p0, triangles[t].p1, triangles[t].p2, c)) {
        states[t] = -2;
        ++plan.covered;
      }
    };
    if (!holders.ForHolding(c, [&](uint32_t t) {
          // Returning false keeps the walk going, as one centroid may lie in several triangles.
          // Should the full pass below repeat a triangle, its state is already set and it is not
          // counted twice.
          cover(t);
          return false;
        })) {
      for (size_t t = 0; t < triangles.size(); ++t) cover(t);
    }
  }
  // Both counts need a state of -1 first, so no triangle is in both: 10 triangles with 3 matched
  // and 2 covered leave 5.
  plan.added = static_cast<int32_t>(triangles.size()) - plan.matched - plan.covered;
  return plan;
}

// Works in a fixed order: merge the triangles' corners, weld them to existing vertices, add
// vertices for the rest, widen the grid, then append the faces. Each step relies on the vertex
// numbers or cells settled by the one before.
void eBigMeshModifier::InsertTriangles() {
  eBigMesh& mesh = *mesh_;
  std::vector<int32_t> states;
  // Past this line at least one triangle is still to be made, so corners is not empty and reach
  // below becomes a real box.
  if (PlanTriangles(inserts_, states).added <= 0) return;

  // The distinct corners of the triangles to insert; each triangle corner
  // refers to one.
  struct eCorner {
    Vec3 position;
    int64_t vertex = -1;  // unassigned
  };
  // A corner within the tolerance of several earlier ones is the latest of
  // them.
  std::vector<eCorner> corners;
  std::vector<size_t> cornerOf;  // three per inserted triangle
  std::vector<const eTriangle*> inserted;
  eBigMeshPointCells cornerCells;
  cornerCells.Reserve(inserts_.size());
  for (size_t t = 0; t < inserts_.size(); ++t) {
    if (states[t] != -1) continue;
    inserted.push_back(&inserts_[t]);
    for (const Vec3* p : {&inserts_[t].p0, &inserts_[t].p1, &inserts_[t].p2}) {
      int64_t latest = -1;
      cornerCells.ForNear(*p, [&](uint32_t k) {
        if (k > latest && ModifierSameCorner(corners[k].position, *p)) latest = k;
      });
      size_t found = static_cast<size_t>(latest);
      if (latest < 0) {
        found = corners.size();
        cornerCells.Add(*p, static_cast<uint32_t>(found));
        // The first position stays for every later corner merged into it, so neighbouring
        // triangles share one vertex and leave no crack.
        corners.push_back({*p, -1});
      }
      cornerOf.push_back(found);
    }
  }

  // Welding to the region's vertices, lowest number first. The mask holds
  // a lock on the vertex copy, which must be gone before vertices are added.
  size_t unassigned = corners.size();
  {
    eBigMesh::eVertexMask vertices(regionFaces_);
    for (int v = vertices.bits.FindNext(-1); v >= 0 && unassigned > 0; v = vertices.bits.FindNext(v)) {
      const Vec3 p = mesh.GetPosition(static_cast<uint32_t>(v));
      // Faces gathered by whole cells reach past the edited area; their outer vertices are no
      // candidates for welding.
      if (p.x < dirty_.min.x || p.x > dirty_.max.x || p.y < dirty_.min.y || p.y > dirty_.max.y) continue;
      // The first corner still unassigned within the tolerance.
      int64_t first = -1;
      cornerCells.ForNear(p, [&](uint32_t k) {
        if ((first < 0 || k < first) && corners[k].vertex < 0 && ModifierSameCorner(corners[k].position, p)) first = k;
      });
      // A vertex serves one corner at most, and a corner keeps the first vertex it gets.
      if (first >= 0) {
        corners[static_cast<size_t>(first)].vertex = v;
        --unassigned;
      }
    }
    vertices.Release();
  }

  // New vertices: in the mesh's own layout (the default one for a mesh
  // without vertices yet), so that a mesh of another stride is never
  // written past its vertices.
  if (unassigned > 0) {
    if (mesh.vertexCount == 0 && (mesh.fvf == 0 || mesh.stride < GetFVFVertexSize(mesh.fvf))) {
      mesh.fvf = eBigMesh::DefaultFormat;
      mesh.stride = GetFVFVertexSize(eBigMesh::DefaultFormat);
    }
    const int32_t first = mesh.vertexCount;
    const bool hadVertices = first > 0;
    mesh.AddVertices(static_cast<int32_t>(unassigned));
    eLock lock;
    lock.Init(mesh, 0);
    const eModifierTexMapping mapping(basis_);
    int32_t next = first;
    for (eCorner& corner : corners) {
      if (corner.vertex >= 0) continue;
      corner.vertex = next;
      const eVideoMesh::eVertexRef vertex = lock.GetVertex(next++);
      const eOldFace* old = FindOldFace(corner.position);
      // The queued height counts only when there is no old face; otherwise the corner is laid onto
      // the old surface.
      const Vec3 position = old ? HeightAt(*old, corner.position) : corner.position;
      // GetElement gives null for an element the layout lacks, and that element is then skipped.
      if (uint8_t* at = vertex.GetElement(eLock::Position))
        ModifierWriteFloats(at, {position.x, position.y, position.z});
      if (uint8_t* at = vertex.GetElement(eLock::Normal)) ModifierWriteFloats(at, {0.0f, 0.0f, 1.0f});
      if (uint8_t* at = vertex.GetElement(eLock::Diffuse)) {
        const uint32_t colour = old ? InterpolateColour(*old, corner.position) : DefaultColour;
        std::memcpy(at, &colour, 4);
      }
      if (uint8_t* at = vertex.GetElement(eLock::TexCoord0)) {
        const Vec2 uv = mapping.At(position.x, position.y);
        ModifierWriteFloats(at, {uv.x, uv.y});
      }
      // next has already moved on, so this picks out the first new vertex. In a mesh that had
      // none, the bounds may be a leftover such as ClearMesh's point at the origin, which
      // extending would keep inside.
      if (!hadVertices && next == first + 1) {
        mesh.bounds = Box3(position, position);
      } else {
        mesh.bounds.Extend(position);
      }
    }
    lock.Release();
  }

  // The grid must hold every new face's cell: the new corners may lie
  // outside it, and so may welded vertices of a grid restored smaller than
  // the mesh.
  Box2 reach(Vec2(1e38f, 1e38f), Vec2(-1e38f, -1e38f));
  for (const eCorner& corner : corners) {
    const Vec3 p = mesh.GetPosition(static_cast<uint32_t>(corner.vertex));
    reach.min = Vec2(std::min(reach.min.x, p.x), std::min(reach.min.y, p.y));
    reach.max = Vec2(std::max(reach.max.x, p.x), std::max(reach.max.y, p.y));
  }
  mesh.grid.Cover(reach);
  // Faces of sub-mesh 0 need a sub-mesh 0.
  if (mesh.subMeshes.empty()) {
    eMultiMesh::eSubMesh sub;
    sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
    sub.info->format = mesh.fvf;
    mesh.AddSubMesh(sub);
  }

  // Read before the list grows. New faces are numbered firstFace + t here and faceWords.size() in
  // AppendFace, which agree only because Commit made the two counts equal. With firstFace 100,
  // corner 2 of the second triangle goes to index 3 * 101 + 2 = 305.
  const uint32_t firstFace = mesh.GetFaceCount();
  mesh.AddIndices(static_cast<int32_t>(3 * inserted.size()));
  Vec3 triangle[3];
  for (size_t t = 0; t < inserted.size(); ++t) {
    for (size_t c = 0; c < 3; ++c) {
      const auto vertex = static_cast<uint32_t>(corners[cornerOf[3 * t + c]].vertex);
      mesh.indexList[3 * (firstFace + t) + c] = vertex;
      // Uses the vertex's position, not the queued corner, which may be up to the tolerance away.
      // RemoveFaces later looks the cell up from these same positions, and a different centroid
      // could lead it to another cell.
      triangle[c] = mesh.GetPosition(vertex);
    }
    const eOldFace* old = FindOldFace(ModifierCentroid(triangle[0], triangle[1], triangle[2]));
    // A kept snapshot may name a sub-mesh the mesh does not have; such faces go to sub-mesh 0.
    const uint32_t subMesh = old && old->subMesh < mesh.subMeshes.size() ? old->subMesh : 0;
    mesh.grid.AppendFace(triangle, subMesh);
    ++addedCount_;
  }
  if (dbg_bigmesh.GetInt() != 0) CheckDuplicates();
}

// --- Debug check ----------------------------------------------------------------------------------

void eBigMeshModifier::CheckDuplicates() const {
  if (!mesh_) return;
  const eBigMesh& mesh = *mesh_;
  // Visited vertices by cells of the tolerance's size: a duplicate lies in
  // the cell of the vertex or a neighbour.
  struct eVisit {
    uint32_t vertex;
    uint32_t face;
    size_t order;
  };
  auto cellOf = [](float v) { return static_cast<int64_t>(std::floor(static_cast<double>(v) / kModifierSameCorner)); };
  // Two cells may share a key. That costs a few extra comparisons but reports nothing false, since
  // positions are compared as well.
  auto key = [](int64_t x, int64_t y) {
    return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
  };
  std::unordered_map<uint64_t, std::vector<eVisit>> cells;
  std::vector<uint8_t> visited(static_cast<size_t>(std::max(mesh.vertexCount, 0)), 0);
  size_t order = 0;
  int32_t unadjusted = 0;
  // SetMesh may call this before the grid is built; faces without a face word are then left out.
  const uint32_t faces = std::min<uint32_t>(mesh.GetFaceCount(), static_cast<uint32_t>(mesh.grid.faceWords.size()));
  Vec3 p[3];
  for (uint32_t face = 0; face < faces; ++face) {
    if (mesh.grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
    mesh.GetTriangle(face, p);
    const float l01 = ModifierLengthXY(p[0], p[1]);
    const float l02 = ModifierLengthXY(p[0], p[2]);
    const float l12 = ModifierLengthXY(p[1], p[2]);
    // Counts faces whose edge from corner 0 to corner 2 is shorter than another by a unit or more.
    // Lengths 64, 64 and 90.5 pass if the 90.5 lies between those two corners.
    if (l01 >= l02 + 1.0f || l12 >= l02 + 1.0f) ++unadjusted;
    for (size_t c = 0; c < 3; ++c) {
      const uint32_t vertex = mesh.indexList[3 * size_t{face} + c];
      if (vertex >= visited.size() || visited[vertex]) continue;
      visited[vertex] = 1;
      const int64_t cx = cellOf(p[c].x);
      const int64_t cy = cellOf(p[c].y);
      const eVisit* earliest = nullptr;
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const auto found = cells.find(key(cx + dx, cy + dy));
          if (found == cells.end()) continue;
          for (const eVisit& visit : found->second) {
            // The lowest order is chosen so that the report names the first vertex met, not
            // whichever cell is searched first.
            if ((!earliest || visit.order < earliest->order) &&
                ModifierSameCorner(mesh.GetPosition(visit.vertex), p[c])) {
              earliest = &visit;
            }
          }
        }
      }
      if (earliest) {
        ERROR_RAISE(eFormat("Duplicate vertex(%f, %f, %f) [%d]->[%d] F(%d)->F(%d)")
                    << p[c].x << p[c].y << p[c].z << static_cast<int32_t>(earliest->vertex)
                    << static_cast<int32_t>(vertex) << static_cast<int32_t>(earliest->face)
                    << static_cast<int32_t>(face));
      }
      // Filed only after the search, so that a vertex does not find itself; the push could also
      // move the entry that earliest points to.
      cells[key(cx, cy)].push_back({vertex, face, order++});
    }
  }
  if (unadjusted > 0) ERROR_WARNING_FMT(eFormat("%d unadjusted faces") << unadjusted);
}
