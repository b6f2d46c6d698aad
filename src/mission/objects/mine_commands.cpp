// The console commands that try the sapper orders in a running mission:
// "g_mineP" and "g_mineT" send the selected actors to lay antipersonnel or
// antitank mines over the zone named "mine", "g_defuse" to clear it. The
// field belongs to the orders: the command lets go of it once every order
// holds it, so the field goes with the last order that works on it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "entity/placement/boarder.h"
#include "entity/services.h"
#include "mission/mine_services.h"
#include "mission/objects/mine_fields.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id.h"
#include "platform/counted_ref.h"
#include "scene/actor_services.h"

namespace Helper {

namespace {

// Whose fields the commands make.
constexpr uint8_t kMineCommandPlayer = 1;
// The order joins the end of the actor's queue.
constexpr uint32_t kOrderQueue = 0x1;

eZone* MineCommandZone() { return eZones::Instance().Find(eRemapableId(std::string_view("mine"))); }

// The editor's selection, else game control's, else its active unit; the
// actors among them.
std::vector<eActor*> MineCommandActors() {
  std::vector<eEntity*> entities = Entity::EditorCalls().getSelection();
  if (entities.empty()) entities = GameControlSelectionCalls().getSelection();
  if (entities.empty()) {
    if (eEntity* unit = GameControlSelectionCalls().getActiveUnit()) entities.push_back(unit);
  }
  std::vector<eActor*> actors;
  for (eEntity* entity : entities) {
    if (eActor* actor = entity ? Scene::ActorCalls().fromEntity(entity) : nullptr) actors.push_back(actor);
  }
  return actors;
}

// Each actor gets an order of its own from the maker; the command's hold
// on each order ends with the loop.
template <class tMakeOrder>
void GiveMineOrders(tMakeOrder makeOrder) {
  for (eActor* actor : MineCommandActors()) {
    const Entity::eOrderRef order(makeOrder());
    if (order) ActorOrderCalls().addOrder(actor, order.Get(), kOrderQueue);
  }
}

void LayMines(int32_t kind) {
  eZone* zone = MineCommandZone();
  if (!zone) return;
  tRef<Mining::eLayingField> field(new Mining::eLayingField(kMineCommandPlayer, kind), kAdoptRef);
  field->Fill(zone->GetArea(), "mine");
  GiveMineOrders([&field] { return SapperOrderCalls().newMineSequence(field.Get()); });
}

void LayPersonnelMines(ActiveTemplate::eParser&) { LayMines(Mining::eLayingField::KindAntipersonnel); }
void LayTankMines(ActiveTemplate::eParser&) { LayMines(Mining::eLayingField::KindAntitank); }

void DefuseMines(ActiveTemplate::eParser&) {
  eZone* zone = MineCommandZone();
  if (!zone) return;
  tRef<Defusing::eScavengingField> field(new Defusing::eScavengingField(kMineCommandPlayer), kAdoptRef);
  field->Collect(zone->GetArea());
  GiveMineOrders([&field] { return SapperOrderCalls().newDefuseSequence(field.Get()); });
}

const Core::eCommandRegistrar g_minePCommand("g_mineP", &LayPersonnelMines,
                                             "g_mineP - the selected units lay antipersonnel mines in zone \"mine\"");
const Core::eCommandRegistrar g_mineTCommand("g_mineT", &LayTankMines,
                                             "g_mineT - the selected units lay antitank mines in zone \"mine\"");
const Core::eCommandRegistrar g_defuseCommand("g_defuse", &DefuseMines,
                                              "g_defuse - the selected units defuse the mines in zone \"mine\"");

}  // namespace

}  // namespace Helper
