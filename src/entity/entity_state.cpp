// What keeps an entity's views and model in line with its state: showing and
// hiding, refreshing, re-activating, colouring and mesh grouping.
#include <vector>

#include "bone/services.h"
#include "bone/skeleton.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "view/mesh/group_mesh.h"

namespace {

// While the scene is in this state, Refresh does not put the spawned-in-fog mark on an entity.
constexpr int32_t kSceneLoading = 2;

// Copying the grouping to the description's other entities must not start
// again from one of them.
bool g_syncingMeshGroups = false;

}  // namespace

// The hidden bit is the input and the shown bit the result kept from the last call. The view pass
// runs on every call, changed or not, so it has to be harmless when repeated.
void eEntity::UpdateState() {
  const bool shown = !HasState(StateHidden);
  if (shown != HasState(StateShown)) {
    SetState(StateShown, shown);
    Reactivate();
  }
  UpdateQuantable();
  if (!skeleton_) return;
  std::vector<eView*> views;
  skeleton_->CollectAllViews(views);
  if (!shown) {
    for (eView* view : views) {
      // Only a view that is active now gets the suspended mark, so showing the entity later wakes
      // those views and leaves one that was already off alone.
      if (!view->HasFlag(eView::FlagActive)) continue;
      view->SetFlag(eView::FlagSuspended, true);
      view->SetActive(eView::CommandDeactivate);
    }
    skeleton_->LeaveViewPyramid();
  } else {
    for (eView* view : views) {
      if (!view->HasFlag(eView::FlagSuspended)) continue;
      view->SetFlag(eView::FlagSuspended, false);
      view->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
    }
    skeleton_->SetBonesChanged(true);
  }
}

// After a hide the shown bit is already clear, so the call from UpdateState does nothing then.
void eEntity::Reactivate() {
  if (HasState(StateShutDown) || !HasState(StateShown) || !skeleton_) return;
  skeleton_->SetBonesChanged(false);
  skeleton_->SetBonesChanged(true);
}

void eEntity::Refresh() {
  // The mark is only added here, so an entity that later leaves the fog keeps it through further
  // refreshes.
  if (Bone::SceneCalls().getState() != kSceneLoading && !HasState(StateSpawnedInFog) && IsHiddenByFog()) {
    state_ |= StateSpawnedInFog;
  }
  UpdateFogState();
  SendEvent(EventRefresh);
  if (skeleton_) skeleton_->RefreshTexMods(1);
  if (skeleton_) skeleton_->BindViews();
  ApplyColor();
  Reactivate();
  if (skeleton_ && !HasState(StateHidden)) skeleton_->UpdateVolumes(true);
}

void eEntity::ApplyColor() {
  if (!skeleton_) return;
  std::vector<eBone*> bones;
  skeleton_->CollectIkBones(bones);
  const bool spawned = HasState(StateSpawned);
  for (eBone* bone : bones) {
    // A bone's own colour holds until the entity is in the world.
    if (bone->HasFlag(eBone::FlagColorGiven) && !spawned && bone->GetColor() != eBone::kNoColor) continue;
    if (bone->GetColor() == colour_) continue;
    bone->SetColor(colour_);
    bone->Refresh();
  }
}

void eEntity::UpdateMeshGroup() {
  if (skeleton_) skeleton_->UpdateMeshGroups(HasState(StateNoGroupMesh) ? eGroupMesh::ModeRemove : eGroupMesh::ModeAdd);
  if (g_syncingMeshGroups || !Entity::SceneCalls().isMeshGroupSyncOn()) return;
  g_syncingMeshGroups = true;
  const bool noGroup = HasState(StateNoGroupMesh);
  for (eEntity* other : Entity::SceneCalls().getEntities()) {
    // Entities already in the wanted state are passed over. For the others the nested call
    // regroups their own skeleton and then stops at the flag, so the copying stays one level deep.
    if (!other || other == this || other->descName_ != descName_ || other->HasState(StateNoGroupMesh) == noGroup) {
      continue;
    }
    other->SetState(StateNoGroupMesh, noGroup);
    other->UpdateMeshGroup();
  }
  g_syncingMeshGroups = false;
}
