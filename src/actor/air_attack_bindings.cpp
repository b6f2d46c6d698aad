// The mission commands' entry for the air attack ("air_attack"): the order
// made from the command's record.
#include "actor/air_attack_order.h"
#include "core/service.h"
#include "mission/commands/services.h"
#include "mission/selection/selector.h"
#include "order/order.h"

namespace {

const Core::tBinding g_newAirAttack(Helper::OrderMakerCalls().newAirAttack,
                                    [](const Helper::eOrderMakerCalls::eAirAttackRecord& attack) -> Order::eOrder* {
                                      // Cloning reads the selector's properties through its
                                      // (non-const) property interface; the selector itself is
                                      // left as it was.
                                      auto* enemies = const_cast<Helper::eSelector*>(attack.enemies);
                                      return Order::eAirAttack::Create(enemies, attack.count, attack.moveFromBack,
                                                                       attack.forcePlacement, attack.randomWeapon,
                                                                       attack.waypoint)
                                          .Detach();
                                    });

}  // namespace
