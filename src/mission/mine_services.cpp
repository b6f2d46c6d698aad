/*
 * Builds the three groups of service entries that the mine console commands call through, each on
 * first use and then kept for the run. The reported-groups object at the end asks for all three
 * during static initialisation, so they exist even if no command ever runs.
 */
#include "mission/mine_services.h"

namespace Helper {

eSapperOrderCalls::eSapperOrderCalls()
    : eServiceGroup("AI: sapper orders (for the mine console commands)"),
      newMineSequence{*this, "Order::eMineSequence::Create", "no unit lays mines"},
      newDefuseSequence{*this, "Order::eDefuseSequence::Create", "no unit defuses mines"} {}

eActorOrderCalls::eActorOrderCalls()
    : eServiceGroup("Actors: order queues (for the mine console commands)"),
      addOrder{*this, "eActor::AddOrder", "no actor takes an order"} {}

eGameControlSelectionCalls::eGameControlSelectionCalls()
    : eServiceGroup("Game control: selection (for the mine console commands)"),
      getSelection{*this, "eGameControl::GetSelection", "game control selects nothing",
                   [] {
                     Core::NoteStandIn("Game control is not built yet: it selects nothing");
                     return std::vector<eEntity*>();
                   }},
      getActiveUnit{*this, "eGameControl::GetActiveUnit", "game control has no active unit", []() -> eEntity* {
                      Core::NoteStandIn("Game control is not built yet: it has no active unit");
                      return nullptr;
                    }} {}

// Never destroyed: commands run late at exit still find the groups.
eSapperOrderCalls& SapperOrderCalls() {
  static auto* group = new eSapperOrderCalls;
  return *group;
}
eActorOrderCalls& ActorOrderCalls() {
  static auto* group = new eActorOrderCalls;
  return *group;
}
eGameControlSelectionCalls& GameControlSelectionCalls() {
  static auto* group = new eGameControlSelectionCalls;
  return *group;
}

namespace {
// Goes through the accessors, which build each group on demand, so the order of static
// initialisers does not matter.
const Core::eReportedGroups g_reportedMineGroups{&SapperOrderCalls(), &ActorOrderCalls(), &GameControlSelectionCalls()};
}  // namespace

}  // namespace Helper
