/*
 * Keeps the sky's objects in one holder and carries the environment's parameter sets and draw
 * calls to them. CreateSkyObjects fills the holder, the Apply functions hand a set to its object,
 * and the render functions queue what that object draws. Each of these forwarders does nothing
 * while its object is absent, so a set applied before CreateSkyObjects is dropped and has to be
 * applied again afterwards. The renderer and the views come in through two bindings instead of
 * calling by name.
 */
#include "scene/environment/sky.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/camera.h"
#include "render/lights.h"
#include "render/pass_state.h"
#include "render/scene_services.h"
#include "render/sprite/sprite.h"
#include "scene/environment/environment.h"
#include "scene/environment/sky_effects.h"
#include "scene/environment/thunder.h"
#include "scene/terrain/territory.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"
#include "view/services.h"

namespace Scene::Environment {
namespace {

// The narrowest dome that can be scaled to the radius.
constexpr float kNarrowestDome = 0.00001f;
// The global texture's bitmap kind and load flags (fit the first frame,
// built on first use).
constexpr uint32_t kGlobalTextureKind = 1;
constexpr uint32_t kGlobalTextureFlags = 3;
constexpr int kSkyDeviceLost = 103;
constexpr int kSkyDeviceRestored = 104;

// The sky's objects, from CreateSkyObjects to DestroySkyObjects.
struct eSkyObjects {
  // Members are destroyed in reverse order of declaration, so thunder goes first and the dome
  // last, the same order as in DestroySkyObjects.
  std::unique_ptr<eSkyDome> dome;
  std::unique_ptr<eCloudsOnWater> clouds;
  std::unique_ptr<eBlind> blind;
  std::unique_ptr<eEclipse> eclipse;
  std::unique_ptr<eThunder> thunder;
};

// The holder is built on the first call, with every pointer null until CreateSkyObjects runs.
eSkyObjects& SkyObjects() {
  static eSkyObjects objects;
  return objects;
}

// The dome's mesh with its folder as the current one, or null (with a
// warning) when the game folder has none.
tRef<eMultiMesh> LoadDomeMesh() {
  const eResourceName file(eSkyDome::MeshFile);
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("Sky: the dome \"%1%\" is missing; no sky is drawn") << file.str());
    return tRef<eMultiMesh>();
  }
  IO::System::PushPath(eResourceName(file.GetPart(eResourceName::PartFolder)).ToFileName());
  tRef<eResource> resource;
  try {
    resource = eResource::FindInRepository(file);
  } catch (...) {
    // The folder must come off the path stack on a throw too, or later loads would still resolve
    // against the sky's folder.
    IO::System::PopPath();
    throw;
  }
  IO::System::PopPath();
  // The cast gives null for a null resource as well as for one of another type, so a single test
  // covers both.
  auto* view = dynamic_cast<ePolyView*>(resource.Get());
  if (!view || !view->GetMesh()) {
    ERROR_WARNING_FMT(eFormat("Sky: \"%1%\" holds no mesh; no sky is drawn") << file.str());
    return tRef<eMultiMesh>();
  }
  return tRef<eMultiMesh>(view->GetMesh());
}

::Render::eMaterialTexture* GetEnvironmentMapForRenderer() { return GetGlobalEnvironmentTexture(); }

const Core::tBinding g_skyEnvironmentMap(::Render::Services::Scene().getEnvironmentMap, &GetEnvironmentMapForRenderer);
const Core::tBinding g_skyFlashBlind(View::SceneCalls().flashBlind, &FlashBlind);

}  // namespace

// --- The dome ------------------------------------------------------------------------------

eSkyDome::eSkyDome() : mesh_(LoadDomeMesh()) {
  Subscribe(kSkyDeviceLost);
  Subscribe(kSkyDeviceRestored);
  // The dome is not lit: its first part loses the lit flag the mesh reader
  // gives every part.
  if (mesh_ && !mesh_->subMeshes.empty()) mesh_->subMeshes[0].info->flags &= ~eMultiMesh::SubRead;
}

eSkyDome::~eSkyDome() { global_.Clear(); }

void eSkyDome::Apply(bool enable, const std::string& globalEnvironment) {
  // Emptied before either Load below, so the new picture never joins the state of the previous
  // one.
  global_.Clear();
  // An empty name is a valid choice: it gets the default picture without a warning.
  const bool exists = !globalEnvironment.empty() && IO::Repository::ImageExists(eResourceName(globalEnvironment));
  if (exists) {
    global_.Load(globalEnvironment, kGlobalTextureKind, kGlobalTextureFlags);
  } else {
    if (!globalEnvironment.empty()) {
      ERROR_WARNING_FMT(eFormat("Specified texture file \"%1%\" does not exist") << globalEnvironment);
    }
    global_.Load(DefaultEnvironment, kGlobalTextureKind, kGlobalTextureFlags);
  }
  // Set only after the global texture is loaded, because reflective materials use that texture
  // even when the dome is off.
  enabled_ = enable;
  if (!enabled_) return;
  if (!exists) {
    // The dome keeps the picture it was loaded with; the name is reported
    // again for it.
    if (!globalEnvironment.empty()) {
      ERROR_WARNING_FMT(eFormat("Specified texture file \"%1%\" does not exist") << globalEnvironment);
    }
    return;
  }
  if (!mesh_) return;
  for (eMultiMesh::eSubMesh& sub : mesh_->subMeshes) {
    // A sky material with its environment flag set shows the global texture while that is filled,
    // so this one matters as its fallback and for other material kinds.
    if (sub.material) sub.material->SetTexture(0, globalEnvironment);
  }
}

void eSkyDome::HandleEvent(eEvent& event) {
  if (event.id == kSkyDeviceLost) global_.Release();
  // A holder that was never filled has nothing to rebuild.
  if (event.id == kSkyDeviceRestored && global_.IsFilled()) global_.Restore();
}

// Builds scale, heading and position together. With an x extent of 200 the scale is 2700 / 100 =
// 27; a sun at (1, 0) gives theta = π, so R0 is about (-27, 0, 0) and R1 about (0, 27, 0). When it
// returns false, out is left as it was.
bool eSkyDome::MakeMatrix(const Box3& bounds, const Vec3& sun, const Vec3& camera, float waterLevel, Mat34& out) {
  const float width = bounds.max.x - bounds.min.x;
  // Written as a negated comparison so that a NaN width is refused along with a zero or negative
  // one.
  if (!(width > kNarrowestDome)) return false;
  const float theta = std::atan2(sun.y, sun.x) + std::numbers::pi_v<float>;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const float scale = Radius / (0.5f * width);
  out = Mat34::Identity;
  out.R0 = Vec3(c * scale, s * scale, 0.0f);
  // The second row negated: the dome is mirrored across its x axis.
  out.R1 = Vec3(s * scale, -c * scale, 0.0f);
  out.R2 = Vec3(0.0f, 0.0f, scale);
  // The dome follows the camera sideways only; its height stays at the water level however high
  // the camera climbs.
  out.T = Vec3(camera.x, camera.y, waterLevel);
  return true;
}

void eSkyDome::Draw(::Render::eContext& context) {
  const eTerritory* territory = GetCurrentTerritory();
  if (!enabled_ || !mesh_ || !territory) return;
  Mat34 world;
  // Leaves before the pass mask is changed, so this early return has nothing to restore.
  if (!MakeMatrix(mesh_->bounds, ::Render::GetMainLightDirection(), eCamera::Perspective().GetEye(),
                  territory->GetWaterLevel(), world)) {
    return;
  }
  // The dome belongs to the normal pass alone, whatever pass is being built.
  const uint32_t saved = ::Render::SetPassMask(::Render::PASS_NORMAL);
  mesh_->Submit(context, world, false, -1, 0);
  ::Render::SetPassMask(saved);
}

// --- The sky's objects ------------------------------------------------------------------------

::Render::eMaterialTexture* GetGlobalEnvironmentTexture() {
  // The pointer leads into the dome itself and dies with it: fetch it again for each use rather
  // than keeping it across DestroySkyObjects.
  eSkyDome* dome = GetSkyDome();
  return dome ? &dome->GetGlobalTexture() : nullptr;
}

eSkyDome* GetSkyDome() { return SkyObjects().dome.get(); }
eCloudsOnWater* GetCloudsOnWater() { return SkyObjects().clouds.get(); }
eBlind* GetBlind() { return SkyObjects().blind.get(); }
eEclipse* GetEclipse() { return SkyObjects().eclipse.get(); }
eThunder* GetThunder() { return SkyObjects().thunder.get(); }

// Destroying first means the old objects are gone before new ones subscribe to the same events.
// The new ones start from their defaults, the dome disabled, until sets are applied.
void CreateSkyObjects() {
  DestroySkyObjects();
  eSkyObjects& objects = SkyObjects();
  objects.dome = std::make_unique<eSkyDome>();
  objects.clouds = std::make_unique<eCloudsOnWater>();
  objects.blind = std::make_unique<eBlind>();
  objects.eclipse = std::make_unique<eEclipse>();
  objects.thunder = std::make_unique<eThunder>();
}

// Reverse order of creation. Resetting a null pointer does nothing, so this may be called twice or
// before anything was created.
void DestroySkyObjects() {
  eSkyObjects& objects = SkyObjects();
  objects.thunder.reset();
  objects.eclipse.reset();
  objects.blind.reset();
  objects.clouds.reset();
  objects.dome.reset();
}

void ApplySky(const eSkyParameters& set) {
  if (eSkyDome* dome = GetSkyDome()) dome->Apply(set.enable, set.globalEnvironment.str());
}

void ApplyCloudsOnWater(const eCloudsOnWaterParameters& set) {
  if (eCloudsOnWater* clouds = GetCloudsOnWater()) {
    clouds->Apply(set.enable, set.texture.str(), set.windSpeed, set.size, set.scrollSpeed);
  }
}

void ApplyThunder(const eThunderParameters& set) {
  if (eThunder* thunder = GetThunder()) thunder->Apply(set.enable, set.interval, set.color.GetValue(), set.sound.str());
}

void RenderSky(::Render::eContext& context) {
  if (eSkyDome* dome = GetSkyDome()) dome->Draw(context);
}

void RenderOverlays(::Render::eContext& context) {
  // Both overlays go to the same layer, the blind queued before the eclipse.
  if (eBlind* blind = GetBlind()) blind->Draw(context);
  if (eEclipse* eclipse = GetEclipse()) eclipse->Draw(context);
}

void FlashBlind(uint32_t argb) {
  if (eBlind* blind = GetBlind()) blind->Flash(argb);
}

}  // namespace Scene::Environment
