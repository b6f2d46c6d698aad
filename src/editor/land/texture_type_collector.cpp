/*
 * Gathers triangles around a circle and then paints their terrain kinds onto the heightmap nodes
 * they cover. The constructor that takes a land fills triangles_ at once, big mesh faces first and
 * entity meshes after them, and both sources go through AddTriangle, which drops what lies outside
 * the circle's bounding box. Apply walks the list in that same order, so the order of collection
 * decides which kind a node ends up with. Built from the circle alone, land_ stays null and
 * CollectLand does nothing.
 */
#include "editor/land/texture_type_collector.h"

#include <algorithm>
#include <cstring>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "editor/land/land_context.h"
#include "editor/land/terrain_tool.h"
#include "editor/land/texture_tool.h"
#include "entity/entity.h"
#include "entity/entity_queries.h"
#include "geometry/planar_tests.h"
#include "math/box3.h"
#include "render/image/bitmap.h"
#include "scene/terrain/heightmap.h"
#include "view/big_mesh/big_mesh.h"
#include "view/poly_view.h"

namespace SceneEditor {

namespace {

constexpr uint32_t kCollectorFormat = 0x152;

// The alpha interpolated over the triangle at the point (by its barycentric
// weights in x and y); a triangle without area takes its first corner's.
float InterpolateAlpha(const eTypeTriangle& t, const Vec2& p) {
  const Vec3& a = t.corners[0];
  const Vec3& b = t.corners[1];
  const Vec3& c = t.corners[2];
  // For corners (0,0), (4,0), (0,4) det is 16, and the point (1,1) gives u = v = 0.25, leaving 0.5
  // for the first corner. Alphas of 200, 100 and 0 then blend to 125.
  const double det = static_cast<double>(b.x - a.x) * (c.y - a.y) - static_cast<double>(c.x - a.x) * (b.y - a.y);
  if (det == 0.0) return t.alphas[0];
  const double u = (static_cast<double>(p.x - a.x) * (c.y - a.y) - static_cast<double>(c.x - a.x) * (p.y - a.y)) / det;
  const double v = (static_cast<double>(b.x - a.x) * (p.y - a.y) - static_cast<double>(p.x - a.x) * (b.y - a.y)) / det;
  return static_cast<float>((1.0 - u - v) * t.alphas[0] + u * t.alphas[1] + v * t.alphas[2]);
}

// The first view on the layer among the bone's own, then its children's.
ePolyView* FindLayerView(eBone& bone, int32_t layer, eBone*& owner) {
  // Depth first: a bone's own views are tried before its children, and the first hit ends the
  // search. A view without a mesh is passed over, so the caller may use GetMesh() of the result
  // unchecked; owner is set only on success.
  for (const ViewEntry& entry : bone.GetViews()) {
    auto* view = dynamic_cast<ePolyView*>(entry.view.Get());
    if (view && view->GetLayer() == layer && view->GetMesh()) {
      owner = &bone;
      return view;
    }
  }
  for (const tRef<eBone>& child : bone.GetChildren()) {
    if (ePolyView* view = FindLayerView(*child, layer, owner)) return view;
  }
  return nullptr;
}

}  // namespace

eTextureTypeCollector::eTextureTypeCollector(eLandContext& land, const eBoundingCircle2& area)
    : land_(&land), area_(area) {
  CollectLand();
  CollectEntities();
}

// The pointer returned leads into triangles_ and holds only until the next triangle is appended,
// so callers fill in alphas and pairs right away. The test is box against box: a triangle near a
// corner of the circle's box is kept although it may miss the circle, and Apply sorts that out
// node by node.
eTypeTriangle* eTextureTypeCollector::AddTriangle(const Vec3 (&points)[3], const Mat34& transform) {
  eTypeTriangle triangle;
  for (size_t i = 0; i < 3; ++i) TransformPoint(triangle.corners[i], points[i], transform);
  Box2 box(Vec2(triangle.corners[0].x, triangle.corners[0].y), Vec2(triangle.corners[0].x, triangle.corners[0].y));
  for (const Vec3& p : triangle.corners) {
    box.min.x = std::min(box.min.x, p.x);
    box.min.y = std::min(box.min.y, p.y);
    box.max.x = std::max(box.max.x, p.x);
    box.max.y = std::max(box.max.y, p.y);
  }
  eBoundingBox2 circleBox;
  area_.GetBoundingRect(circleBox);
  if (box.max.x < circleBox.min.x || box.min.x > circleBox.max.x || box.max.y < circleBox.min.y ||
      box.min.y > circleBox.max.y)
    return nullptr;
  triangles_.push_back(triangle);
  return &triangles_.back();
}

void eTextureTypeCollector::CollectLand() {
  if (!land_ || !land_->bigMesh) return;
  eBigMesh& mesh = *land_->bigMesh;
  eVideoMesh::eLock lock;
  lock.Init(mesh, kCollectorFormat);
  // The big mesh is searched in land coordinates, so the centre is converted while the radius is
  // taken over as it is. The range is a square around the circle and gives more faces than needed.
  const Vec3 centre = land_->WorldToLand(Vec3(area_.centre.x, area_.centre.y, 0.0f));
  const float r = area_.radius;
  const eBigMesh::eCellRange range(mesh, Box2(Vec2(centre.x - r, centre.y - r), Vec2(centre.x + r, centre.y + r)));
  eBigMesh::eFaceMask faces;
  faces.AddCells(range);
  const Mat34 world = land_->GetViewMatrix();
  // Limited by both counts because the loop indexes the index list and faceWords with the same
  // face number.
  const uint32_t faceCount = std::min<uint32_t>(mesh.GetFaceCount(), static_cast<uint32_t>(mesh.grid.faceWords.size()));
  for (int face = faces.bits.FindNext(-1); face >= 0; face = faces.bits.FindNext(face)) {
    if (static_cast<uint32_t>(face) >= faceCount) break;
    const uint32_t* indices = mesh.indexList.data() + 3 * static_cast<size_t>(face);
    // Positions and alphas are both read through this reversed triple, so alphas[i] belongs to
    // corners[i]. Changing the order for one alone would blend the textures the wrong way round
    // the face.
    const uint32_t reversed[3] = {indices[2], indices[1], indices[0]};
    Vec3 points[3];
    for (size_t i = 0; i < 3; ++i) points[i] = mesh.GetPosition(reversed[i]);
    eTypeTriangle* triangle = AddTriangle(points, world);
    if (!triangle) continue;
    for (size_t i = 0; i < 3; ++i) {
      const uint8_t* diffuse = lock.GetVertex(static_cast<int32_t>(reversed[i])).GetElement(eVideoMesh::eLock::Diffuse);
      // A vertex format without a diffuse element gives alpha 0, which makes Apply choose texture
      // 1 for the whole face.
      triangle->alphas[i] = diffuse ? static_cast<float>(diffuse[3]) : 0.0f;
    }
    const size_t material = mesh.grid.faceWords[static_cast<size_t>(face)] & eBigMesh::FaceSubMesh;
    // The triangle is already in the list here. It stays there with the empty kinds it was created
    // with, as does a texture slot without a name.
    if (material >= mesh.subMeshes.size()) continue;
    for (int i = 0; i < 2; ++i) {
      const std::string texture = eTextureLayer::EntryTexture(mesh.subMeshes[material], i);
      if (!texture.empty()) Scene::GetTextureTerrain(triangle->pairs[i], texture);
    }
  }
}

void eTextureTypeCollector::CollectEntities() {
  eBoundingBox2 rect;
  area_.GetBoundingRect(rect);
  std::vector<eEntity*> objects;
  // The height range is practically endless, so entities are picked by x and y alone.
  Entity::CollectInBox(Box3(Vec3(rect.min.x, rect.min.y, -1e38f), Vec3(rect.max.x, rect.max.y, 1e38f)), objects);
  // Two walks over the same list put the water-constrained entities last without sorting it;
  // within a pass the order of CollectInBox is kept.
  for (int pass = 0; pass < 2; ++pass) {
    for (eEntity* object : objects) {
      if (!object) continue;
      const bool water = object->GetConstraint() == eEntity::ConstrainWater;
      if (water != (pass == 1)) continue;
      CollectObject(*object, pass == 0 ? Scene::eTerrainKind{0, 4} : Scene::eTerrainKind{Scene::kShallowWaterPP, 0});
    }
  }
}

void eTextureTypeCollector::CollectObject(eEntity& object, Scene::eTerrainKind pair) {
  eSkeleton* skeleton = object.GetSkeleton();
  if (!skeleton) return;
  eBone* bone = nullptr;
  // Only the first matching view of an object is used, and its owning bone supplies the world
  // matrix.
  ePolyView* view = FindLayerView(*skeleton, kAlphaLayer, bone);
  if (!view || !bone) return;
  eMultiMesh& mesh = *view->GetMesh();
  const Mat34 world = bone->GetWorldMatrix();
  const int32_t stride = mesh.stride;
  const int32_t vertices = mesh.vertexCount;
  const int32_t indexCount = mesh.indexCount;
  // Each position is copied from the start of a vertex, so a stride below 12 bytes has no room for
  // three floats.
  if (stride < 12 || vertices <= 0 || indexCount <= 0) return;
  const auto* vertexBytes = static_cast<const uint8_t*>(mesh.LockVertices(0, 0, 0));
  // The indices are locked only once the vertices are. The unlocks at the end run in reverse
  // order, each only if its lock succeeded.
  const auto* indexBytes = vertexBytes ? static_cast<const uint8_t*>(mesh.LockIndices(0, 0, 0)) : nullptr;
  if (vertexBytes && indexBytes) {
    const int32_t size = mesh.GetIndexSize();
    auto index = [&](int32_t i) -> uint32_t {
      if (size == 4) {
        uint32_t v = 0;
        std::memcpy(&v, indexBytes + static_cast<size_t>(i) * 4, 4);
        return v;
      }
      uint16_t v = 0;
      std::memcpy(&v, indexBytes + static_cast<size_t>(i) * 2, 2);
      return v;
    };
    // Only whole triples: a short last one would read past the indices.
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
      Vec3 points[3];
      bool inside = true;
      for (int32_t k = 0; k < 3; ++k) {
        const uint32_t v = index(t + k);
        // An index past the vertices drops this triangle only; the loop goes on with the next
        // triple.
        if (v >= static_cast<uint32_t>(vertices)) {
          inside = false;
          break;
        }
        std::memcpy(&points[k], vertexBytes + static_cast<size_t>(v) * static_cast<size_t>(stride), sizeof(Vec3));
      }
      if (!inside) continue;
      // Both slots get the same kind, so the choice by alpha in Apply makes no difference for
      // object meshes.
      if (eTypeTriangle* triangle = AddTriangle(points, world)) triangle->pairs[0] = triangle->pairs[1] = pair;
    }
  }
  if (indexBytes) mesh.UnlockIndices();
  if (vertexBytes) mesh.UnlockVertices();
}

void eTextureTypeCollector::Apply(eTerrainProcessor& context) {
  eHeightmap* land = context.land;
  eHeightmap* territory = context.territory;
  if (!land || !territory || land->GetLevelCount() == 0 || territory->GetLevelCount() == 0) return;
  const eHeightmap::eLevel& level = land->GetLevel(0);
  const int c = level.cellSize;
  const auto size = static_cast<float>(c);
  for (const eTypeTriangle& t : triangles_) {
    float x0 = t.corners[0].x, x1 = x0, y0 = t.corners[0].y, y1 = y0;
    for (const Vec3& p : t.corners) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    // The node range cut to the land grid: nodes beyond it are left alone.
    const int column0 = std::max(eHeightmap::CellCoord(x0, land->offset.x, c), 0);
    // For a box wholly beyond the grid the bounds cross and the loops don't run: in a grid 100
    // wide, columns 120 to 125 become 120 to 99.
    const int column1 = std::min(eHeightmap::CellCoord(x1, land->offset.x, c), level.grid.Width() - 1);
    const int row0 = std::max(eHeightmap::CellCoord(y0, land->offset.y, c), 0);
    const int row1 = std::min(eHeightmap::CellCoord(y1, land->offset.y, c), level.grid.Height() - 1);
    const bool unmixed = t.alphas[0] == 0.0f && t.alphas[1] == 0.0f && t.alphas[2] == 0.0f;
    for (int row = row0; row <= row1; ++row) {
      for (int column = column0; column <= column1; ++column) {
        // The node's position from its indices: with a cell size of 2 and an offset of 100, column
        // 60 lies at x = 20.
        const Vec3 d(static_cast<float>(column) * size - land->offset.x, static_cast<float>(row) * size - land->offset.y,
                     0.0f);
        const Vec2 d2(d.x, d.y);
        if (!Triangle::ContainsPointXY(t.corners[0], t.corners[1], t.corners[2], d2) || !area_.Contains2(d2)) continue;
        const float h = territory->GetCellHeight(d, 0);
        // Exactly 128 still counts as texture 1. With corner alphas 255, 0, 0 texture 0 wins only
        // where the first corner's weight is above about 0.502.
        Scene::eTerrainKind pair = unmixed || !(InterpolateAlpha(t, d2) > 128.0f) ? t.pairs[1] : t.pairs[0];
        // pair is a copy, so each node gets the water kind of its own height and the triangle's
        // kind stays as collected.
        if (Scene::IsWaterPP(pair.pp)) Scene::GetWaterTerrain(pair, h);
        // An empty kind leaves the node alone, so what an earlier triangle wrote there remains.
        if (pair == Scene::eTerrainKind{}) continue;
        Vec3 q;
        // The land is handed the node moved by the context's matrix, the territory the unmoved
        // one.
        TransformPoint(q, d, context.matrix);
        WriteTerrainPairs(land, q, territory, d, pair);
      }
    }
  }
}

}  // namespace SceneEditor
