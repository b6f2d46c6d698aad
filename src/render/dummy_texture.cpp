#include "render/dummy_texture.h"

#include "render/stand_in.h"

namespace Render {

eMaterialTexture* GetDummyTexture() {
  static const bool noted =
      NoteStandIn("Render: the render start-up is not built yet: no dummy texture, r_modeSimple draws untextured");
  (void)noted;
  return nullptr;
}

}  // namespace Render
