#include "geometry/physics_calls.h"

#include "geometry/interaction_info.h"
#include "geometry/material_record.h"

namespace Physics {

eSceneCalls::eSceneCalls() : eServiceGroup("Scene (physics)") {}

eInteractionCalls::eInteractionCalls()
    : eServiceGroup("Interaction rules (physics)"),
      resolve(*this, "Interaction::eInfo::Resolve", [](Interaction::eInfo& info, bool component, bool volume) {
        // The setter takes pointer and name together, so the context's own name is handed back
        // with the null pointer.
        if (component) info.SetComponent(nullptr, info.GetComponentName());
        if (volume) info.SetVolume(nullptr);
      }) {}

eEntityCalls::eEntityCalls()
    : eServiceGroup("Entities (physics)"), getDefaultMaterial(*this, "Entity::GetDefaultMaterial", [] {
        // Static, because callers receive a pointer that must outlive this call; they all share
        // the one record.
        static const Physics::eMaterialRecord material;
        return &material;
      }) {}

eBoneCalls::eBoneCalls() : eServiceGroup("Skeletons (physics)") {}

eViewCalls::eViewCalls() : eServiceGroup("Views (volume drawing)") {}

// Never destroyed: a simulator destroyed late still finds its groups.
eSceneCalls& SceneCalls() {
  static auto* group = new eSceneCalls;
  return *group;
}

eInteractionCalls& InteractionCalls() {
  static auto* group = new eInteractionCalls;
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

eViewCalls& ViewCalls() {
  static auto* group = new eViewCalls;
  return *group;
}

namespace {

// Calling the accessors here, rather than naming global objects, makes the initialisation order
// between source files harmless: whichever caller comes first creates the group.
const Core::eReportedGroups g_reportedPhysicsGroups{&SceneCalls(), &InteractionCalls(), &EntityCalls(), &BoneCalls(),
                                                    &ViewCalls()};

}  // namespace

}  // namespace Physics
