/*
 * Reads and writes a counted order's limit as one integer, and registers that order and the test
 * brain state by name through static objects.
 */
#include "actor/tests/actor_test_orders.h"

#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace ActorTests {

void eCountedOrder::Load(eSDLReader& reader) { limit = reader.GetInt(); }

void eCountedOrder::Save(eSDLWriter& writer) const { writer.Stream().WriteInt(limit); }

namespace {

const Order::eRegistration g_countedOrder("eCountedOrder", &Order::Create<eCountedOrder>);
const Actor::eBrainStateRegistration g_testState(eTestState::kName, &Actor::CreateState<eTestState>);

}  // namespace

}  // namespace ActorTests
