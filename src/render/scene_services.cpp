/*
 * Answers some of the renderer's questions to the scene while nothing is bound to them. The
 * fallbacks build on one another: the visible area asks for the player and clip region through
 * their own entries, so it uses whichever of those are bound. The group is built on the first
 * call, so a binding made during static initialisation in another file may come before this file's
 * own statics.
 */
#include "render/scene_services.h"

#include "render/haze.h"

namespace Render::Services {

eSceneServices::eSceneServices()
    : eServiceGroup("Scene (for the renderer)"),
      getCurrentPlayer(*this, "Scene::GetCurrentPlayer", "no players: none is current", [] { return kNoPlayer; }),
      getClipperParams(
          *this, "Scene::eClippers::GetParams", "no camera clip regions: the haze rectangle is unbounded",
          [](uint8_t) {
            eClipperParams params;
            const Box2 unbounded({-kUnboundedExtent, -kUnboundedExtent}, {kUnboundedExtent, kUnboundedExtent});
            params.world = params.camera = params.pather = unbounded;
            return params;
          }),
      getVisibleArea(*this, "Scene::GetVisibleArea", "the haze rectangle follows the world rectangle",
                     [this] {
                       const Box2 world = getClipperParams(getCurrentPlayer()).world;
                       // The margin is added on all four sides: with a boundary of 50, a world
                       // from 0 to 1000 becomes -50 to 1050.
                       const float boundary = HazeBoundaryDistance();
                       return Box2({world.min.x - boundary, world.min.y - boundary},
                                   {world.max.x + boundary, world.max.y + boundary});
                     }),
      getShadowScale(*this, "Scene::Environment::GetShadowScale", "no environment: the shadow scale is 0.5",
                     [] { return 0.5f; }) {}

eSceneServices& Scene() {
  static eSceneServices* group = new eSceneServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedSceneGroup{&Scene()};

}  // namespace

}  // namespace Render::Services
