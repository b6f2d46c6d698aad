/*
 * Finds the terrain mesh under an entity's bones and keeps pointers to it, to its bone and to the
 * entity's two land extenders in one shared record. Bind refills the record from scratch; the
 * matrix and conversion methods then read the bone it found. These are plain pointers, so the
 * record must be cleared or bound again when the land goes away.
 */
#include "editor/land/land_context.h"

#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/grass_extender.h"
#include "entity/land/land_heightmap_extender.h"
#include "scene/scene_object.h"
#include "view/big_mesh/big_poly_view.h"

namespace SceneEditor {

eLandContext& LandContext() {
  static eLandContext context;
  return context;
}

// A stack replaces recursion. The out bone is nulled first, so a failed search leaves it null.
eBigPolyView* FindBigPolyView(eEntity* entity, eBone** bone) {
  if (bone) *bone = nullptr;
  eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
  if (!skeleton) return nullptr;
  std::vector<eBone*> pending{skeleton};
  while (!pending.empty()) {
    eBone* current = pending.back();
    pending.pop_back();
    for (const ViewEntry& entry : current->GetViews()) {
      auto* big = dynamic_cast<eBigPolyView*>(entry.view.Get());
      if (big && big->GetBigMesh()) {
        if (bone) *bone = current;
        return big;
      }
    }
    const auto& children = current->GetChildren();
    // Pushed in reverse because the stack pops from the back: children A, B, C go on as C, B, A,
    // and A's whole subtree is searched before B.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(child->Get());
  }
  return nullptr;
}

// The changed flags go too, so a caller that still needs them must save them before binding again.
void eLandContext::Clear() { *this = eLandContext(); }

void eLandContext::Bind() { Bind(Scene::Land()); }

void eLandContext::Bind(eGameEntity* land) {
  Clear();
  if (!land) return;
  landEntity = land;
  landView = FindBigPolyView(land, &viewBone);
  // The view is searched among the land entity's own bones, so the entity
  // that owns the view's root bone is the land entity.
  heightmapExtender = Entity::eLandHeightmapExtender::Find(land);
  grassExtender = Entity::eLandGrassExtender::Find(land);
  // Without a view the entity stays set but the mesh is null, so IsBound is false.
  bigMesh = landView ? landView->GetBigMesh() : nullptr;
}

Mat34 eLandContext::GetViewMatrix() const { return viewBone ? viewBone->GetWorldMatrix() : Mat34::Identity; }

Vec3 eLandContext::WorldToLand(const Vec3& point) const {
  const Mat34 world = GetViewMatrix();
  const Vec3 moved(point.x - world.T.x, point.y - world.T.y, point.z - world.T.z);
  Mat3 inverse;
  if (!InvertMat3(inverse, world)) return moved;
  // The inverse as a transform with no translation of its own.
  Mat34 back;
  static_cast<Mat3&>(back) = inverse;
  back.T = Vec3::Zero;
  Vec3 out;
  return TransformPoint(out, moved, back);
}

Vec3 eLandContext::LandToWorld(const Vec3& point) const {
  Vec3 out;
  return TransformPoint(out, point, GetViewMatrix());
}

eHeightmap* eLandContext::GetHeightmap() const {
  return heightmapExtender ? heightmapExtender->GetHeightmap() : nullptr;
}

}  // namespace SceneEditor
