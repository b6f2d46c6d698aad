// The entries the foot chassis answers for the weapon orders and the
// aimer: which weapon the soldier's body turns for (and the vehicle's
// traverse weapon, set through the same entry).
#include "actor/actor.h"
#include "actor/services.h"
#include "chassis/chassis_foot.h"
#include "chassis/chassis_vehicle.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "items/services.h"

namespace {

Actor::eChassisFoot* FootOf(eResource* chassis) { return dynamic_cast<Actor::eChassisFoot*>(chassis); }

// The one binding of the entry for both kinds that keep the weapon: a
// soldier turns his body for it, a vehicle traverses for it.
const Core::tBinding g_footSetAimingWeapon(Actor::ChassisCalls().setAimingWeapon,
                                           [](eResource* chassis, Actor::eWeapon* weapon) {
                                             if (Actor::eChassisFoot* foot = FootOf(chassis)) {
                                               foot->SetAimingWeapon(weapon);
                                             } else if (Actor::eChassisVehicle* vehicle =
                                                            Actor::eChassisVehicle::From(chassis)) {
                                               vehicle->SetTraverseWeapon(weapon);
                                             }
                                           });

const Core::tBinding g_footTurningFor(Actor::Weapon::ActorCalls().isChassisTurningFor,
                                      [](const eGameEntity* entity, const Actor::eWeapon* weapon) {
                                        const auto* actor = dynamic_cast<const eActor*>(entity);
                                        if (!actor) return false;
                                        const Actor::eChassisFoot* foot = FootOf(actor->GetChassis());
                                        return foot && foot->IsTurningFor(weapon);
                                      });

}  // namespace
