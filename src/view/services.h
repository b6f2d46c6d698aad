// The view library's calls into the subsystems above it, one service group
// per owner (core/service.h); each owner binds its entries when it is built:
//
//   const Core::tBinding g_findBone(View::MeshBoneCalls().findBone, &eBone::FindBone);
//
// Meshes: unbound, no bone is ever found (skinned draws use the identity for
// every bone) and the wind sway amplitude is the environment's default, 2.
// Called on the thread that draws frames.
#pragma once

#include "core/service.h"
#include "core/tag.h"
#include "math/mat34.h"

class eBone;

namespace View {

// What meshes ask of the bones: the skin binding's name search and the
// world matrices of the bones a skinned draw uses.
struct eMeshBoneCalls : Core::eServiceGroup {
  eMeshBoneCalls();

  // The bone of the name below the root, the root first, depth first; null
  // when none.
  Core::tService<eBone*(eBone* root, const eTag& name)> findBone{*this, "eBone::FindBone", "no skin bone is bound"};
  // The bone's world matrix, brought up to date first.
  Core::tService<Mat34(eBone* bone)> getWorldMatrix{*this, "eBone::UpdateWorldMatrix", "bones stand at the origin",
                                                    [](eBone*) { return Mat34::Identity; }};
};
eMeshBoneCalls& MeshBoneCalls();

// What meshes ask of the scene: the environment's wind sway amplitude.
struct eMeshSceneCalls : Core::eServiceGroup {
  eMeshSceneCalls();

  Core::tService<float()> getWindSwayAmplitude{*this, "Scene::Environment::GetWindSway",
                                               "the wind sways with the default amplitude 2", [] { return 2.0f; }};
};
eMeshSceneCalls& MeshSceneCalls();

}  // namespace View
