/*
 * Gives the tank a root state and turns what its brain does into plain values that tests can
 * compare. The readers walk the steps of the brain's current state order afresh on each call,
 * while talk events come from the fake world's journal. Interaction events are caught by a handler
 * that replaces the global one for the length of a test.
 */
#include "actor/tests/vehicle_root_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "actor/brain.h"
#include "actor/emit_order.h"
#include "actor/wait_order.h"
#include "geometry/interaction_info.h"
#include "order/complex_order.h"

namespace ActorTests {

void VehicleRootFixture::SetUp() {
  VehicleFixture::SetUp();
  // The current handler must be saved before Bind replaces it, or TearDown would have nothing to
  // restore.
  savedRaise_ = Physics::InteractionCalls().raise.Current();
  Physics::InteractionCalls().raise.Bind(
      [this](Interaction::eInfo&, const eTag& effect) { raised.push_back(effect.GetText()); });
}

void VehicleRootFixture::TearDown() {
  // Restored before the base shuts the actors down, so the recorder is no longer bound by then.
  Physics::InteractionCalls().raise.Restore(savedRaise_);
  VehicleFixture::TearDown();
}

eActor& VehicleRootFixture::MakeRootTank(const std::string& extra, const char* tags) {
  eActor& tank = MakeTank(R"({Boarder {Door "sight"} {Link "sight" "driver"} {Link "sight" "gunner"}
      {Link "sight" "commander"}} )" + extra,
                          tags);
  // The root state's name has to be in place before the reset that follows.
  Brain().SetRootStateName("vehicle");
  Brain().ResetState();
  return tank;
}

Actor::eVS_Root& VehicleRootFixture::Root() const {
  auto* root = dynamic_cast<Actor::eVS_Root*>(Brain().GetRootState());
  EXPECT_NE(root, nullptr);
  return *root;
}

std::vector<std::string> VehicleRootFixture::StateSteps() const {
  std::vector<std::string> names;
  if (const Order::eComplexOrder* order = Brain().GetStateOrder()) {
    for (size_t i = 0; i < order->Count(); ++i) names.push_back(order->GetChild(i)->GetClassName());
  }
  return names;
}

const Order::eEmit* VehicleRootFixture::StateEmit() const {
  const Order::eComplexOrder* order = Brain().GetStateOrder();
  // The null check sits in the loop condition, so a brain without a state order falls through to
  // null.
  for (size_t i = 0; order && i < order->Count(); ++i) {
    if (const auto* emit = dynamic_cast<const Order::eEmit*>(order->GetChild(i))) return emit;
  }
  return nullptr;
}

std::string VehicleRootFixture::EmitPolicy() const {
  const Order::eEmit* emit = StateEmit();
  return emit && emit->GetDestination() ? emit->GetDestination()->GetClassName() : "";
}

int32_t VehicleRootFixture::StateWait() const {
  const Order::eComplexOrder* order = Brain().GetStateOrder();
  for (size_t i = 0; order && i < order->Count(); ++i) {
    if (const auto* wait = dynamic_cast<const Order::eWait*>(order->GetChild(i))) return wait->GetDuration();
  }
  return -1;
}

void VehicleRootFixture::SetFlag(const eTag& name, bool on) { Tank().SetTaggedFlag(name, on); }

std::vector<int32_t> VehicleRootFixture::TalkEvents() const {
  std::vector<int32_t> ids;
  for (const std::string& entry : world_.Journal({"Actor::RaiseTalkEvent "})) {
    // sizeof counts the terminating zero, hence the minus one: the prefix is 22 characters, and
    // "Actor::RaiseTalkEvent 17" yields 17.
    ids.push_back(std::atoi(entry.c_str() + sizeof("Actor::RaiseTalkEvent ") - 1));
  }
  return ids;
}

}  // namespace ActorTests
