// The view of a flying projectile and of its tail, read alike by projectile
// stuffs ("View") and bullet weapons ("bullet_view"):
//
//   {View "shell/he" {tail "trail/smoke" "nozzle"}}
//
// The tail block names its view and, optionally, the bone tag it hangs
// from ("root" when it names none).
#pragma once

#include <string>

#include "core/tag.h"

class eSDLReader;

namespace Stuff {

struct eProjectileView {
  std::string view;
  std::string tailView;
  eTag tailTag;
};

// The view name, normalised, then an optional {tail "view" ["tag"]} block;
// another word than "tail" is "unexpected token".
void ReadProjectileView(eProjectileView& view, eSDLReader& reader);

}  // namespace Stuff
