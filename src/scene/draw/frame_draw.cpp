// One frame of the scene: the visible models gathered from the view
// pyramid, the reflected ones and the shadow casters drawn once each with
// their passes, then the batched meshes, the diagnostics, the screen
// sprites, the environment, the particles, the projectiles and the debug
// lines (see frame_draw.h).
#include "scene/draw/frame_draw.h"

#include <algorithm>
#include <mutex>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/render_thread.h"
#include "core/service.h"
#include "entity/drawing/view_pyramid.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_heightmap_extender.h"
#include "entity/services.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/haze.h"
#include "render/occlusion.h"
#include "render/pass_state.h"
#include "render/scene_services.h"
#include "render/shadow/shadow_map.h"
#include "render/sprite/sprite.h"
#include "render/water_reflection.h"
#include "scene/actor_services.h"
#include "scene/draw/debug_draw.h"
#include "scene/draw/draw_services.h"
#include "scene/environment/environment.h"
#include "scene/files/screenshot_view.h"
#include "scene/play/fog_of_war.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"
#include "view/mesh/group_mesh.h"
#include "view/particle/particle_manager.h"
#include "view/screen_sprites.h"
#include "view/services.h"
#include "view/view.h"

namespace {

// Actors keep full opacity instead of fading by attitude.
Core::eConsoleVariable r_preserveEntityOpacity("r_preserveEntityOpacity", 0);
// The terrain diagnostic mode: 1 the visibility grid, 2 and up the
// heightmap's lines in colour mode (mode - 2).
Core::eConsoleVariable v_hmapMode("v_hmapMode", 0);

constexpr int32_t kPictureLayer = 20;
// The actor flag of models that stay opaque through the fog.
constexpr uint32_t kActorFullOpacity = 0x4000;

// The frame's lists, kept between frames so that their storage is reused.
struct eFrameLists {
  std::vector<eSkeleton*> visible;
  std::vector<eSkeleton*> reflected;
  std::vector<eView*> casters;
  Scene::eDrawList drawList;
};
eFrameLists& FrameLists() {
  static auto* lists = new eFrameLists;
  return *lists;
}

eGameEntity* OwnerOf(const eSkeleton& model) { return dynamic_cast<eGameEntity*>(model.GetOwner()); }

// The holder of a linked entity, else the entity.
eGameEntity* HolderOf(eGameEntity& entity) {
  eGameEntity* parent = entity.GetLinker().GetParent();
  return parent ? parent : &entity;
}

// The screenshot picture over the whole viewport, and nothing else.
void DrawPicture(Render::eContext& context, eSprite& picture) {
  picture.UpdateFrame();
  // A context not bound to a target yet shows the scene camera's view.
  Rect viewport = context.GetViewport();
  if (viewport.right <= viewport.left || viewport.bottom <= viewport.top) {
    const Vec2 size = eCamera::Perspective().GetViewport();
    viewport = Rect(0, 0, static_cast<int32_t>(size.x), static_cast<int32_t>(size.y));
  }
  const Rect& frame = picture.GetFrame().rect;
  const int32_t width = frame.right - frame.left;
  const int32_t height = frame.bottom - frame.top;
  if (width > 0 && height > 0) {
    picture.ApplyBlockParam(8, static_cast<float>(viewport.right - viewport.left) / static_cast<float>(width));
    picture.ApplyBlockParam(9, static_cast<float>(viewport.bottom - viewport.top) / static_cast<float>(height));
  }
  Mat34 at = Mat34::Identity;
  at.T = Vec3(static_cast<float>(viewport.left), static_cast<float>(viewport.top), 0.0f);
  picture.Draw(context, kPictureLayer, at, nullptr);
}

// The terrain diagnostics: the land editor's display mode, else v_hmapMode.
void DrawTerrainDiagnostics(Render::eContext& context, eGameEntity* land) {
  int32_t mode = Scene::EditorDrawCalls().getLandDisplayMode();
  if (mode == 0) mode = v_hmapMode.GetInt();
  if (mode == 1) {
    Scene::PerceptionDrawCalls().drawGrid(context);
  } else if (mode >= 2) {
    const Core::eConsoleVariable* landSwitch = Core::FindVariable("v_hmapLand");
    const Entity::eLandHeightmapExtender* extender = land ? Entity::eLandHeightmapExtender::Find(land) : nullptr;
    if (landSwitch && landSwitch->GetInt() != 0 && extender && extender->GetHeightmap()) {
      extender->GetHeightmap()->DebugDraw(context, Vec3(0.0f, 0.0f, 0.0f), mode - 2);
    } else if (eTerritory* territory = Scene::GetCurrentTerritory()) {
      territory->DebugDraw(context, mode - 2);
    }
  }
}

}  // namespace

// --- The draw list ---------------------------------------------------------------------------

namespace Scene {

void eDrawList::Add(eSkeleton* model, uint32_t passes) {
  if (model) entries_.push_back(eDrawEntry{model, passes});
}

void eDrawList::AddView(eView* view, uint32_t passes) {
  if (!view || !view->GetOwner()) return;
  Add(dynamic_cast<eSkeleton*>(view->GetOwner()->GetRoot()), passes);
}

void eDrawList::SortAndMerge() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const eDrawEntry& a, const eDrawEntry& b) {
    return a.model->GetSerial() < b.model->GetSerial();
  });
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (kept > 0 && entries_[kept - 1].model == entries_[i].model) {
      entries_[kept - 1].passes |= entries_[i].passes;
    } else {
      entries_[kept++] = entries_[i];
    }
  }
  entries_.resize(kept);
}

uint32_t HighlightFor(eGameEntity& entity, bool unitSwitch, bool itemSwitch, const eEntity* selected) {
  eGameEntity* holder = HolderOf(entity);
  eActor* actor = ActorCalls().fromEntity(holder);
  const bool unit = unitSwitch && actor && (ActorCalls().getVitalityState(holder) & 3u) != 0;
  const bool item = itemSwitch && !actor && Entity::ItemCalls().holdsItem(holder);
  if (!unit && !item) return 0;
  if (selected == holder) return kHighlightSelected;
  if (item) return kHighlightOther;
  const ePlayerId player(ActorCalls().getPlayer(actor));
  return GetPlayerRelation(GetCurrentPlayer(), player) == RelationAlly ? kHighlightOwn : kHighlightOther;
}

void ApplyOpacity(eGameEntity& entity, bool fogOfWar) {
  eGameEntity* outermost = Entity::GetOutermostHolder(&entity);
  const eActor* actor = outermost ? ActorCalls().fromEntity(outermost) : nullptr;
  if (!actor) return;
  const int32_t mode = ActorDrawCalls().getOpacityMode(actor);
  if (mode == 1) {
    entity.SetOpacity(ActorDrawCalls().getAlpha(actor));
  } else if (mode == 2 && r_preserveEntityOpacity.GetInt() == 0) {
    uint8_t alpha = 255;
    if (fogOfWar && PerceptionDrawCalls().isSeen(&entity) && !(ActorCalls().getFlags(actor) & kActorFullOpacity)) {
      const float attitude = ActorDrawCalls().getAttitude(actor, GetCurrentPlayer().Get());
      alpha = static_cast<uint8_t>(std::clamp(attitude, 0.0f, 1.0f) * 255.0f);
    }
    entity.SetOpacity(alpha);
  }
}

int32_t GetFrameNumber() {
  const eScene* scene = GetCurrent();
  return scene ? scene->GetFrameNumber() : 0;
}

}  // namespace Scene

// --- The scene's frame -----------------------------------------------------------------------

bool eScene::GatherVisibleViews(int32_t x, int32_t y, int32_t level, eViewQuery& query) {
  SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::eViewPyramid::Get();
  if (pyramid.Levels() == 0 || level < 0 || level > pyramid.Finest()) return false;
  SpatialPyramid::View::eNode& node = pyramid.NodeAt(level, x, y);
  SpatialPyramid::View::eNodeHalf& part = node.halves[0];
  if (part.count == 0) return false;
  if (!query.frustum.IntersectsBox(part.box)) return false;
  // A cell found occluded hides everything below it; the state is put back
  // when the cell is left.
  const bool wasOccluded = query.occluded;
  if (query.occlusion && !query.occluded) query.occluded = node.IsOccluded(0);
  part.marked = 0;
  if (level == pyramid.Finest()) {
    for (const SpatialPyramid::View::eLeafEntry& entry : pyramid.LeafAt(x, y).entries) {
      // With the haze on, what lies beyond its end is hidden in it.
      if (!Render::IsBoxVisibleHazed(query.frustum, entry.box)) continue;
      if (query.occlusion && query.occluded) continue;
      query.out.push_back(entry.skeleton);
      part.marked = 1;
    }
  } else {
    for (int32_t i = 0; i < 4; ++i) {
      if (GatherVisibleViews(2 * x + i % 2, 2 * y + i / 2, level + 1, query)) part.marked = 1;
    }
  }
  query.occluded = wasOccluded;
  return part.count != 0 && part.marked != 0;
}

void eScene::RefreshPlayerVisibility() {
  for (const tRef<eGameEntity>& entity : entities_) {
    entity->UpdateFogState();
    entity->SetState(eEntity::StateShownThroughFog, entity->IsShownThroughFog());
  }
}

void eScene::Draw(Render::eContext& context) {
  // The frame never overlaps a quant: a draw entered from inside one is a
  // fault of its caller and draws nothing.
  if (inQuant_) {
    ERROR_WARNING("The scene was asked to draw inside a quant: the frame is skipped");
    return;
  }
  const std::lock_guard<std::recursive_mutex> lock(Core::GetRenderLock());

  if (eSprite* picture = Scene::eScreenShotView::Get().GetSprite()) {
    DrawPicture(context, *picture);
    return;
  }
  if (Render::GetHaze().enabled) Render::GetHaze().Update();
  ++frame_;
  const bool fogOfWar = Scene::FogOfWar::IsOn();

  if (Scene::PerceptionDrawCalls().usesOccluders()) Scene::PerceptionDrawCalls().updateHiddenMarks();

  const bool unitHighlight = Scene::GameControlDrawCalls().isUnitHighlightOn();
  const bool itemHighlight = Scene::GameControlDrawCalls().isItemHighlightOn();
  const eEntity* selected = unitHighlight || itemHighlight ? Scene::GameControlDrawCalls().getSelectedUnit() : nullptr;
  Render::Occlusion::CollectResults();
  eFrameLists& lists = FrameLists();
  const eCamera& camera = eCamera::Perspective();
  // The skeletons that moved, were shown again or changed their bones take
  // their places in the pyramid before it is walked. Unforced, an update
  // waits for its period of game time; where game time stands still (the
  // editor, a paused game) that period never comes round, and a skeleton
  // shown again would never be put back: a frame at the same game time as
  // the last forces the update.
  const int32_t now = Core::GetTime();
  SpatialPyramid::eViewPyramid::Get().ProcessMoved(movedUpdateTime_ == now);
  movedUpdateTime_ = now;
  lists.visible.clear();
  eViewQuery query{camera.GetFrustum(), Render::Occlusion::IsSupported(), false, lists.visible};
  (void)GatherVisibleViews(0, 0, 0, query);
  if (land_ && land_->GetSkeleton()) lists.visible.push_back(land_->GetSkeleton());

  Scene::eDrawList& list = lists.drawList;
  list.Clear();
  for (eSkeleton* model : lists.visible) list.Add(model, Render::PASS_NORMAL);
  // Models the water mirrors draw in the normal pass while the reflection
  // is active: their producers hand the reflection its copies.
  eTerritory* territory = Scene::GetCurrentTerritory();
  if (territory && Render::WaterReflection::Activate(territory->GetWaterLevel())) {
    lists.reflected.clear();
    eViewQuery mirrored{Render::WaterReflection::GetCamera().GetFrustum(), false, false, lists.reflected};
    (void)GatherVisibleViews(0, 0, 0, mirrored);
    for (eSkeleton* model : lists.reflected) list.Add(model, Render::PASS_NORMAL);
  } else {
    Render::WaterReflection::Deactivate();
  }
  if (Render::Shadow::IsRunning() && Render::Shadow::GetType() > 1) {
    lists.casters.clear();
    Render::Shadow::CollectBoxes(context, lists.casters);
    for (eView* view : lists.casters) list.AddView(view, Render::PASS_SHADOW);
  }
  list.SortAndMerge();

  const uint32_t savedMask = Render::GetPassMask();
  for (const Scene::eDrawEntry& entry : list.GetEntries()) {
    eGameEntity* entity = OwnerOf(*entry.model);
    if (!entity || !entity->HasState(eEntity::StateShown) || entity->HasState(eEntity::StateHidden) ||
        !entity->HasState(eEntity::StateShownThroughFog)) {
      continue;
    }
    uint32_t mask = entry.passes;
    if (fogOfWar && Scene::PerceptionDrawCalls().isFogged(entity)) mask |= Render::PASS_FOG;
    (void)Render::SetPassMask(mask);
    Render::GetDrawState().highlight = Scene::HighlightFor(*entity, unitHighlight, itemHighlight, selected);
    Scene::ApplyOpacity(*entity, fogOfWar);
    entity->Draw(context);
    Render::GetDrawState().highlight = 0;
  }
  (void)Render::SetPassMask(savedMask);
  eGroupMesh::DrawAll(context);

  DrawTerrainDiagnostics(context, land_.Get());
  for (const Scene::eDrawEntry& entry : list.GetEntries()) {
    if (!(entry.passes & Render::PASS_NORMAL)) continue;
    eGameEntity* entity = OwnerOf(*entry.model);
    if (!entity) continue;
    Scene::DebugDrawView(context, *entity);
    Scene::DebugDrawGameEntity(context, *entity);
    if (eActor* actor = Scene::ActorCalls().fromEntity(entity)) Scene::DebugDrawActor(context, *entity, actor);
  }
  Scene::DebugDrawWorld(context);

  ScreenSpriteList::Get().Draw(context);
  Scene::Environment::Render(context);
  if (eParticleManager* particles = eParticleManager::Current()) particles->Draw(context);
  Scene::ItemDrawCalls().drawProjectiles(context);
  for (int i = 0; i < 3; ++i) {
    if (eLineMesh* lines = Scene::GetDebugLineMesh(i)) (void)lines->Flush(context);
  }
  // The fog-of-war layer draws itself while the fog is on, over what the
  // player's units see.
  if (fogOfWar) Scene::PerceptionDrawCalls().drawFog(context);
}

namespace {

const Core::tBinding g_frameNumber(Render::Services::Scene().getFrameNumber, &Scene::GetFrameNumber);
const Core::tBinding g_frame(View::SceneCalls().getFrame, &Scene::GetFrameNumber);

}  // namespace
