// The renderer's calls into the scene (and the editor flag the scene keeps
// for it): the current player, the scene camera's distance, the camera clip
// region of a player and the editor's unbounded view. The haze follows the
// zoom and bounds its rectangle with them; the lights and other modules
// read the current player too. The scene binds the entries when it is built:
//
//   const Core::tBinding g_player(Render::Services::Scene().getCurrentPlayer, &Scene::GetCurrentPlayer);
//
// Unbound, there is no current player (255), the camera distance is 0, every
// player's clip region is the unbounded one with no distance limits, the
// view is not unbounded and the sky has no environment map; so the haze keeps its preset distances and its
// rectangle reaches past any map. The stand-in report (Core::LogStandIns)
// names whatever is unbound. Called on the thread that builds and draws
// frames.
#pragma once

#include <cstdint>

#include "core/service.h"
#include "math/box2.h"
#include "math/range.h"

namespace Render {
class eMaterialTexture;
}

namespace Render::Services {

// A player's camera clip region, as the scene keeps it: the world rectangle
// (where the camera may look), the camera and path-finder rectangles, the
// view angle range in degrees and the camera distance range in world units.
struct eClipperParams {
  Box2 world;
  Box2 camera;
  Box2 pather;
  tRange<float> viewAngle;
  tRange<float> distance;
};

// No player.
inline constexpr uint8_t kNoPlayer = 255;
// Half the side of the rectangle that stands for "no bounds".
inline constexpr float kUnboundedExtent = 1000000.0f;

struct eSceneServices : Core::eServiceGroup {
  eSceneServices();

  // The local player's id, 255 for none.
  Core::tService<uint8_t()> getCurrentPlayer;
  // The scene camera's distance to its target.
  Core::tService<float()> getCameraDistance{*this, "Scene::GetCameraDistance",
                                            "no scene camera: the haze keeps its preset distances"};
  // The clip region of a player id (0 to 17; 255 the common region).
  Core::tService<eClipperParams(uint8_t player)> getClipperParams;
  // The rectangle the haze rectangle bounds: the current player's
  // path-finder area widened by the haze's boundary distance, or the
  // unbounded one where the scene sees no edge. Unbound: the current
  // player's world rectangle widened by the boundary distance.
  Core::tService<Box2()> getVisibleArea;
  // The scene's load state (1: loaded and running) and whether it has a
  // world; the world's lowest and highest terrain heights (false without a
  // world); the environment's shadow scale.
  Core::tService<int32_t()> getLoadState{*this, "Scene::GetLoadState", "no scene is running: no shadows are cast"};
  Core::tService<bool()> hasWorld{*this, "Scene::HasWorld", "no world: no shadows are received"};
  Core::tService<bool(float& low, float& high)> getTerrainHeights{*this, "Scene::eWorld::GetHeightRange",
                                                                  "no world: the shadow slab spans 0 to 0"};
  Core::tService<float()> getShadowScale;
  // The scene's frame number: reset when a scene starts, one more every
  // scene frame.
  Core::tService<int32_t()> getFrameNumber{*this, "Scene::GetFrameNumber", "no scene frames: occlusion tests wait"};
  // The scene mode (1: game mode) and the mission's fog-of-war switch: the
  // fog-of-war layer draws only in game mode with the switch on.
  Core::tService<int32_t()> getSceneMode{*this, "Scene::Mode", "no scene mode: the fog of war is not drawn"};
  Core::tService<bool()> isFogOfWarOn{*this, "Scene::FogOfWar::IsOn", "no mission: the fog of war is not drawn"};
  // The editor's complex editing bar has switched the view's bounds off.
  Core::tService<bool()> isViewUnbounded{*this, "SceneEditor::UnboundedView", "the view is never unbounded"};
  // The holder of the sky's environment (cube) map, which the envmap and
  // water materials reflect unless they name their own; null for none.
  Core::tService<eMaterialTexture*()> getEnvironmentMap{*this, "Scene::GetEnvironmentMap",
                                                        "no sky: materials reflect no scene environment map"};
};

eSceneServices& Scene();

}  // namespace Render::Services
