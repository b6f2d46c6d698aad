// The sky dome and the global environment texture. The dome is a mesh
// ("/interface/scene/sky/sky.ply", with its materials and textures beside it
// in that folder) drawn around the camera every frame at the water level of
// the map, turned towards the sun and scaled so that half its width spans
// 2700 world units. The global environment texture is the sky every
// reflective material shows (materials with flag bit 3, the sky's own
// included); the sky set of the environment presets chooses it, and a
// missing picture falls back to "/texture/common/environment/default". A cube
// map (".dds") is what reflections expect there; a flat picture works too.
//
// The environment's sky objects (this dome, the clouds on water, the blind
// and eclipse overlays and the thunder) exist once, from the environment's
// CreateSkyObjects to its DestroySkyObjects (environment.h, which also feeds
// them their sets and draws them). Main thread only (the quant and render
// steps of the main loop).
#pragma once

#include <string>

#include "core/eventable.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "render/material/material_texture.h"

class eMultiMesh;

namespace Render {
class eContext;
}

namespace Scene::Environment {

class eSkyDome : public eEventable {
 public:
  static constexpr const char* MeshFile = "/interface/scene/sky/sky.ply";
  static constexpr const char* DefaultEnvironment = "/texture/common/environment/default";
  // Half the dome's x extent is drawn this wide.
  static constexpr float Radius = 2700.0f;

  // Loads the mesh once, its folder the current one meanwhile so that its
  // materials and textures are found there; a game folder without it gets a
  // warning and a dome that never draws. The dome starts disabled.
  // Subscribed to the device's loss and restoration (events 103 and 104).
  eSkyDome();
  ~eSkyDome() override;
  eSkyDome(const eSkyDome&) = delete;
  eSkyDome& operator=(const eSkyDome&) = delete;

  // The sky set: the global environment texture replaced (by the named
  // picture, else the default, with the warning "Specified texture file
  // \"%1%\" does not exist" for a name without a picture), the dome enabled
  // or not, and when enabled the named picture made the dome material's
  // texture (a name without a picture is reported once more for the dome,
  // which keeps its own).
  void Apply(bool enable, const std::string& globalEnvironment);
  // Queues the dome for the normal pass, while enabled, with a map loaded
  // and a mesh of some width.
  void Draw(::Render::eContext& context);
  // The device lost: the global texture lets go of its surface (the
  // materials do so for their own); restored: it builds it again.
  void HandleEvent(eEvent& event) override;

  // The dome's matrix for the mesh bounds, the sun's direction, the camera
  // position and the water level; false when the bounds are too narrow to
  // scale (x extent at most 0.00001).
  static bool MakeMatrix(const Box3& bounds, const Vec3& sun, const Vec3& camera, float waterLevel, Mat34& out);

  bool IsEnabled() const { return enabled_; }
  eMultiMesh* GetMesh() const { return mesh_.Get(); }
  ::Render::eMaterialTexture& GetGlobalTexture() { return global_; }

 private:
  tRef<eMultiMesh> mesh_;
  bool enabled_ = false;
  ::Render::eMaterialTexture global_;
};

// The sky dome's global environment texture; null while the sky's objects
// do not exist. Bound for the renderer as "Scene::GetEnvironmentMap".
::Render::eMaterialTexture* GetGlobalEnvironmentTexture();
// The dome, or null while the sky's objects do not exist.
eSkyDome* GetSkyDome();

}  // namespace Scene::Environment
