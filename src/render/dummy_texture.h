// The dummy texture that r_modeSimple draws every stage with, which the
// render start-up loads from "/texture/common/dummy" when that image exists.
// The render start-up is not built yet: until it is there is none, said once
// in the log, and r_modeSimple draws without textures.
#pragma once

namespace Render {

class eMaterialTexture;

// The dummy texture, or null.
eMaterialTexture* GetDummyTexture();

}  // namespace Render
