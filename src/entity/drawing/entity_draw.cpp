// Drawing an entity: the level of detail, the opacity (faded where the model
// reaches past the camera's near plane), the lights, the model, and the
// mission editor's marker. What the entity publishes for its views (draw
// state, level) is put back to the defaults before it returns.
#include <algorithm>
#include <cmath>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/thread_manager.h"
#include "entity/drawing/lod_control.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "render/draw_state.h"
#include "render/light_selection.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"

namespace {

// Drawing multiplies the opacity by the z-near fade.
Core::eConsoleVariable r_hideZNearClip("r_hideZNearClip", true);
// The lowest fade, as a fraction of 255.
Core::eConsoleVariable r_zNearClipOpacity("r_zNearClipOpacity", 0.25f);
// Milliseconds for a full fade of 255 steps.
Core::eConsoleVariable r_zNearClipHideMs("r_zNearClipHideMs", 1000);
// Drawing hands the entity's light list to the renderer.
Core::eConsoleVariable r_allowMultipleLights("r_allowMultipleLights", true);

constexpr int kMissionLayer = 2;
constexpr uint32_t kMarkerColour = 0xFF7F0000;
constexpr int32_t kMarkerLayer = 19;

// Whether some part of the box lies on the viewer's side of the
// perspective camera's near plane (the test the occlusion queries make).
bool ReachesPastNearPlane(const Box3& box) {
  const Plane3& near = eCamera::Perspective().GetFrustum().planes[eFrustum::Near];
  const Vec3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);
  const float reach = near.Evaluate(centre) + std::fabs(half.x * near.normal.x) + std::fabs(half.y * near.normal.y) +
                      std::fabs(half.z * near.normal.z);
  return reach > 0.0f;
}

}  // namespace

float eEntity::GetZNearFade(const Box3* box) {
  if (!HasState(StateZNearFade)) return 1.0f;
  Box3 tested(world_.T, world_.T);
  if (box) {
    tested = *box;
  } else if (skeleton_) {
    tested = skeleton_->GetBounds();
  }
  const int64_t now = Platform::QueryPerformanceCounter();
  if (now != fadeTime_) {
    // At least one step, at most a whole fade.
    const int64_t hideMs = std::max(1, r_zNearClipHideMs.GetInt());
    const int64_t elapsedMs = (now - fadeTime_) / std::max<int64_t>(1, Core::GetTicksPerMs());
    const int step = static_cast<int>(std::clamp<int64_t>(elapsedMs * 255 / hideMs, 1, 255));
    if (ReachesPastNearPlane(tested)) {
      const int lowest = static_cast<int>(r_zNearClipOpacity.GetFloat() * 255.0f);
      fade_ = static_cast<uint8_t>(std::clamp(std::max(fade_ - step, lowest), 0, 255));
    } else {
      fade_ = static_cast<uint8_t>(std::min(fade_ + step, 255));
    }
    fadeTime_ = now;
  }
  return static_cast<float>(fade_) / 255.0f;
}

void eEntity::Draw(Render::eContext& context) {
  // A hidden entity is out of the scene's view; drawn directly it shows
  // nothing either.
  if (HasState(StateHidden) || !skeleton_) return;
  const View::eLODLevel* level = &View::LODControl::NoLevel();
  if (const View::eLODClass* lodClass = GetLODClass()) {
    const float distance = std::sqrt(Vec3::DistanceSquared(world_.T, eCamera::Perspective().GetEye()));
    level = &View::LODControl::GetLevel(*lodClass, distance);
    if (level->flags & View::eLODLevel::FlagOff) return;
  }
  Bone::SetDrawLevel(level->number);
  Render::eDrawState& state = Render::GetDrawState();
  if (level->flags & View::eLODLevel::FlagNoFog) state.fog = false;
  if (level->flags & View::eLODLevel::FlagNoGetShadow) state.lodFlags |= Render::eDrawState::LodNoShadowReceiving;
  if (level->flags & View::eLODLevel::FlagNoCastShadow) state.lodFlags |= Render::eDrawState::LodNoShadowCasting;
  float opacity = static_cast<float>(opacity_);
  if (r_hideZNearClip.GetBool()) opacity *= GetZNearFade(nullptr);
  state.overrideAlpha = static_cast<uint8_t>(std::clamp(opacity, 0.0f, 255.0f));
  const Box3& bounds = skeleton_->GetBounds();
  const Vec3 centre((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
                    (bounds.min.z + bounds.max.z) * 0.5f);
  Render::SelectLights(bounds, centre, std::sqrt(Vec3::DistanceSquared(bounds.min, bounds.max)) * 0.5f, lights_);
  if (r_allowMultipleLights.GetBool()) state.lights = &lights_;
  // The camera-clip flag: its views draw with the clip shaders while the
  // entity reaches outside the player's clip region.
  state.insideClipRegion = Entity::SceneCalls().isOutsidePatherArea(bounds);

  skeleton_->Draw(context);

  Render::ResetDrawState();
  Bone::SetDrawLevel(0);

  if (Entity::SceneCalls().getEditingLayer() == kMissionLayer && GetLayer() == kMissionLayer) {
    const float radius = GetRadius();
    const float height = radius + 20.0f;
    eShapeArea marker;
    marker.Create(eBoundingCircle2(Vec2(world_.T.x, world_.T.y), std::max(radius, 20.0f) / 3.0f));
    marker.SetHeight(world_.T.z + height).SetColor(kMarkerColour);
    marker.onGround = false;
    marker.Draw(context, kMarkerLayer);
    Render::DrawLine(context, world_.T, Vec3(world_.T.x, world_.T.y, world_.T.z + height), kMarkerColour, kMarkerLayer);
  }
}
