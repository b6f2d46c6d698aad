// Screen sprites: sprites anchored at world points and drawn flat on the
// screen, on the dialog layer, once per frame by the scene's drawing. The
// sniping aimer shows its aim marker this way. One list for the program; it
// holds a reference to each sprite until the sprite is removed.
#pragma once

#include <deque>

#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"

namespace Render {
class eContext;
}

class ScreenSpriteList {
 public:
  struct eEntry {
    Vec3 point;
    tRef<eSprite> sprite;  // null: removed
  };

  // The program's list.
  static ScreenSpriteList& Get();

  // Fills the first empty entry, or appends one; it stays where it is until
  // removed.
  eEntry& Add(eSprite* sprite, const Vec3& point);
  // The first entry holding the sprite lets it go and stays empty; empty
  // entries at the end of the list are dropped.
  void Remove(const eSprite* sprite);
  // The first entry holding the sprite, or null.
  eEntry* Find(const eSprite* sprite);
  // Each sprite at its point projected through the main camera onto the
  // screen.
  void Draw(Render::eContext& context);
  // Lets every sprite go.
  void Clear() { entries_.clear(); }

  const std::deque<eEntry>& GetEntries() const { return entries_; }

 private:
  std::deque<eEntry> entries_;
};

// Where the world point lies on the screen (pixels, y down) for a
// view-projection matrix and a viewport size; w is kept at least 0.00001
// from zero.
Vec3 ProjectToScreen(const Vec3& point, const Mat44& viewProjection, const Vec2& viewport);
