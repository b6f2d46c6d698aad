// A sprite built around a surface that already exists (a shared texture
// page): a fresh bitmap named "noname" with one frame covering the whole
// surface carries the page as its texture, so the page draws like any
// picture of the GUI.
#pragma once

#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"

namespace Bitmap {
struct eCommonPage;
}

namespace ERV {

class eSpriteFromSurface : public eSprite {
 public:
  // The sprite of a page, showing its frame 0; its bitmap blends as the
  // page's kind asks ("alpha": alpha blend, "light": light blend).
  static tRef<eSpriteFromSurface> Make(const Bitmap::eCommonPage& page);
};

}  // namespace ERV
