// The entries the areas below declare for the scene object, bound to it:
// its state and current scene, its entity and quant lists, its world and
// camera, and audibility for the sounds.
#include <vector>

#include "bone/services.h"
#include "core/service.h"
#include "device/services.h"
#include "entity/extenders/extender_services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "render/camera.h"
#include "render/scene_services.h"
#include "scene/actor_services.h"
#include "scene/play_flag.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/terrain/territory.h"
#include "scene/unbuilt_parts.h"
#include "view/services.h"

namespace {

// Hands out a snapshot in list order, so the caller can spawn or remove entities while walking it.
// The pointers carry no reference: they hold only as long as something else keeps the entities.
std::vector<eEntity*> ListedEntities() {
  std::vector<eEntity*> out;
  for (const tRef<eGameEntity>& entity : Scene::EntityList()) out.push_back(entity.Get());
  return out;
}

// Asks for a purge instead of doing it: the removed entities leave the list late in
// eScene::NextQuant, after both quant phases, so a caller in the middle of a phase does not pull
// the list from under it.
void MarkEntitiesChanged() {
  if (eScene* scene = Scene::GetCurrent()) scene->MarkPurgePending();
}

bool IsSceneRunning() { return Scene::GetState() == Scene::StateRunning; }
bool HasCurrentScene() { return Scene::GetCurrent() != nullptr; }
// Serves as the renderer's hasWorld answer. The territory is made early in eScene::SetupWorld and
// released in eScene::Destroy after the entities, so this can be true before Init has spawned
// anything.
bool HasTerritory() { return Scene::GetCurrentTerritory() != nullptr; }
float GetCameraDistance() { return eCamera::Perspective().GetDistance(); }

// These callers take plain bytes, so "no current player" reaches them as 255.
uint8_t CurrentPlayerByte() { return Scene::GetCurrentPlayer().Get(); }
int32_t PlayerRelation(uint8_t a, uint8_t b) {
  return Scene::GetPlayerRelation(Scene::ePlayerId(a), Scene::ePlayerId(b));
}
// Between game entities the real sides count: an entity that is no actor has
// no side.
int32_t EntityRelation(const eGameEntity* a, const eGameEntity* b) {
  const Scene::eActorCalls& actors = Scene::ActorCalls();
  const eActor* actorA = a ? actors.fromEntity(const_cast<eGameEntity*>(a)) : nullptr;
  const eActor* actorB = b ? actors.fromEntity(const_cast<eGameEntity*>(b)) : nullptr;
  // Gives the relation of A's player to B's, in that direction, as the diplomacy need not be
  // symmetric. Masks are left out: a unit of player 2 masked as player 1 is still judged as player
  // 2.
  return Scene::GetEntityRelation(actorA, actorB, true);
}
// The renderer's game mode: play runs, in the game or the editor's
// simulation.
int32_t SceneMode() { return Scene::IsPlayRunning() ? 1 : 0; }

// Built during static initialisation, one for each entry of a lower area. The bound functions look
// up the current scene when they are called, so the bindings serve one level after another and
// need no renewal.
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
const Core::tBinding g_playerForRenderer(Render::Services::Scene().getCurrentPlayer, &CurrentPlayerByte);
const Core::tBinding g_modeForRenderer(Render::Services::Scene().getSceneMode, &SceneMode);
const Core::tBinding g_playerForExtenders(Entity::PlayerCalls().getCurrentPlayer, &CurrentPlayerByte);
const Core::tBinding g_relationForExtenders(Entity::PlayerCalls().getPlayerRelation, &PlayerRelation);
const Core::tBinding g_relationForEntities(Entity::SceneCalls().getRelation, &EntityRelation);
const Core::tBinding g_runningForViews(View::SceneCalls().isRunning, &IsSceneRunning);
const Core::tBinding g_currentForViews(View::SceneCalls().hasScene, &HasCurrentScene);

}  // namespace
