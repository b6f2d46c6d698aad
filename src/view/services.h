// The views' calls into the subsystems above them: the bones and skeletons
// a view hangs on, the entities that own the bone trees, and the scene. The
// views know a bone only as an opaque pointer; whatever they read of it, of
// its entity or of the scene goes through one service group per owner
// (core/service.h), which the owner binds when it is built:
//
//   const Core::tBinding g_findParameter(View::BoneCalls().hasParameter, &eBone::HasParameter);
//
// Unbound, a bone has no parameters, no texture stamp changes, an identity
// world matrix, no skeleton to notify and no bone of any name (skinned draws
// use the identity for every bone); an entity has no flags, no name and
// no decals to invalidate, and dynamic decals are off; it is day, and the
// scene is not running, and the wind sways with the environment's default
// amplitude, 2. The groups are on the core's stand-in report
// (Core::LogStandIns), which names the entries still unbound.
//
// Entries are called on the render step and while models load.
#pragma once

#include <cstdint>
#include <string>

#include "core/service.h"
#include "core/tag.h"
#include "math/box3.h"
#include "math/mat34.h"

class eBone;
class eEntity;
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
  // The environment's wind sway amplitude, which swaying meshes scale by.
  Core::tService<float()> getWindSwayAmplitude{*this, "Scene::Environment::GetWindSway",
                                               "the wind sways with the default amplitude 2", [] { return 2.0f; }};
};
eSceneCalls& SceneCalls();

}  // namespace View
