/*
 * Keeps sprites pinned to world points in one deque and projects each point afresh on every Draw,
 * so a marker follows its point as the camera moves. Holes are refilled in place and only the tail
 * is trimmed, so a reference returned by Add stays valid while its sprite is listed.
 */
#include "view/screen_sprites.h"

#include <cmath>

#include "math/mat44.h"
#include "math/vec2.h"
#include "math/vec4.h"
#include "render/camera.h"
#include "render/layer_registry.h"

namespace {

float KeepAwayFromZero(float w) {
  // The sign is kept: -0.000002 becomes -0.00001, so the quotients do not flip to the opposite
  // side of the screen.
  constexpr float kMinW = 0.00001f;
  return std::fabs(w) < kMinW ? std::copysign(kMinW, w) : w;
}

}  // namespace

Vec3 ProjectToScreen(const Vec3& point, const Mat44& viewProjection, const Vec2& viewport) {
  Vec4 clip;
  Mat44::TransformPoint(clip, point, viewProjection);
  const float w = KeepAwayFromZero(clip.w);
  const Vec3 device(clip.x / w, clip.y / w, clip.z / w);
  // Device y points up, hence the flip: on an 800 by 600 viewport, device (0.5, 0.5) lands at
  // (600, 150).
  return Vec3((device.x + 1.0f) * 0.5f * viewport.x, (1.0f - device.y) * 0.5f * viewport.y, device.z);
}

ScreenSpriteList& ScreenSpriteList::Get() {
  static ScreenSpriteList list;
  return list;
}

// Duplicates are not looked for: a sprite added twice draws twice and needs two Remove calls.
ScreenSpriteList::eEntry& ScreenSpriteList::Add(eSprite* sprite, const Vec3& point) {
  // An empty entry in the middle is taken first: markers shown and hidden
  // in turn would otherwise leave a hole each time, all walked every frame.
  for (eEntry& entry : entries_) {
    if (entry.sprite) continue;
    entry = {point, tRef<eSprite>(sprite)};
    return entry;
  }
  entries_.push_back({point, tRef<eSprite>(sprite)});
  return entries_.back();
}

void ScreenSpriteList::Remove(const eSprite* sprite) {
  if (eEntry* entry = Find(sprite)) entry->sprite.Reset();
  while (!entries_.empty() && !entries_.back().sprite) entries_.pop_back();
}

ScreenSpriteList::eEntry* ScreenSpriteList::Find(const eSprite* sprite) {
  for (eEntry& entry : entries_) {
    // Testing for a held sprite first makes a null argument find nothing instead of a hole.
    if (entry.sprite && entry.sprite.Get() == sprite) return &entry;
  }
  return nullptr;
}

void ScreenSpriteList::Draw(Render::eContext& context) {
  const eCamera& camera = eCamera::Perspective();
  for (eEntry& entry : entries_) {
    if (!entry.sprite) continue;
    Mat34 placement = Mat34::Identity;
    placement.T = ProjectToScreen(entry.point, camera.GetViewProjection(), camera.GetViewport());
    entry.sprite->Draw(context, Render::LAYER_DIALOG, placement, nullptr);
  }
}
