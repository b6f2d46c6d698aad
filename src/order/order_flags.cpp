/*
 * Draws a random fraction of a second as the start delay.
 */
#include "order/order_flags.h"

#include "core/game_time.h"
#include "core/random.h"

namespace Order {

void eOrderFlags::SetRandomDelay() { delay = Core::SecondsToMs(Core::RandomUnit()); }

}  // namespace Order
