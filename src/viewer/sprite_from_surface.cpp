/*
 * Wraps a shared page in a one-frame bitmap and a sprite with its own material; a page without a
 * surface yields a sprite with no bitmap.
 */
#include "viewer/sprite_from_surface.h"

#include "render/image/bitmap.h"
#include "render/image/bitmap_manager.h"
#include "render/material/material.h"
#include "render/surface.h"

namespace ERV {

tRef<eSpriteFromSurface> eSpriteFromSurface::Make(const Bitmap::eCommonPage& page) {
  tRef<eSpriteFromSurface> sprite(new eSpriteFromSurface(), kAdoptRef);
  sprite->CreateMaterial(0);
  if (!page.surface) return sprite;
  tRef<eBitmap> bitmap(new eBitmap(eResourceName("noname"), false), kAdoptRef);
  uint32_t flags = bitmap->GetFlags();
  if (page.group.GetText() == "alpha") {
    flags |= 0x30;
  } else if (page.group.GetText() == "light") {
    flags = (flags | 0x10) & ~0x20u;
  }
  // Set before SetBitmap, which takes the blend from the bitmap. Groups other than "alpha" and
  // "light" keep the flags the new bitmap started with.
  bitmap->SetFlags(flags);
  const tPoint2<int>& size = page.surface->GetSize();
  const Rect whole(0, 0, size.x, size.y);
  bitmap->AddFrame({0, {0, 0}, whole, ""});
  bitmap->PlaceOnCommonTexture(tRef<Render::eSurface>(page.surface), {whole});
  // The material takes the bitmap and its blend.
  sprite->GetMaterial()->SetBitmap(bitmap.Get(), eBitmap::KindInterface);
  sprite->SetCurrentFrame(0);
  return sprite;
}

}  // namespace ERV
