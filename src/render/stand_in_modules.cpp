// The render modules that the start-up and shut-down call but that are not
// built yet: shadows, bloom, post-processing, the fog-of-war overlay, the
// material kind list's device notifications, occlusion culling, the water
// reflection's target, the render-target manager and the video options'
// apply operations; and the device checks that the option enumerations ask
// the renderer for. Each does the least its caller needs (nothing: there is
// nothing to make or release; every option choice supported) and says so
// once in the log (Core::NoteStandIn); the module that is built replaces its
// lines here.
#include <cstdint>

#include "core/service.h"
#include "dda/services.h"
#include "render/bloom.h"
#include "render/fog_overlay.h"
#include "render/image/target_manager.h"
#include "render/material/material.h"
#include "render/occlusion.h"
#include "render/post_process.h"
#include "render/shadow/shadow_map.h"
#include "render/video_options.h"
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

// The list of material kinds comes with the material files; until then the
// simple family, the one kind that keeps shaders, is told directly.
void eMaterial::NotifyDeviceCreated() {
  Core::NoteStandIn("Render: the material kind list is not built yet: only the simple family is notified");
  DeviceNotify(true);
}
void eMaterial::NotifyDeviceLost() {
  Core::NoteStandIn("Render: the material kind list is not built yet: only the simple family is notified");
  DeviceNotify(false);
}

namespace Occlusion {
void Init() { Core::NoteStandIn("Render: occlusion culling is not built yet: every object is drawn"); }
void Shutdown() { Core::NoteStandIn("Render: occlusion culling is not built yet: no queries or shaders to release"); }
}  // namespace Occlusion

namespace WaterReflection {
void CreateTarget() { Core::NoteStandIn("Render: water reflection is not built yet: no reflection target"); }
void ReleaseTarget() {
  Core::NoteStandIn("Render: water reflection is not built yet: no reflection target to release");
}
}  // namespace WaterReflection

void eTargetManager::ReleaseAll() {
  Core::NoteStandIn("Render: render targets are not built yet: no target to release");
}

// The video options keep the settings at their start values until they are
// built (video_settings.h says so when they are first read).
void ApplyFilteringOption() { Core::NoteStandIn("Render: video options are not built yet: none is applied"); }
void ApplyBloomOption() {}
void ApplyGammaOptions() {}
void ApplyDetailOption() {}
void ApplyBumpOptions() {}
void ApplyShaderVersionOption() {}
void ApplyModelQualityOption() {}
void ApplyGrassOption() {}
void ApplyClipDistanceOption() {}
void ApplyFxQualityOption() {}
void ApplyLightsQualityOption() {}
void ApplyWaterReflectionOption() {}

namespace {

// The option enumerations hide what the device cannot do. The material
// capabilities that decide it are not built yet, so every multisample type,
// shadow type and shader version is offered.
bool SupportsEveryChoice(int32_t) {
  Core::NoteStandIn(
      "Render: the video options' device checks are not built yet: every multisample type, shadow type and shader "
      "version counts as supported");
  return true;
}

const Core::tBinding g_supportsMultisample(DDA::Services::Render().supportsMultisample, &SupportsEveryChoice);
const Core::tBinding g_supportsShadowType(DDA::Services::Render().supportsShadowType, &SupportsEveryChoice);
const Core::tBinding g_supportsShaderVersion(DDA::Services::Render().supportsShaderVersion, &SupportsEveryChoice);

}  // namespace

}  // namespace Render
