// A multi-mesh's membership of the mesh groups, and the bones' grouping of
// the static models below them.
#include "core/console.h"
#include "render/draw_state.h"
#include "view/mesh/group_mesh.h"
#include "view/poly_view.h"
#include "view/services.h"

void eMultiMesh::UpdateGroups(int32_t mode, const eGroupMeshInstance& instance) {
  bool grouped = false;
  for (eSubMesh& sub : subMeshes) {
    eGroupMesh* group = sub.group;
    if (mode == eGroupMesh::ModeAdd && !group) {
      // While the scene runs only what asks to may join; while it loads every
      // qualifying static mesh does.
      const bool mayJoin = (instance.flags & eGroupMesh::InstanceWhileRunning) || !View::SceneCalls().isRunning();
      if (!mayJoin || !eGroupMesh::Qualifies(sub, instance)) continue;
      // A pool copies whole vertices of the mesh's stride in the sub-mesh's
      // layout: a layout wider than the stride, or a mesh without buffers,
      // stays out.
      if (GetFVFVertexSize(sub.info->format) > stride || !GetVertexBuffer() || !GetIndexBuffer()) continue;
      group = eGroupMesh::Find(*this, sub, instance);
      sub.group = group;
    }
    if (!group) continue;
    group->Update(*this, sub, mode, instance);
    if (sub.group) grouped = true;
  }
  meshFlags = grouped ? (meshFlags | FlagHasGroups) : (meshFlags & ~FlagHasGroups);
}

void eMultiMesh::UpdateGroups(int32_t mode) { UpdateGroups(mode, eGroupMeshInstance()); }

void eMultiMesh::DrawGroups(uint32_t mask, uint16_t depthKey) {
  const Render::eDrawState& state = Render::GetDrawState();
  for (eSubMesh& sub : subMeshes) {
    if (sub.group) sub.group->AddDrawItem(sub, mask, depthKey, state.lights);
  }
}

namespace View {

void UpdateBoneMeshGroups(eBone* bone, int32_t mode) {
  if (!bone || !r_meshGroupEnable.GetBool()) return;
  for (eView* view : BoneCalls().collectViews(bone, eView::KindPoly)) {
    auto* poly = dynamic_cast<ePolyView*>(view);
    if (!poly || poly->IsExcludedFromGroups()) continue;
    eMultiMesh* mesh = poly->GetMesh();
    if (!mesh) continue;
    eGroupMeshInstance instance;
    if (mode == eGroupMesh::ModeAdd) {
      mesh->MarkStable();
      poly->SyncTextureStamp();
      eBone* owner = poly->GetOwner();
      instance.world = owner ? BoneCalls().getWorldMatrix(owner) : Mat34::Identity;
      instance.layer = poly->GetLayer();
      instance.colour = 0xFF808080;
      instance.tint = BoneCalls().getTint(owner ? owner : bone);
    }
    mesh->UpdateGroups(mode, instance);
  }
}

}  // namespace View
