// The two patch kinds and what they do to the big map mesh: the cut kind
// carves its "cut" zone's outline out of it (the terrain under a crater or
// a trench shows through), the height kind lifts its vertices to the
// territory's heights.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/tags.h"
#include "entity/entity_api.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/land/land_patch.h"
#include "entity/land/land_services.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry/polygon2.h"
#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_poly_view.h"
#include "view/decal/triangle_clipper.h"

namespace Entity {

namespace {

// Vertices are lifted inside the patch's box at any height within this.
constexpr float kMapMeshReach = 10000.0f;
// The share of the cut zone's flattened radius a crater counts as its size.
constexpr float kCraterSize = 0.9f;

const eTag& MapMeshCutTag() {
  static const eTag* const tag = new eTag("cut");
  return *tag;
}
const eTags& MapMeshCutTags() {
  static const eTags* const tags = [] {
    auto* made = new eTags();
    made->Add(MapMeshCutTag());
    return made;
  }();
  return *tags;
}

bool IsCrater(const eGameEntity& entity) {
  // An entity without generic data is not a crater.
  const eGameEntity::eGeneric* generic = entity.GetGeneric();
  return generic && generic->props.Contains(TypeTags().crater);
}

// The map terrain entity's first big poly view, with its bone.
eBigPolyView* FindMapMesh(eBone*& bone) {
  // The bone is set only together with a view, so a null result leaves it null.
  bone = nullptr;
  eGameEntity* map = TerritoryCalls().getMapEntity();
  eSkeleton* skeleton = map ? map->GetSkeleton() : nullptr;
  if (!skeleton) return nullptr;
  std::vector<eBone*> pending{skeleton};
  while (!pending.empty()) {
    eBone* current = pending.back();
    pending.pop_back();
    for (const ViewEntry& entry : current->GetViews()) {
      auto* big = dynamic_cast<eBigPolyView*>(entry.view.Get());
      if (big && big->GetBigMesh()) {
        bone = current;
        return big;
      }
    }
    // Depth first, children in order.
    const auto& children = current->GetChildren();
    // The list is used as a stack, so the children go on in reverse and the first child comes off
    // first.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->Get());
  }
  return nullptr;
}

// The outline of the zone's world shape in the plane, counter-clockwise.
std::vector<Vec2> ZoneOutline(const eGameEntityZone& zone) {
  std::vector<Vec2> points;
  const eBoundingObject* shape = zone.GetWorld();
  // A zone without a world shape gives no points, and the caller then makes no cut.
  if (!shape) return points;
  if (shape->GetType() == eBoundingObject::kPolygon2) {
    const auto& polygon = static_cast<const eBoundingPolygon2&>(*shape).outline;
    for (int i = 0; i < polygon.Count(); ++i) points.push_back(polygon.Vertex(i));
  } else if (shape->GetType() == eBoundingObject::kObb2) {
    Vec2 corners[4];
    static_cast<const eBoundingObb2&>(*shape).GetCorners(corners);
    points.assign(corners, corners + 4);
  } else {
    // Any other shape is stood in for by the rectangle of its bounding box, so a round zone gets a
    // square outline.
    eBoundingBox3 box;
    shape->GetBoundingBox(box);
    points = {Vec2(box.min.x, box.min.y), Vec2(box.max.x, box.min.y), Vec2(box.max.x, box.max.y),
              Vec2(box.min.x, box.max.y)};
  }
  return points;
}

void RestampUnder(const eGameEntity& owner) {
  if (eSkeleton* skeleton = owner.GetSkeleton()) {
    const Box3& bounds = skeleton->GetBounds();
    RestampDecalsInBox(Box3(bounds.min, bounds.max));
  }
}

}  // namespace

// --- The cut -------------------------------------------------------------------------------

eLandPatchCutExtender::eLandPatchCutExtender() { Subscribe(EventLoadEnd, true); }

tRef<eResource> eLandPatchCutExtender::New() const {
  return tRef<eResource>(new eLandPatchCutExtender(eBare{}), kAdoptRef);
}

bool eLandPatchCutExtender::ReplacesHeights() const {
  const eGameEntity* owner = GetOwner();
  // Having the zone is what decides between setting the heights and only raising them; without an
  // owner they are only raised.
  return owner && owner->FindZone(MapMeshCutTag()) != nullptr;
}

void eLandPatchCutExtender::HandleEvent(const eExtenderEvent& event) {
  eGameEntity* owner = GetOwner();
  const eGameEntityZone* zone = owner ? owner->FindZone(MapMeshCutTag()) : nullptr;
  // All of this happens before the base handles the event, because a refresh there may go straight
  // on to cut the map mesh.
  if ((event.kind == EventRefresh || event.kind == EventLoadEnd) && zone && zone->GetLocal() && IsCrater(*owner)) {
    eBoundingBox3 box;
    zone->GetLocal()->GetBoundingBox(box);
    if (event.kind == EventRefresh) {
      // A crater is hit as deep as it is wide.
      const float reach = owner->GetRadius();
      owner->SetHandlerBox(Box3(Vec3(box.min.x, box.min.y, -reach), Vec3(box.max.x, box.max.y, reach)));
    } else if (eGameEntity::eGeneric* generic = owner->GetGeneric()) {
      const float dx = box.max.x - box.min.x;
      const float dy = box.max.y - box.min.y;
      // The size comes from half the diagonal of the zone's box. A box of 6 by 8 has a diagonal of
      // 10, so the factor is 0.9 * 5 = 4.5.
      generic->sizeFactor = kCraterSize * 0.5f * std::sqrt(dx * dx + dy * dy);
    }
  }
  eLandPatchExtender::HandleEvent(event);
}

void eLandPatchCutExtender::ApplyToMapMesh() {
  eGameEntity* owner = GetOwner();
  if (appliedToMapMesh_ || !owner) return;
  const eGameEntityZone* zone = owner->FindZone(MapMeshCutTag());
  if (!zone) return;
  // The flag is set before any work, so a cut that cannot be made is not tried again on the next
  // refresh. From here on the base also ignores the patch's transform events of argument 3.
  appliedToMapMesh_ = true;
  eBone* bone = nullptr;
  eBigPolyView* view = FindMapMesh(bone);
  Mat34 inverse;
  // The mesh's vertices are in the space of its bone, so the outline must be brought there before
  // clipping.
  if (view && bone && InvertMat34(inverse, bone->GetWorldMatrix())) {
    std::vector<Vec2> points = ZoneOutline(*zone);
    Vec2 centre(0.0f, 0.0f);
    double area = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
      Vec3 local;
      TransformPoint(local, Vec3(points[i].x, points[i].y, 0.0f), inverse);
      points[i] = Vec2(local.x, local.y);
    }
    for (size_t i = 0; i < points.size(); ++i) {
      const Vec2& a = points[i];
      const Vec2& b = points[(i + 1) % points.size()];
      // This sums to twice the signed area, positive for counter-clockwise: the unit square gives
      // 2, and the same square walked backwards gives -2. Doubles keep the small difference exact
      // enough when the coordinates are large.
      area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
      centre = Vec2(centre.x + a.x, centre.y + a.y);
    }
    // The clipper's polygons run counter-clockwise.
    if (area < 0.0) std::reverse(points.begin(), points.end());
    if (points.size() >= 3) {
      // The centre is the plain average of the corners, so reversing them does not change it.
      const float share = 1.0f / static_cast<float>(points.size());
      ePolygon2 polygon;
      polygon.Init(points, Vec2(centre.x * share, centre.y * share));
      eBigMesh& mesh = *view->GetBigMesh();
      eTriangleClipper clipper;
      std::vector<uint32_t> faces;
      // The order matters: the faces under the outline are collected first, clipped so that the
      // parts outside it remain, and the same face list then tells ApplyToBigMesh what the result
      // replaces.
      clipper.CollectBigMeshFaces(mesh, faces, polygon);
      clipper.Clip(polygon, eTriangleClipper::KeepOutside);
      // A cut that would not fit the 16-bit buffers is not made.
      if (!clipper.OutputTriangles().empty() && clipper.OutputFits()) clipper.ApplyToBigMesh(mesh, faces);
    }
  }
  // The zone is switched off and the decals are stamped again even when no cut was made.
  owner->EnableZones(MapMeshCutTags(), false);
  RestampUnder(*owner);
}

// --- The lift ----------------------------------------------------------------------------------

eLandPatchHeightExtender::eLandPatchHeightExtender() = default;

tRef<eResource> eLandPatchHeightExtender::New() const {
  return tRef<eResource>(new eLandPatchHeightExtender(eBare{}), kAdoptRef);
}

void eLandPatchHeightExtender::ApplyToMapMesh() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // Unlike the cut, the lift does not stop when the flag is already set. Heights are set, not
  // added, so running it again over unchanged terrain gives the same mesh.
  appliedToMapMesh_ = true;
  eBone* bone = nullptr;
  eBigPolyView* view = FindMapMesh(bone);
  eSkeleton* skeleton = owner->GetSkeleton();
  if (!view || !bone || !skeleton) return;
  // The box of what stands on the patch, without the patch's own meshes.
  std::vector<eLandView> views;
  CollectLandViews(views);
  // Disabling these bones keeps their meshes out of the bounds taken below. No path may return
  // between here and the loop that enables them again.
  for (const eLandView& entry : views) entry.bone->SetEnabled(false);
  skeleton->UpdateVolumes(true);
  const Box3& bounds = skeleton->GetBounds();
  const Box3 box(Vec3(bounds.min.x, bounds.min.y, -kMapMeshReach), Vec3(bounds.max.x, bounds.max.y, kMapMeshReach));
  const Mat34 world = bone->GetWorldMatrix();
  Mat34 inverse;
  if (InvertMat34(inverse, world)) {
    eBigMesh& mesh = *view->GetBigMesh();
    const eBigMesh::eCellRange range(mesh, eBoundingBox3(box), world);
    eBigMesh::eFaceMask faces;
    // The cells only give a rough choice: vertices of faces in these cells can lie outside the
    // box, so each one is tested again below.
    faces.AddCells(range);
    eBigMesh::eVertexMask vertices(faces);
    const eSceneCalls& scene = SceneCalls();
    for (int v = vertices.bits.FindNext(-1); v >= 0; v = vertices.bits.FindNext(v)) {
      uint8_t* at = vertices.lock.GetVertex(v).GetElement(eVideoMesh::eLock::Position);
      // A vertex without a position element is passed over.
      if (!at) continue;
      Vec3 local;
      std::memcpy(&local, at, sizeof local);
      Vec3 placed;
      TransformPoint(placed, local, world);
      if (placed.x < box.min.x || placed.x > box.max.x || placed.y < box.min.y || placed.y > box.max.y) continue;
      // Only the height changes. A vertex at (10, 20, 100) over terrain at 104 becomes (10, 20,
      // 104), and is then taken back into the bone's space, where the mesh stores it.
      placed.z = scene.getTerrainHeight(placed);
      TransformPoint(local, placed, inverse);
      std::memcpy(at, &local, sizeof local);
      // Each moved vertex is noted, so the mesh's change record names exactly those that were
      // rewritten.
      mesh.changes.vertices.push_back(static_cast<uint32_t>(v));
    }
    // The vertex lock is given back before the mesh is marked for refresh.
    vertices.Release();
    mesh.changes.refresh = true;
  }
  for (const eLandView& entry : views) entry.bone->SetEnabled(true);
  // The decals are stamped again after the lift, so that they follow the new heights; the tall box
  // reaches them at both the old and the new level.
  RestampDecalsInBox(box);
}

}  // namespace Entity
