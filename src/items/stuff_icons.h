// Stuff icons: the small pictures with which the inventory and weapon panels
// show items. They are no files: each is rendered on demand from the 3D
// preview of the stuff's world entity, at twice its size into one 512 x 512
// render target, scaled down by 2 with the box filter into a texture of its
// own, and kept in a cache, one per stuff and variant, until the cache is
// emptied (the console command "ui_clearStuffViewManager", or event 1010
// while a scene is torn down, before the stuffs themselves go).
//
// Variants and sizes: 0 is the stuff's inventory size in cells times the
// interface's cell size (preview "stuff"); 1 is 115 x 43 ("stuff_primary");
// 2 is 71 x 43 ("stuff_secondary"); any other is an empty picture.
//
// Rendering never touches the game's random sequence: the interface's
// generator is current meanwhile, and the game generator's state is put
// back also when rendering throws. With dbg_stuffView set, every new icon
// also leaves debug pictures in the screenshots folder: the target, the
// icon, and the triangle, linear and point copies (made on scratch
// surfaces: the icon itself always keeps the box copy).
//
// Main thread only (the interface's drawing).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/eventable.h"
#include "core/rect.h"
#include "platform/counted_ref.h"
#include "render/image/target_manager.h"
#include "render/sprite/sprite.h"

class eStuff;

namespace Stuff {

class eViewManager : public eEventable {
 public:
  static constexpr int kTargetSide = 512;
  static constexpr int kEventWorldDestroyed = 1010;
  // The box filter of the copy, and the debug copies' filters.
  static constexpr uint32_t kFilterBox = 5;
  static constexpr uint32_t kFilterTriangle = 4;
  static constexpr uint32_t kFilterLinear = 3;
  static constexpr uint32_t kFilterPoint = 2;

  // The one manager, made on first use and subscribed to event 1010.
  static eViewManager& Get();

  // The cached icon of the pair, rendered on the first request; null for a
  // null stuff.
  eSprite* GetIcon(const eStuff* stuff, int32_t variant);
  // Forgets every icon: later requests render anew.
  void Clear();
  void HandleEvent(eEvent& event) override;

  size_t GetIconCount() const { return icons_.size(); }
  // The icon's size in pixels for the variant (0 x 0 for an unknown one).
  static tPoint2<int> IconSize(const eStuff& stuff, int32_t variant);
  // The 512 x 512 target the icons are rendered into (null before the
  // render targets are made).
  Render::eTarget* GetTarget() { return target_.GetTarget(); }

 private:
  struct eIcon {
    const eStuff* stuff = nullptr;  // not owned: the cache is emptied before the stuffs go
    int32_t variant = 0;
    tRef<eSprite> sprite;
  };

  eViewManager();
  ~eViewManager() override;

  tRef<eSprite> MakeIcon(const eStuff& stuff, int32_t variant);
  // Draws the stuff's entity into the target's rectangle (0, 0, size).
  void RenderPreview(const eStuff& stuff, int32_t variant, Render::eTarget& target);
  void SaveDebugPictures(Render::eTarget& target, eSprite& icon, const Rect& source);

  Render::eTargetManager::eHandle target_{{kTargetSide, kTargetSide}, true};
  std::vector<std::unique_ptr<eIcon>> icons_;
};

// The icon of the stuff in that variant (above); null for a null stuff.
eSprite* GetIcon(const eStuff* stuff, int32_t variant);

}  // namespace Stuff
