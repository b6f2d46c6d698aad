// The views a bone carries: attaching them, the walks that tell every view of
// a subtree to bind, restart or activate, the bounds of a subtree, and the
// mesh groups of its poly views.
#include <vector>

#include "bone/bone.h"
#include "bone/services.h"
#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "geometry/bounding_volume.h"
#include "view/decal/decal_view.h"
#include "view/mesh/group_mesh.h"
#include "view/poly_view.h"

namespace {

// Views in this layer (the mesh decals' own batches) never join the groups.
constexpr int32_t kUngroupedLayer = 11;

}  // namespace

// A null view is ignored. Otherwise the entry takes a reference and the view learns its owner
// before it may be named. The name is read at this moment, so a bone should have its own before
// its views are attached.
void eBone::AttachView(eView* view, uint8_t lodLevel, bool andCoarser) {
  if (!view) return;
  views_.push_back(ViewEntry{tRef<eView>(view), lodLevel, static_cast<uint8_t>(andCoarser ? 1 : 0)});
  view->SetOwner(this);
  // Only a poly view without a name borrows the bone's; NotifyViews can then find it by that name.
  if (view->GetKind() == eView::KindPoly && view->GetName().IsEmpty() && !name_.IsEmpty()) view->SetName(name_);
}

// The walks below skip entries with an empty reference but leave them in place. Erasing shifts the
// later entries, so this must not run while a loop over views_ is under way.
void eBone::CompactViews() {
  std::erase_if(views_, [](const ViewEntry& entry) { return !entry.view; });
}

// The bones are gathered before the first Bind, and each view is handed the root of the whole
// tree, even when the call starts at a lower bone.
void eBone::BindViews() {
  eBone* root = GetRoot();
  std::vector<eBone*> bones;
  CollectIkBones(bones);
  for (eBone* bone : bones) {
    for (ViewEntry& entry : bone->views_) {
      if (entry.view) entry.view->Bind(root);
    }
  }
}

void eBone::RestartViews() {
  for (ViewEntry& entry : views_) {
    if (entry.view) entry.view->Restart();
  }
  for (tRef<eBone>& child : children_) child->RestartViews();
}

// A negative kind and an empty name each match everything, and a view must pass both tests: (-1,
// empty) activates every view of the subtree, (KindPoly, "gun") only poly views named "gun".
void eBone::NotifyViews(int kind, const eTag& name) {
  for (ViewEntry& entry : views_) {
    eView* view = entry.view.Get();
    if (!view || (kind >= 0 && view->GetKind() != kind) || (!name.IsEmpty() && !(view->GetName() == name))) continue;
    view->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
  }
  for (tRef<eBone>& child : children_) child->NotifyViews(kind, name);
}

// Appends without clearing `out`. The pointers are borrowed and hold no reference.
void eBone::CollectAllViews(std::vector<eView*>& out) {
  for (ViewEntry& entry : views_) {
    if (entry.view) out.push_back(entry.view.Get());
  }
  for (tRef<eBone>& child : children_) child->CollectAllViews(out);
}

void eBone::UpdateViewPlacements() {
  for (ViewEntry& entry : views_) {
    if (entry.view) entry.view->UpdatePlacement();
  }
}

// Unlike in NotifyViews, a negative kind is no wildcard here. A skipped view does not stop the
// walk: its bone's children are still visited.
void eBone::CollectViews(int kind, std::vector<eView*>& out) {
  for (ViewEntry& entry : views_) {
    eView* view = entry.view.Get();
    if (!view || view->GetKind() != kind || view->GetLayer() == kUngroupedLayer) continue;
    if (view->HasFlag(eView::FlagHidden) || view->HasFlag(eView::FlagNoGroupMesh)) continue;
    if (const auto* poly = dynamic_cast<const ePolyView*>(view); poly && poly->IsExcludedFromGroups()) continue;
    out.push_back(view);
  }
  for (tRef<eBone>& child : children_) child->CollectViews(kind, out);
}

void eBone::UpdateMeshGroups(int32_t mode) { View::UpdateBoneMeshGroups(this, mode); }

void eBone::Refresh() {
  if (Bone::SceneCalls().getState() != 1) return;
  // A tree that belongs to no entity has no entity flag to keep it out of
  // the groups: it is regrouped.
  const eSkeleton* skeleton = GetSkeleton();
  const Bone::eSkeletonOwner* owner = skeleton ? skeleton->GetOwner() : nullptr;
  if (!owner || !(owner->GetOwnerState() & Bone::eSkeletonOwner::StateNoGroupMesh)) {
    // Removal comes first, so that the add pass regroups the subtree from its present state.
    UpdateMeshGroups(eGroupMesh::ModeRemove);
    UpdateMeshGroups(eGroupMesh::ModeAdd);
  }
  // Reached even when the owner's flag skips the regrouping, and covers this bone's own decals
  // only, not those of its children.
  for (ViewEntry& entry : views_) {
    if (auto* decal = dynamic_cast<eDecalView*>(entry.view.Get())) decal->Invalidate();
  }
}

// --- Bounds -----------------------------------------------------------------------------

bool eBone::CollectBounds(Box3& box, bool valid) {
  CollectBoundsInto(box, valid);
  return valid;
}

// `valid` is shared by the whole recursion: the first box found anywhere replaces `box`, later
// ones widen it. Starting with false, x ranges 0..1 and then 2..3 give 0..3, whatever `box` held
// before. If nothing is found, both stay as they were.
bool eBone::CollectBoundsInto(Box3& box, bool& valid) {
  if (!views_.empty()) {
    const Mat34& world = GetWorldMatrix();
    for (ViewEntry& entry : views_) {
      eView* view = entry.view.Get();
      if (!view || view->HasFlag(eView::FlagHidden)) continue;
      Box3 reported;
      const int kind = view->GetBounds(reported, world);
      if (kind == eView::BoundsNone) continue;
      eBoundingBox3 inWorld(reported);
      if (kind == eView::BoundsLocal) inWorld.SetTransformed(reported, world);
      if (valid) {
        box.Merge(inWorld);
      } else {
        box = inWorld;
        valid = true;
      }
    }
  }
  for (tRef<eBone>& child : children_) child->CollectBoundsInto(box, valid);
  return valid;
}

// Has no `valid` flag: every box is merged, so the caller must pass one that already means
// something. Hidden poly views count here, unlike in CollectBoundsInto.
void eBone::CollectMeshBounds(Box3& box) {
  if (!views_.empty()) {
    const Mat34& world = GetWorldMatrix();
    for (ViewEntry& entry : views_) {
      eView* view = entry.view.Get();
      if (!view || view->GetKind() != eView::KindPoly) continue;
      Box3 reported;
      const int kind = view->GetBounds(reported, world);
      if (kind == eView::BoundsNone) continue;
      eBoundingBox3 inWorld(reported);
      if (kind == eView::BoundsLocal) inWorld.SetTransformed(reported, world);
      box.Merge(inWorld);
    }
  }
  for (tRef<eBone>& child : children_) child->CollectMeshBounds(box);
}

void eBone::CollectPolyViews(const eBoundingVolume& volume, std::vector<ePolyView::eDecalTarget>& out) {
  for (ViewEntry& entry : views_) {
    if (auto* poly = dynamic_cast<ePolyView*>(entry.view.Get()))
      poly->CollectDecalTargets(volume, out, GetWorldMatrix());
  }
  for (tRef<eBone>& child : children_) child->CollectPolyViews(volume, out);
}

// Matches bones by name, `source` before `other`; either may be null. A bone found in neither, or
// without a name, keeps its state, but its children are still tried.
void eBone::AdoptPose(eBone* source, eBone* other) {
  if (!name_.IsEmpty()) {
    if (eBone* match = source ? source->FindBone(name_) : nullptr) {
      // A copy: SetWorldMatrix reads this bone's parent, which may be the
      // source's bone's own tree.
      const Mat34 world = match->GetWorldMatrix();
      (void)SetWorldMatrix(world);
    } else if (other && other->FindBone(name_)) {
      SetEnabled(false);
    }
  }
  // Children come after their parent has been placed, since their SetWorldMatrix reads that
  // parent.
  for (tRef<eBone>& child : children_) child->AdoptPose(source, other);
}
