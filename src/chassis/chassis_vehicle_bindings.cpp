// The entries the vehicle chassis answers for the areas below: the actors'
// vehicle questions (is it one, its steering; the weapon the hull turns for
// is set through the foot chassis' binding), the mission logic's fuel, the commands' tank and the rules' word
// that empties it. An actor whose current chassis is no vehicle gets the
// answer of a unit without fuel.
#include <cmath>
#include <cstdint>

#include "actor/actor.h"
#include "actor/services.h"
#include "chassis/chassis_vehicle.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity.h"
#include "mission/commands/services.h"
#include "mission/unit_services.h"
#include "rules/services.h"

namespace {

using Actor::eChassisVehicle;

eChassisVehicle* VehicleOf(const eGameEntity* entity) {
  const auto* actor = dynamic_cast<const eActor*>(entity);
  return actor ? eChassisVehicle::From(actor->GetChassis()) : nullptr;
}

const Core::tBinding g_isVehicle(Actor::ChassisCalls().isVehicle, [](const eResource* chassis) {
  return eChassisVehicle::From(chassis) != nullptr;
});
const Core::tBinding g_steering(Actor::ChassisCalls().steering, [](const eResource* chassis) {
  const eChassisVehicle* vehicle = eChassisVehicle::From(chassis);
  return vehicle ? vehicle->GetCurrentTurnSpeed() : 0.0f;
});

const Core::tBinding g_getFuel(Helper::ChassisCalls().getFuel,
                               [](const eGameEntity* actor, eTags& kinds, int32_t& amount) {
                                 const eChassisVehicle* vehicle = VehicleOf(actor);
                                 if (!vehicle) return false;
                                 for (const eTag& kind : vehicle->GetFuelBag().kinds) kinds.Add(kind);
                                 amount = static_cast<int32_t>(std::trunc(vehicle->GetFuelBag().remain));
                                 return true;
                               });

const Core::tBinding g_getTankSize(Helper::ChassisControlCalls().getTankSize, [](const eActor* actor) {
  const eChassisVehicle* vehicle = VehicleOf(actor);
  return vehicle ? vehicle->GetFuelBag().volume : 0.0f;
});
const Core::tBinding g_addFuel(Helper::ChassisControlCalls().addFuel, [](eActor* actor, float amount) {
  eChassisVehicle* vehicle = VehicleOf(actor);
  if (vehicle && amount != 0.0f) (void)vehicle->GetFuelBag().Add(amount);
});
const Core::tBinding g_takeFuel(Helper::ChassisControlCalls().takeFuel, [](eActor* actor, float amount) {
  eChassisVehicle* vehicle = VehicleOf(actor);
  if (vehicle && amount != 0.0f) (void)vehicle->GetFuelBag().Take(amount);
});

const Core::tBinding g_emptyFuel(Rules::ChassisWordCalls().emptyFuel, [](eGameEntity* actor) {
  eChassisVehicle* vehicle = VehicleOf(actor);
  if (vehicle && vehicle->HasFuelKinds()) (void)vehicle->GetFuelBag().SetRemain(0.0f);
});

}  // namespace
