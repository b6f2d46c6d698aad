// The views' calls into the subsystems above them: the bones and skeletons
// a view hangs on, the entities that own the bone trees, the scene, the
// perception whose height grid particles land on, and the interaction rules
// that end the entities an entity generator throws. The
// views know a bone only as an opaque pointer; whatever they read of it, of
// its entity or of the scene goes through one service group per owner
// (core/service.h), which the owner binds when it is built:
//
//   const Core::tBinding g_findParameter(View::BoneCalls().hasParameter, &eBone::HasParameter);
//
// Unbound, a bone has no parameters, no texture stamp changes, an identity
// world matrix, no skeleton to notify and no bone of any name (skinned draws
// use the identity for every bone); an entity has no flags, no name and
// no decals to invalidate, no velocity and no actor, and dynamic decals are
// off; it is day, the scene is not running, there is no scene to collide
// with, no fog of war, no wind and nothing in the way of a line trace, and
// the wind sways with the environment's default amplitude, 2; the ground is
// flat at 0 and there is no water. The groups are on the core's stand-in
// report (Core::LogStandIns), which names the entries still unbound.
//
// Entries are called on the render step, while models load, and by the
// particles on the quant step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "view/poly_view.h"
#include "view/view.h"

class eActor;
class eBone;
class eEntity;
class eSprite;
class eView;

namespace View {

struct eBoneCalls : Core::eServiceGroup {
  eBoneCalls();

  // Whether the bone's parameter set holds a parameter of that name
  // ("commonmesh", "align").
  Core::tService<bool(const eBone* bone, const char* name)> hasParameter{*this, "eBone::FindParameter",
                                                                         "bones have no parameters"};
  // The root bone is a skeleton that needs an update: its needs-update bit
  // is set, and its notification runs when the bit changes.
  Core::tService<void(eBone* bone)> requestUpdate{*this, "eSkeleton::RequestUpdate", "no skeleton is told"};
  // The bone's 16-bit texture stamp, changed whenever its textures change.
  Core::tService<uint16_t(const eBone* bone)> getTextureStamp{*this, "eBone::GetTextureStamp",
                                                              "texture stamps never change"};
  // The bone of the name below the root, the root first, depth first; null
  // when none (the meshes' skin binding).
  Core::tService<eBone*(eBone* root, const eTag& name)> findBone{*this, "eBone::FindBone", "no skin bone is bound"};
  // The bone's world matrix, brought up to date first.
  Core::tService<Mat34(eBone* bone)> getWorldMatrix{*this, "eBone::UpdateWorldMatrix", "bones stand at the origin",
                                                    [](eBone*) { return Mat34::Identity; }};
  // The entity at the root of the bone's tree, or null.
  Core::tService<eEntity*(const eBone* bone)> getEntity{*this, "eBone::GetRoot", "bones belong to no entity"};
  // The bone-state animations of the skeleton drop their references to a
  // view that lost its owner.
  Core::tService<void(eView* view)> dropViewReferences{*this, "eSkeleton::DropViewReferences",
                                                       "no animation holds a view"};
  // The views of a kind below a bone, the bone's own first, then each
  // child's; views in layer 11, hidden views and views with flag 0x10000
  // skipped (the mesh groups' static models).
  Core::tService<std::vector<eView*>(eBone* bone, int kind)> collectViews{*this, "eBone::CollectViews",
                                                                          "no bone has views to group"};
  // The bone's tint colour; white (0xFFFFFFFF) for none.
  Core::tService<uint32_t(const eBone* bone)> getTint{*this, "eBone::GetTint", "bones have no tint",
                                                      [](const eBone*) { return 0xFFFFFFFFu; }};
  // The views attached to the bone, in attachment order, with their LOD
  // levels (mesh decals cast onto the bone's poly views).
  Core::tService<std::vector<ViewEntry>(const eBone* bone)> getViews{*this, "eBone::GetViews",
                                                                     "bones carry no views for decals to hit"};
  // Attaches a view to the bone at a LOD level (the mesh decal pools).
  Core::tService<void(eBone* bone, eView* view, uint8_t lodLevel, bool andCoarser)> attachView{
      *this, "eBone::AttachView", "mesh decal pools are kept by no bone"};
  // The bone's name for warnings.
  Core::tService<std::string(const eBone* bone)> getName{*this, "eBone::GetName", "warnings name no bone"};
  // The bone's 16-bit transform stamp, changed whenever the bone moves (decal
  // views rebuild when it changes).
  Core::tService<uint16_t(const eBone* bone)> getTransformStamp{*this, "eBone::GetTransformStamp",
                                                                "bones never move: decals never rebuild for it"};
  // The bone's child bones in order (the effect list's search for an
  // effect's sprite view).
  Core::tService<std::vector<eBone*>(eBone* bone)> getChildren{*this, "eBone::GetChildren", "bones have no children"};
  // Applies the texture modifier of the tag (the empty tag: the default
  // textures) to the bone's tree.
  Core::tService<void(eBone* bone, const eTag& tag)> applyTexMod{*this, "eBone::ApplyTexMod",
                                                                 "effects have no texture variants"};
  // The tags of every texture-modifier set of the bone, set by set, in order.
  Core::tService<std::vector<eTag>(eBone* bone)> getTexModTags{*this, "eBone::GetTexModSets",
                                                               "effects have no texture variants"};
};
eBoneCalls& BoneCalls();

struct eEntityCalls : Core::eServiceGroup {
  eEntityCalls();

  // The entity's flag word (0x80: no debug drawing of its meshes).
  Core::tService<uint32_t(const eEntity* entity)> getFlags{*this, "eEntity::GetFlags", "entities have no flags"};
  // The entity's display name for warnings ("NULL!" for none).
  Core::tService<std::string(const eEntity* entity)> getName{*this, "Entity::GetName", "warnings name no entity",
                                                             [](const eEntity*) { return std::string("NULL!"); }};
  // Invalidates the decal views of every entity whose bounds overlap the
  // box (its z range widened to -10000..10000).
  Core::tService<void(const Box3& box)> invalidateDecals{*this, "Entity::InvalidateDecals",
                                                         "no decals are projected yet"};
  // Whether decal targets for dynamic decals count.
  Core::tService<bool()> getDynamicDecals{*this, "Entity::GetDynamicDecals", "dynamic decals are off"};
  // The velocity of a game entity (units per ms); zero for any other entity.
  Core::tService<Vec3(const eEntity* entity)> getVelocity{*this, "eGameEntity::GetVelocity",
                                                          "particles inherit no speed from their owner"};
  // The entity as an actor (entity kind bit 1), else null.
  Core::tService<eActor*(eEntity* entity)> asActor{*this, "eEntity::AsActor", "particles have no owner actor"};
  // Spawns the entity description of the (normalised) name at the point,
  // with the source entity as its origin; the new entity when it is a game
  // entity, else null.
  Core::tService<eEntity*(const std::string& name, eEntity* source, const Vec3& position)> spawnGameEntity{
      *this, "Entity::eSpawn::SpawnGameEntity", "entity generators stop with an error"};
  // The game entity's mass (its two mass parts, 1 by default).
  Core::tService<float(const eEntity* entity)> getMass{*this, "eGameEntity::GetMass", "every entity weighs 1",
                                                       [](const eEntity*) { return 1.0f; }};
  // Starts the entity's physics simulation and applies the impulse at the
  // world point.
  Core::tService<void(eEntity* entity, const Vec3& point, const Vec3& impulse)> applyImpulse{
      *this, "Entity::ApplyImpulse", "spawned entities are not thrown"};
  // Hangs the views of the description on the entity's bone of that name.
  Core::tService<void(eEntity* entity, const std::string& description, const eTag& bone)> attachViewToBone{
      *this, "Entity::AttachViewToBone", "spawned entities carry no effects"};
  // Acts on the views named so (empty: all) below the entity's bone of that
  // name: action 0 activates them with a restart.
  Core::tService<void(eEntity* entity, int32_t action, const eTag& view, const eTag& bone)> processView{
      *this, "ProcessView", "effects on spawned entities stay inactive"};
  // The prototype of the entity description of that (normalised) name, or
  // null when it cannot be loaded.
  Core::tService<eEntity*(const std::string& name)> getPrototype{*this, "Entity::Raw::GetPrototype",
                                                                 "no entity description loads"};
  // Marks a prototype as an effect (entity flag bits 0 and 1): spawning it
  // starts an effect particle instead.
  Core::tService<void(eEntity* prototype)> markEffectPrototype{*this, "eEntity::SetFlags",
                                                               "effect prototypes are not marked"};
  // The root of the entity's bone tree, or null.
  Core::tService<eBone*(eEntity* entity)> getRootBone{*this, "eEntity::GetRootBone", "entities have no bones"};
};
eEntityCalls& EntityCalls();

struct eSceneCalls : Core::eServiceGroup {
  eSceneCalls();

  // The environment's light parameter "night": night-only views light up
  // only while it is on.
  Core::tService<bool()> isNight{*this, "Scene::Environment::IsNight", "it is always day"};
  // Whether the scene runs (state 1); loading and teardown are not running.
  Core::tService<bool()> isRunning{*this, "eScene::IsRunning", "no scene runs"};
  // The scene's frame counter, incremented once per drawn frame (0 before a
  // scene draws).
  Core::tService<int32_t()> getFrame{*this, "eScene::GetFrame", "every frame is frame 0"};
  // Whether the world box reaches outside the current player's camera clip
  // region (ground cells there draw with the clip shader).
  Core::tService<bool(const Box3& box)> isOutsidePatherArea{*this, "Scene::IsOutsidePatherArea",
                                                            "no clip region: all ground is inside"};
  // The environment's wind sway amplitude, which swaying meshes scale by.
  Core::tService<float()> getWindSwayAmplitude{*this, "Scene::Environment::GetWindSway",
                                               "the wind sways with the default amplitude 2", [] { return 2.0f; }};
  // Whether a scene exists (particles collide with nothing without one).
  Core::tService<bool()> hasScene{*this, "eScene::GetCurrent", "particles collide with nothing"};
  // Whether the fog of war is on: only then are particles fogable.
  Core::tService<bool()> isFogOfWarOn{*this, "Scene::FogOfWar::IsOn", "the fog of war is off"};
  // The 16-bit height of the current territory's heightmap cell under (x, y)
  // (0 without heightmap).
  Core::tService<float(float x, float y)> getGroundHeight{*this, "eHeightmap::GetHeight", "the ground is flat at 0"};
  // The terrain_pp kind of the cell under (x, y): 3, 4 and 5 are water.
  Core::tService<int32_t(float x, float y)> getTerrainKind{*this, "Scene::GetTerrainPPAt", "there is no water"};
  // The current territory's water level.
  Core::tService<float()> getWaterLevel{*this, "eTerritory::GetWaterLevel", "there is no water"};
  // The heightmap's unit normal at (x, y).
  Core::tService<Vec3(float x, float y)> getGroundNormal{*this, "eHeightmap::GetNormal", "the ground is level",
                                                         [](float, float) { return Vec3::UnitZ; }};
  // The scene's current wind (units per ms).
  Core::tService<Vec3()> getWind{*this, "Scene::GetWind", "there is no wind"};
  // The terrain height at (x, y), 0 without a heightmap: the fog of war's
  // vision meshes are laid on it.
  Core::tService<float(float x, float y)> getCellHeight{*this, "eHeightmap::GetCellHeight",
                                                        "vision meshes lie on flat ground at 0"};
  // The point with its height raised to the water surface where the
  // territory has water.
  Core::tService<Vec3(const Vec3& point)> clampToWater{
      *this, "eTerritory::ClampToWater", "vision meshes lie under water", [](const Vec3& point) { return point; }};
  // The environment's light parameter "lightsIntensity": the brightness
  // that light views scale their colours by.
  Core::tService<float()> getLightsIntensity{*this, "Scene::Environment::GetLightsIntensity",
                                             "lights shine at the default intensity 1", [] { return 1.0f; }};
  // The blinding effect: keeps the per-channel maximum of its colour and the
  // given ARGB colour for half a second of game time.
  Core::tService<void(uint32_t argb)> flashBlind{*this, "Scene::Environment::FlashBlind",
                                                 "no spot light dazzles the camera"};
  // When the spawned entity carries an originator identity, it is made to
  // refer to the owner.
  Core::tService<void(eEntity* spawned, eEntity* owner)> setOriginator{*this, "Scene::eEntityIdentity::Set",
                                                                       "spawned debris names no originator"};
  // A line trace through the scene with a flag word and two filter words:
  // the distance of each hit along the segment (0 at `from`, 1 at `to`),
  // nearest first. Halos trace to the camera's eye.
  Core::tService<std::vector<float>(const Vec3& from, const Vec3& to, uint32_t flags, uint32_t filter0,
                                    uint32_t filter1)>
      traceLine{*this, "Scene::eLineTrace::Run", "line traces hit nothing: every halo shows"};
  // The environment's shadow parameter "alpha", which owner-shadow decals
  // scale their alpha by.
  Core::tService<float()> getShadowAlpha{*this, "Scene::Environment::GetShadowAlpha",
                                         "owner shadows take the default alpha 0.5", [] { return 0.5f; }};
  // The decal target records of every registered entity's poly views whose
  // bounds meet the box (dynamic: targets for dynamic decals count too).
  Core::tService<void(const Box3& box, bool dynamic, std::vector<ePolyView::eDecalTarget>& out)> collectDecalPolygons{
      *this, "Scene::CollectDecalPolygons", "decals find no meshes to lie on"};
  // The distance haze's fade factor at a point, 0..1 (1: no haze).
  Core::tService<float(const Vec3& point)> getHazeFactor{*this, "Scene::GetHazeFactor", "nothing fades in the haze",
                                                         [](const Vec3&) { return 1.0f; }};
  // The name of the terrain_pp type of the cell under (x, y), the empty tag
  // for none (effects choose their texture variant by it).
  Core::tService<eTag(float x, float y)> getTerrainName{*this, "Scene::GetTerrainTypeName",
                                                        "effects show their default variant everywhere"};
  // The actor of an identifier, or null.
  Core::tService<eActor*(int32_t id)> findActor{*this, "Scene::FindActor", "no actor is found by its identifier"};
  // An actor identifier of a loaded scene file, remapped to the running
  // scene's identifiers.
  Core::tService<int32_t(int32_t id)> remapActorId{*this, "Scene::RemapActorId", "identifiers keep their values",
                                                   [](int32_t id) { return id; }};
};
eSceneCalls& SceneCalls();

// The perception's calls: the heights of objects that particles land on.
struct ePerceptionCalls : Core::eServiceGroup {
  ePerceptionCalls();

  // The height of the visibility height grid's cell under (x, y): the
  // ground or the top of what stands on it.
  Core::tService<float(float x, float y)> getObjectHeight{
      *this, "eVisibilityHeightmap::GetHeight", "particles land on no objects", [](float, float) { return -3.0e38f; }};
  // Whether the fog of war hides the point from the current player.
  Core::tService<bool(const Vec3& point)> isPointFogged{*this, "Visibility::IsPointFogged", "the fog hides nothing"};
};
ePerceptionCalls& PerceptionCalls();

// The interaction rules' calls: events scheduled on spawned entities.
struct eInteractionCalls : Core::eServiceGroup {
  eInteractionCalls();

  // Schedules the interaction event on the entity after the delay in
  // seconds, creating its interaction handler when it has none, and
  // replacing an earlier schedule of the same event.
  Core::tService<void(eEntity* entity, const eTag& event, float seconds)> addEffect{
      *this, "Interaction::eEntityHandler::AddEffect", "spawned entities are never deleted"};
};
eInteractionCalls& InteractionCalls();
// The actors' calls: who owns an effect particle, and whether the current
// player sees it.
struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

  // The actor's identifier (eActorId).
  Core::tService<int32_t(const eActor* actor)> getId{*this, "eActor::GetId", "owner actors have no identifiers"};
  // The actor's visibility for the current player: 0 when hidden.
  Core::tService<float(const eActor* actor)> getVisibilityFade{
      *this, "eActor::GetVisibilityFade", "every owner actor is seen", [](const eActor*) { return 1.0f; }};
};
eActorCalls& ActorCalls();

}  // namespace View
