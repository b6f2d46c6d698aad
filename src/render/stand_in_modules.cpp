// The render modules that the start-up and shut-down call but that are not
// built yet: shadows, bloom, post-processing, the fog-of-war overlay,
// occlusion culling, the water reflection's target and the render-target
// manager. Each does the least its caller needs
// (nothing: there is nothing to make, release or choose) and says so once in
// the log (Core::NoteStandIn); the module that is built replaces its lines
// here.
#include <cstdint>
#include <string>

#include "core/service.h"
#include "render/bloom.h"
#include "render/fog_overlay.h"
#include "render/image/target_manager.h"
#include "render/occlusion.h"
#include "render/post_process.h"
#include "render/shadow/shadow_map.h"
#include "render/water_reflection.h"

namespace Render {

namespace Shadow {
int32_t Init(bool) {
  Core::NoteStandIn("Render: shadow maps are not built yet: no shadows are drawn");
  return 0;
}
void Shutdown() { Core::NoteStandIn("Render: shadow maps are not built yet: no shadow resources to release"); }
int32_t GetType() { return 0; }
bool HasDepthTexture() { return false; }
bool HasSecondDepthTexture() { return false; }
void BindShadowMap() {
  Core::NoteStandIn("Render: shadow maps are not built yet: receivers draw without a shadow map");
}
void UnbindShadowMap() {}
}  // namespace Shadow

namespace Bloom {
void Init() { Core::NoteStandIn("Render: bloom is not built yet: no bloom chain or shaders"); }
void Shutdown() { Core::NoteStandIn("Render: bloom is not built yet: no bloom chain or shaders to release"); }
}  // namespace Bloom

namespace PostProcess {
void Init() { Core::NoteStandIn("Render: post-processing is not built yet: no blur or luminance shaders"); }
void Shutdown() {
  Core::NoteStandIn("Render: post-processing is not built yet: no blur or luminance shaders to release");
}
}  // namespace PostProcess

namespace Fog {
void CreateOverlay() { Core::NoteStandIn("Render: the fog-of-war overlay is not built yet: no overlay"); }
void ReleaseOverlay() { Core::NoteStandIn("Render: the fog-of-war overlay is not built yet: no overlay to release"); }
}  // namespace Fog

namespace Occlusion {
void Init() { Core::NoteStandIn("Render: occlusion culling is not built yet: every object is drawn"); }
void Shutdown() { Core::NoteStandIn("Render: occlusion culling is not built yet: no queries or shaders to release"); }
}  // namespace Occlusion

namespace WaterReflection {
void CreateTarget() { Core::NoteStandIn("Render: water reflection is not built yet: no reflection target"); }
void ReleaseTarget() {
  Core::NoteStandIn("Render: water reflection is not built yet: no reflection target to release");
}
eSurface* GetTargetSurface() {
  Core::NoteStandIn("Render: water reflection is not built yet: water reflects no target");
  return nullptr;
}
}  // namespace WaterReflection

void eTargetManager::ReleaseAll() {
  Core::NoteStandIn("Render: render targets are not built yet: no target to release");
}

}  // namespace Render
