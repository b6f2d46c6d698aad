#include "geometry/physics_calls.h"

#include <atomic>

#include "core/log_message.h"
#include "geometry/game_entity_material.h"

namespace Physics {

eSceneCalls::eSceneCalls()
    : eServiceGroup("Scene (physics)", "flat dry ground at height 0, no camera clippers, line traces hit nothing") {}

eInteractionCalls::eInteractionCalls()
    : eServiceGroup("Interaction rules (physics)", "impacts, splashes and fallen pillars raise no interaction") {}

eRenderCalls::eRenderCalls() : eServiceGroup("Rendering (physics)", "shadow mode 0: fallen pillars keep their shadow") {}

eEntityCalls::eEntityCalls()
    : eServiceGroup("Entities (physics)", "no material table: every ground takes the default material"),
      getDefaultMaterial(*this, "Entity::GetDefaultMaterial", [] {
        static const eGameEntityMaterial material;
        return &material;
      }) {}

eBoneCalls::eBoneCalls() : eServiceGroup("Skeletons (physics)", "no part is found in a skeleton") {}

// Never destroyed: a simulator destroyed late still finds its groups.
eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

eInteractionCalls& InteractionCalls() {
  static auto* group = new eInteractionCalls;
  return *group;
}

eRenderCalls& RenderCalls() {
  static auto* group = new eRenderCalls;
  return *group;
}

eEntityCalls& EntityCalls() {
  static auto* group = new eEntityCalls;
  return *group;
}

eBoneCalls& BoneCalls() {
  static auto* group = new eBoneCalls;
  return *group;
}

void LogStandIns() {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  const Core::eServiceGroup* groups[] = {&SceneCalls(), &InteractionCalls(), &RenderCalls(), &EntityCalls(),
                                         &BoneCalls()};
  for (const Core::eServiceGroup* group : groups) {
    if (!group->AllBound()) {
      Core::eLogMessage(Core::eLogMessage::Debug) << group->Subsystem() << " not built yet: " << group->Note() << "\n";
    }
  }
}

}  // namespace Physics
