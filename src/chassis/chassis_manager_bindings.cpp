// The actors' chassis entries that belong to the manager: making a chassis
// by kind while a description is read, the `ChassisManager` block read and
// the blocks of every kind written, whether there is a manager, the
// "chassis" property group, and whether an aircraft is in the air.
#include <string>

#include "actor/actor.h"
#include "actor/services.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_manager.h"
#include "core/service.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace {

using Actor::eChassis;
using Actor::eChassisManager;

const Core::tBinding g_managerCreate(Actor::ChassisCalls().create, [](eActor* actor, const std::string& kind) {
  return tRef<eResource>(Actor::GetOrCreateChassis(*actor, kind));
});

const Core::tBinding g_managerRead(Actor::ChassisCalls().readManager, [](eActor* actor, eSDLReader& reader) {
  if (eChassisManager* manager = Actor::GetChassisManager(actor)) {
    manager->Load(reader);
  } else {
    reader.SkipBlock(true);
  }
});

const Core::tBinding g_managerWrite(Actor::ChassisCalls().writeManager,
                                    [](const eActor* actor, eSDLWriter& writer, const eActor* prototype) {
                                      if (const eChassisManager* manager = Actor::GetChassisManager(actor)) {
                                        manager->SaveChassis(writer, Actor::GetChassisManager(prototype));
                                      }
                                    });

const Core::tBinding g_managerPresent(Actor::ChassisCalls().hasManager,
                                      [](const eActor* actor) { return Actor::GetChassisManager(actor) != nullptr; });

const Core::tBinding g_managerProperties(Actor::ChassisCalls().properties, [](eActor* actor) {
  if (eChassisManager* manager = Actor::GetChassisManager(actor)) {
    manager->DDA_Handle();
  } else if (eChassis* chassis = eChassis::From(actor->GetChassis())) {
    chassis->HandleProperties();
  }
});

const Core::tBinding g_managerAirborne(Actor::ChassisCalls().isAirborne, [](const eActor* actor) {
  static const eTag kAirborne("airborne");
  const eChassis* chassis = eChassis::From(actor->GetChassis());
  return chassis && chassis->GetKindTag() == kAirborne;
});

}  // namespace
