#include "scene/files/screenshot_view.h"

#include <atomic>

#include "core/console.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"

namespace Scene {

namespace {

std::atomic<eScreenShotView::ePathSource> g_pathSource{nullptr};

// The scene's debug view reads these by name: the land entity's heightmap in
// the terrain diagnostic modes instead of the territory's, and the labels of
// entities whose descriptions come from old mod folders (at 2).
Core::eConsoleVariable s_hmapLand("v_hmapLand", 0);
Core::eConsoleVariable s_oldResources("v_oldResources", 1);

// Made while the program starts, so that it hears the first save.
const eScreenShotView& g_screenShotView = eScreenShotView::Get();

}  // namespace

void eScreenShotView::SetPathSource(ePathSource source) { g_pathSource.store(source); }

eScreenShotView& eScreenShotView::Get() {
  // Never destroyed: the events may still reach it during shut-down.
  static auto* view = new eScreenShotView;
  return *view;
}

eScreenShotView::eScreenShotView() {
  Subscribe(kEventSaveBegins);
  Subscribe(kEventSaveEnds);
}

eScreenShotView::~eScreenShotView() = default;

void eScreenShotView::HandleEvent(eEvent& event) {
  if (event.id == kEventSaveEnds) {
    sprite_.Reset();
    return;
  }
  if (event.id != kEventSaveBegins) return;
  sprite_.Reset();
  const ePathSource source = g_pathSource.load();
  if (!source) return;
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->Load(source() + ".jpg", eSprite::KindInterface, eSprite::FlagRealTime);
  if (Render::eMaterial* material = sprite->GetMaterial()) material->flags |= Render::eMaterial::FlagFiltered;
  sprite_ = std::move(sprite);
}

eSprite* eScreenShotView::GetSprite() const { return sprite_.Get(); }

}  // namespace Scene
