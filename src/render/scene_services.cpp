#include "render/scene_services.h"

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
      getShadowScale(*this, "Scene::eEnvironment::GetShadowScale", "no environment: the shadow scale is 0.5",
                     [] { return 0.5f; }) {}

eSceneServices& Scene() {
  static eSceneServices* group = new eSceneServices();  // never destroyed: late callers stay safe
  return *group;
}

namespace {

const Core::eReportedGroups g_reportedSceneGroup{&Scene()};

}  // namespace

}  // namespace Render::Services
