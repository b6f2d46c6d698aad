// The sapper orders for the mine console commands and the "mine" command
// of the missions.
#include "actor/mine_sequence_orders.h"
#include "actor/mine_zone_order.h"
#include "core/service.h"
#include "mission/commands/services.h"
#include "mission/mine_services.h"

namespace {

// Hooks the factory into the service slot during static initialisation, so code that calls the
// slot needs no include of the actor headers. Detach gives the new order up as a raw pointer, and
// whoever calls the slot takes it over.
const Core::tBinding g_newMineSequence(Helper::SapperOrderCalls().newMineSequence,
                                       [](Helper::Mining::eLayingField* field) -> Order::eOrder* {
                                         return Order::NewMineSequence(field).Detach();
                                       });
const Core::tBinding g_newDefuseSequence(Helper::SapperOrderCalls().newDefuseSequence,
                                         [](Helper::Defusing::eScavengingField* field) -> Order::eOrder* {
                                           return Order::NewDefuseSequence(field).Detach();
                                         });
// NewMineZone returns an empty reference when the zone is not found, so a caller of this slot has
// to be ready for no order at all.
const Core::tBinding g_newMineZone(Helper::OrderMakerCalls().newMineZone,
                                   [](uint8_t player, const Helper::eRemapableId& zone,
                                      const Helper::eRemapableId& event) -> Order::eOrder* {
                                     return Order::NewMineZone(player, zone, event).Detach();
                                   });

}  // namespace
