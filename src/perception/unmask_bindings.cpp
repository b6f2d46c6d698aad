// The unmasking rules' entries in the scene, the actors and the mission
// commands: the world's set-up loads the profiles and its tear-down drops
// them; the actors' properties and the commands' editor list the profile
// names, and the commands find a profile by its name.
#include <string>
#include <vector>

#include "actor/services.h"
#include "core/service.h"
#include "mission/commands/services.h"
#include "perception/unmask.h"
#include "scene/services.h"

namespace {

// The names in file order (a later profile of an earlier name too).
std::vector<std::string> ProfileNames() {
  std::vector<std::string> names;
  const int32_t count = Actor::Unmask::GetProfileCount();
  names.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) names.push_back(Actor::Unmask::GetProfile(i)->name);
  return names;
}

const Core::tBinding g_loadUnmasking(Scene::PerceptionCalls().loadUnmaskingRules, &Actor::Unmask::Load);
const Core::tBinding g_releaseUnmasking(Scene::PerceptionCalls().releaseUnmaskingRules, &Actor::Unmask::Clear);
const Core::tBinding g_actorProfileNames(Actor::SensorCalls().unmaskProfileNames, &ProfileNames);
const Core::tBinding g_commandProfileNames(Helper::PerceptionCalls().unmaskingProfiles, &ProfileNames);
const Core::tBinding g_findProfile(Helper::PerceptionCalls().findProfile, &Actor::Unmask::FindProfile);

}  // namespace
