// The entries the areas below declare for the scene object, bound to it:
// its state and current scene, its entity and quant lists, its world and
// camera, and audibility for the sounds.
#include <vector>

#include "bone/services.h"
#include "core/service.h"
#include "device/services.h"
#include "entity/game_entity.h"
#include "entity/services.h"
#include "render/camera.h"
#include "render/scene_services.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/territory.h"
#include "scene/unbuilt_parts.h"
#include "view/services.h"

namespace {

std::vector<eEntity*> ListedEntities() {
  std::vector<eEntity*> out;
  for (const tRef<eGameEntity>& entity : Scene::EntityList()) out.push_back(entity.Get());
  return out;
}

void MarkEntitiesChanged() {
  if (eScene* scene = Scene::GetCurrent()) scene->MarkPurgePending();
}

bool IsSceneRunning() { return Scene::GetState() == Scene::StateRunning; }
bool HasCurrentScene() { return Scene::GetCurrent() != nullptr; }
bool HasTerritory() { return Scene::GetCurrentTerritory() != nullptr; }
float GetCameraDistance() { return eCamera::Perspective().GetDistance(); }

const Core::tBinding g_stateForDevices(Device::Services::Scene().state, &Scene::GetState);
const Core::tBinding g_audibilityForDevices(Device::Services::Scene().audibility, &Scene::GetAudibility);
const Core::tBinding g_stateForBones(Bone::SceneCalls().getState, &Scene::GetState);
const Core::tBinding g_stateForEntities(Entity::SceneCalls().getState, &Scene::GetState);
const Core::tBinding g_entitiesForEntities(Entity::SceneCalls().getEntities, &ListedEntities);
const Core::tBinding g_changedForEntities(Entity::SceneCalls().markEntitiesChanged, &MarkEntitiesChanged);
const Core::tBinding g_quantableForEntities(Entity::SceneCalls().addQuantable, &Scene::AddToQuantList);
const Core::tBinding g_playForEntities(Entity::SceneCalls().isPlayRunning, &Scene::IsPlayRunning);
const Core::tBinding g_distanceForRenderer(Render::Services::Scene().getCameraDistance, &GetCameraDistance);
const Core::tBinding g_loadStateForRenderer(Render::Services::Scene().getLoadState, &Scene::GetState);
const Core::tBinding g_worldForRenderer(Render::Services::Scene().hasWorld, &HasTerritory);
const Core::tBinding g_runningForViews(View::SceneCalls().isRunning, &IsSceneRunning);
const Core::tBinding g_currentForViews(View::SceneCalls().hasScene, &HasCurrentScene);

}  // namespace
