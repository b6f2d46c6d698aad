// Stands in for the sky's objects (the sky dome, the clouds on water, the
// thunder and the flash overlays) until they are built: the sets that feed
// them change nothing and nothing is drawn. The sky's own files replace this
// one whole.
#include "core/service.h"
#include "scene/environment.h"

namespace Scene::Environment {

namespace {

void NoteSkyMissing() { Core::NoteStandIn("Scene: the sky, the clouds on water and the thunder are not built yet"); }

}  // namespace

void CreateSkyObjects() { NoteSkyMissing(); }
void DestroySkyObjects() {}
void ApplySky(const eSkyParameters& set) {
  (void)set;
  NoteSkyMissing();
}
void ApplyCloudsOnWater(const eCloudsOnWaterParameters& set) { (void)set; }
void ApplyThunder(const eThunderParameters& set) { (void)set; }
void RenderSky(::Render::eContext& context) { (void)context; }
void RenderOverlays(::Render::eContext& context) { (void)context; }

}  // namespace Scene::Environment
