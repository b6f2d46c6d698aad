// The texture picker of the FX editor: a texture parameter of a definition
// is browsed in the texture picker opened on the effects' texture folder,
// with names that may be given relative to the substitution folder, since
// an effect's textures are searched there while it is read.
#pragma once

#include <cstdint>

#include "dda/item_presentation.h"

namespace EFX {

class eItemPresentationTextureBrowser : public DDA::eItemPresentationExtended {
 public:
  // The folder the picker starts in.
  static constexpr const char* kRootFolder = "/texture/fx/";

  // The one program-wide object the texture parameters' hints name.
  static const eItemPresentationTextureBrowser& Get();

  // Opens "texture_browser" on the desktop, rooted in the effects' texture
  // folder with substitution names on; null when no such picker exists.
  eDialog* Open(const DDA::eParamHints& hints, intptr_t argument) const override;
};

}  // namespace EFX
