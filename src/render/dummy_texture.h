// The dummy texture that r_modeSimple draws every stage with. The render
// start-up loads it from "/texture/common/dummy" when that image exists and
// the shut-down deletes it; without the image r_modeSimple draws without
// textures.
#pragma once

namespace Render {

class eMaterialTexture;

// The dummy texture, or null.
eMaterialTexture* GetDummyTexture();
void LoadDummyTexture();
// Unloads and deletes it; nothing when there is none.
void DeleteDummyTexture();

}  // namespace Render
