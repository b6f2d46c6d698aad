// The entries the commands reach aircraft through: whether an actor's
// chassis manager has set itself up, and its start for one that has not
// (the "air_state" command starts it before it sets the target altitude).
#include "actor/actor.h"
#include "chassis/chassis_manager.h"
#include "core/service.h"
#include "mission/commands/services.h"

namespace {

const Core::tBinding g_airManagerRunning(Helper::ChassisControlCalls().isManagerRunning, [](const eActor* actor) {
  const Actor::eChassisManager* manager = Actor::GetChassisManager(actor);
  return manager && manager->IsRunning();
});

const Core::tBinding g_airManagerStart(Helper::ChassisControlCalls().startManager, [](eActor* actor) {
  if (Actor::eChassisManager* manager = Actor::GetChassisManager(actor)) manager->Start();
});

}  // namespace
