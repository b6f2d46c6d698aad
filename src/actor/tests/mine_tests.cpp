// The mine orders over the engineer, the truck and the fields of the mine
// fixture: laying one mine (armed for the layer's player, put at the point
// or where it fell, armed also when stopped), the laying sequence on a full
// field, the defusing sequence when nothing more fits, the recharge from
// the truck and the makers the mine commands call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/mine_order.h"
#include "actor/mine_sequence_orders.h"
#include "actor/mine_zone_order.h"
#include "actor/tests/mine_fixture.h"
#include "entity/extenders/mine_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "items/manager.h"
#include "mission/commands/services.h"
#include "mission/mine_services.h"
#include "mission/objects/events.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id.h"
#include "order/complex_order.h"
#include "order/order.h"

namespace MineOrderTests {

using Order::eOrder;
namespace {

using Order::eOrder;

// Runs the mine orders step by step and checks what they leave in the units' boxes, the field's
// cells and the world. A test builds its units and fields through the fixture, and Own binds a
// made order to the unit that carries it out. Update then steps that order alone, while Quant and
// Run also work the inventories and the game time. Mines that an order drops turn up in the
// fixture's spawned list, which Mines_ filters, so tests that run several cases in one world clear
// that list before each case.
class Mines : public ActorTests::eMineFixture {
 protected:
  // Keeps the concrete order type, so a test can go on to read the stage, cell or status that the
  // base order does not offer. The order gets a plain pointer to the actor, which the fixture
  // keeps alive.
  template <class T>
  tRef<T> Own(eActor& actor, tRef<T> order) {
    order->SetOwner(&actor);
    return order;
  }
  // The spawned entities that are mines.
  std::vector<eGameEntity*> Mines_() {
    // The pointers are borrowed from spawned and keep its order; read them before spawned is
    // cleared. An entity that is not a game entity, or has no mine extender, is left out.
    std::vector<eGameEntity*> mines;
    for (const tRef<eEntity>& entity : spawned) {
      auto* game = dynamic_cast<eGameEntity*>(entity.Get());
      if (game && MineOf(*game)) mines.push_back(game);
    }
    return mines;
  }

 public:
  // The mine takes the first cell of the box and has the right hand as its user, so a laying order
  // finds it already in hand.
  static constexpr char kHeldMine[] = R"({item "mine" {cell 0 0} {user "hand_right"}})";
};

TEST_F(Mines, AHeldMineIsDroppedPutAtThePointAndArmedForTheLayersPlayer) {
  const struct {
    const char* name;
    Vec3 point;
  } cases[] = {{"at a point", Vec3(150, 160, 0)}, {"where it fell", Vec3(0, 0, 0)}};
  // The zero vector takes the branch without a point, so the mine stays where it dropped; the
  // checks below tell the two cases apart by the same x.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one world. With the first mine still listed, the second case would count
    // two and fail the size check.
    spawned.clear();
    // Drops the first engineer from the record, so the check of the layer below can only pass if
    // this case's mine writes it again.
    identity.Clear();
    eActor& engineer = Engineer(Vec3(100, 100, 0), kHeldMine, 2);
    const tRef<Order::eMine> mine = Own(engineer, Order::NewMine(Order::LayingAnimations(), c.point, nullptr));
    EXPECT_EQ(Run(*mine), eOrder::Done);
    const std::vector<eGameEntity*> laid = Mines_();
    ASSERT_EQ(laid.size(), 1u);
    Entity::eMineExtender& state = *MineOf(*laid[0]);
    EXPECT_TRUE(state.IsMined());
    EXPECT_EQ(state.GetMiner(), 2) << "the player as it is, not one-based";
    EXPECT_EQ(identity.GetEntity(), &engineer);
    const Vec3 at = laid[0]->GetPosition();
    // A given point must be met exactly, while a fallen mine may lie a little off: a shift of 0.4
    // in x and 0.3 in y sums to 0.7 and passes, under the limit of 1.
    if (c.point.x != 0.0f) {
      EXPECT_EQ(at.x, 150.0f);
      EXPECT_EQ(at.y, 160.0f);
    } else {
      EXPECT_LT(std::fabs(at.x - 100.0f) + std::fabs(at.y - 100.0f), 1.0f) << "at the engineer's feet";
    }
    EXPECT_FALSE(laid[0]->IsLinked()) << "it lies on the ground";
    EXPECT_EQ(Inventory::GetRightHandStuff(&engineer), nullptr);
    EXPECT_TRUE(mine->GetTags().Contains(eTag("mine")));
  }
}

TEST_F(Mines, AnEmptyHandIsDoneAtOnceAndAMineOnTheGroundIsArmedWhenStopped) {
  eActor& empty = Engineer(Vec3(100, 100, 0), "");
  const tRef<Order::eMine> nothing = Own(empty, Order::NewMine(Order::LayingAnimations(), Vec3(), nullptr));
  // A single Update is enough, with no quant and no game time: with nothing in the hand the order
  // has no work and counts as done, not as failed.
  EXPECT_EQ(nothing->Update(), eOrder::Done);
  EXPECT_TRUE(spawned.empty());

  eActor& engineer = Engineer(Vec3(100, 100, 0), kHeldMine);
  const tRef<Order::eMine> mine = Own(engineer, Order::NewMine(Order::LayingAnimations(), Vec3(), nullptr));
  // The limit of 50 quants turns a stuck order into a failed assertion instead of an endless loop.
  // At the animating stage the mine has already left the hand and lies in the world, but is not
  // armed yet.
  for (int i = 0; i < 50 && mine->GetStage() != Order::eMine::StageAnimating; ++i) Quant(*mine);
  ASSERT_EQ(mine->GetStage(), Order::eMine::StageAnimating);
  ASSERT_EQ(Mines_().size(), 1u);
  EXPECT_FALSE(MineOf(*Mines_()[0])->IsMined()) << "still being laid";
  // Stop has to arm the mine by itself, since no further quant follows before the checks.
  mine->Stop();
  EXPECT_TRUE(MineOf(*Mines_()[0])->IsMined());
  EXPECT_EQ(MineOf(*Mines_()[0])->GetMiner(), 2);
}

TEST_F(Mines, ASequenceOnAFullFieldIsDoneAtOnce) {
  tRef<Helper::Mining::eLayingField> field = LayingField();
  // Only the laid flags are set and the cells hold no mines, so it is the flag that makes a cell
  // count as taken. The engineer carries a mine, which rules out an empty box as the reason for
  // being done.
  for (Helper::Mining::eLayingCell& cell : field->GetCells()) cell.laid = true;
  eActor& engineer = Engineer(Vec3(100, 100, 0), R"({item "mine" {cell 0 0}})");
  const tRef<Order::eMineSequence> sequence = Own(engineer, Order::NewMineSequence(field.Get()));
  EXPECT_EQ(sequence->Update(), eOrder::Done);
  EXPECT_TRUE(spawned.empty());
}

TEST_F(Mines, ASequenceLaysTheWholeFieldNearestCellFirst) {
  // Four mines for four cells; each cell chosen is the free one nearest to
  // where the engineer stands when it chooses (a brute-force check over
  // the cell centres).
  tRef<Helper::Mining::eLayingField> field = LayingField();
  // The four mines lie in the top row of the box and none is in the hand, so the sequence has to
  // fetch each one itself. There are exactly as many as cells, which lets the box be empty at the
  // end.
  eActor& engineer = Engineer(Vec3(100, 100, 0), R"({item "mine" {cell 0 0}} {item "mine" {cell 1 0}}
      {item "mine" {cell 2 0}} {item "mine" {cell 3 0}})");
  const tRef<Order::eMineSequence> sequence = Own(engineer, Order::NewMineSequence(field.Get()));
  std::vector<int32_t> chosen;
  int32_t result = eOrder::Running;
  for (int i = 0; i < 2000 && result == eOrder::Running; ++i) {
    // Position and cell are read before the quant, because the choice falls inside it and the
    // engineer may move in the same step.
    const Vec3 from = engineer.GetPosition();
    const int32_t before = sequence->GetCell().index;
    result = Quant(*sequence);
    const int32_t now = sequence->GetCell().index;
    // A negative index means no cell is held, and an unchanged one means the same cell is still
    // being worked on; neither is a new choice.
    if (now < 0 || now == before) continue;
    chosen.push_back(now);
    float best = 1e30f;
    int32_t nearest = -1;
    const std::vector<Helper::Mining::eLayingCell>& cells = field->GetCells();
    for (size_t c = 0; c < cells.size(); ++c) {
      // The search leaves out the last entry, which is the choice being checked. With chosen at
      // {0, 2}, cell 0 is skipped as used up, but cell 2 still competes with the others.
      if (std::find(chosen.begin(), chosen.end() - 1, static_cast<int32_t>(c)) != chosen.end() - 1) continue;
      const Vec2 centre = field->CellCentre(cells[c]);
      const double dx = static_cast<double>(centre.x) - from.x;
      const double dy = static_cast<double>(centre.y) - from.y;
      // Strictly less, so the lower index wins a tie. With cell centres at 212.5 and 237.5, the
      // start at (100, 100) gives 25312.5 for the nearest cell and 31562.5 for both of its
      // neighbours.
      if (dx * dx + dy * dy < best) {
        best = static_cast<float>(dx * dx + dy * dy);
        nearest = static_cast<int32_t>(c);
      }
    }
    EXPECT_EQ(now, nearest) << "cell " << chosen.size();
  }
  EXPECT_EQ(result, eOrder::Done);
  EXPECT_EQ(chosen.size(), 4u);
  EXPECT_TRUE(field->IsComplete());
  EXPECT_EQ(Mines_().size(), 4u);
  EXPECT_EQ(CountInBox(engineer, "mine"), 0);
  for (const Helper::Mining::eLayingCell& cell : field->GetCells()) {
    EXPECT_TRUE(cell.laid);
    EXPECT_FALSE(cell.miner) << "every cell released";
    ASSERT_TRUE(cell.mine);
    EXPECT_TRUE(MineOf(*static_cast<eGameEntity*>(cell.mine.Get()))->IsMined());
  }
}

TEST_F(Mines, AFailedLayingMarksItsCellLaidAndFailsTheSequence) {
  // The mine is gone (destroyed) while the engineer squats over it: the
  // laying fails, and its cell is released and not offered again.
  tRef<Helper::Mining::eLayingField> field = LayingField();
  // The second mine shows that the sequence stops because of the failure and not because it ran
  // out.
  eActor& engineer = Engineer(Vec3(100, 100, 0), R"({item "mine" {cell 0 0}} {item "mine" {cell 1 0}})");
  const tRef<Order::eMineSequence> sequence = Own(engineer, Order::NewMineSequence(field.Get()));
  // The child is asked for anew each time, since the sequence replaces it as it goes on. The cast
  // gives null both for no child and for a child of another kind, such as a walk.
  const auto laying = [&] { return dynamic_cast<const Order::eMine*>(sequence->GetChild()); };
  for (int i = 0; i < 500 && !(laying() && laying()->GetStage() == Order::eMine::StageAnimating); ++i) {
    ASSERT_EQ(Quant(*sequence), eOrder::Running);
  }
  ASSERT_NE(laying(), nullptr);
  ASSERT_EQ(laying()->GetStage(), Order::eMine::StageAnimating);
  const int32_t cell = sequence->GetCell().index;
  ASSERT_GE(cell, 0);
  ASSERT_EQ(Mines_().size(), 1u);
  // Shutdown comes first because the mine is reached through spawned, which the next line empties.
  Mines_()[0]->Shutdown();
  spawned.clear();  // the last reference
  EXPECT_EQ(Run(*sequence), eOrder::Failed);
  const std::vector<Helper::Mining::eLayingCell>& cells = field->GetCells();
  for (size_t c = 0; c < cells.size(); ++c) {
    SCOPED_TRACE(c);
    // A failed cell is marked laid although it holds no mine; that mark is what keeps the search
    // from offering it again.
    EXPECT_EQ(cells[c].laid, static_cast<int32_t>(c) == cell) << "only the failed cell is marked, no other tried";
    EXPECT_FALSE(cells[c].miner);
    EXPECT_FALSE(cells[c].mine);
  }
  // The engineer still stands by the failed cell, so a search from there would return it if it
  // counted as free.
  EXPECT_NE(field->FindNearestFreeCell(engineer.GetPosition()).index, cell);
  EXPECT_TRUE(spawned.empty()) << "the second mine is not laid";
}

TEST_F(Mines, DefusingTwoMinesDisarmsCollectsAndStowsBoth) {
  tRef<Helper::Defusing::eScavengingField> field = ScavengingField();
  std::vector<eGameEntity*> mines;
  // The pointers are copied before the run, because the cells have let their mines go by the time
  // the checks need them.
  for (const Helper::Defusing::eMineCell& cell : field->GetCells()) {
    mines.push_back(static_cast<eGameEntity*>(cell.mine.Get()));
  }
  // The nearer mine is 50 units away and the other 90, both beyond the hand's reach of 46, so the
  // engineer has to walk.
  eActor& engineer = Engineer(Vec3(250, 300, 0), "");
  const tRef<Order::eDefuseSequence> defuse = Own(engineer, Order::NewDefuseSequence(field.Get()));
  EXPECT_EQ(Run(*defuse), eOrder::Done);
  EXPECT_EQ(CountInBox(engineer, "mine"), 2);
  EXPECT_EQ(Inventory::GetRightHandStuff(&engineer), nullptr) << "stowed, not held";
  for (eGameEntity* mine : mines) {
    EXPECT_FALSE(MineOf(*mine)->IsMined());
    // Either state will do, since a mine in a box may be linked to its carrier or merely hidden.
    EXPECT_TRUE(mine->IsLinked() || mine->HasState(eEntity::StateHidden)) << "off the ground";
  }
  for (const Helper::Defusing::eMineCell& cell : field->GetCells()) {
    EXPECT_FALSE(cell.mine) << "the field lets a disarmed mine go";
    EXPECT_FALSE(cell.defuser);
  }
}

TEST_F(Mines, DefusingIsDoneAtOnceWhenTheNextMineWouldNotFit) {
  // A box full of rocks takes no mine: done at once, the mines armed and
  // nobody's.
  tRef<Helper::Defusing::eScavengingField> field = ScavengingField();
  std::string rocks;
  for (int y = 0; y < 2; ++y) {
    // Two rows of four rocks, from cell 0 0 to cell 3 1, fill the 4 x 2 box.
    for (int x = 0; x < 4; ++x) rocks += "{item \"rock\" {cell " + std::to_string(x) + " " + std::to_string(y) + "}}";
  }
  // He stands 20 units from either mine, well within reach, so only the full box can end the
  // order.
  eActor& full = Engineer(Vec3(320, 300, 0), rocks);
  const tRef<Order::eDefuseSequence> defuse = Own(full, Order::NewDefuseSequence(field.Get()));
  EXPECT_EQ(defuse->Update(), eOrder::Done);
  for (const Helper::Defusing::eMineCell& cell : field->GetCells()) {
    ASSERT_TRUE(cell.mine);
    EXPECT_FALSE(cell.defuser);
    EXPECT_TRUE(MineOf(*static_cast<eGameEntity*>(cell.mine.Get()))->IsMined());
  }
  // Without a field a sequence fails.
  const tRef<Order::eDefuseSequence> none = Own(full, Order::NewDefuseSequence(nullptr));
  EXPECT_EQ(none->Update(), eOrder::Failed);
}

TEST_F(Mines, ARechargeBindsTheMinerToTheTruckAndMovesAMineIntoItsBox) {
  tRef<Helper::Mining::eLayingField> field = LayingField();
  eActor& truck = Truck(Vec3(500, 500, 0));
  eActor& miner = Engineer(Vec3(560, 500, 0), "");
  const tRef<Order::eChargeMiner> charge = Own(truck, Order::NewChargeMiner(&miner, field.Get()));
  // The first quant only starts the binding; the mine changes boxes once the miner has arrived.
  EXPECT_EQ(Quant(*charge), eOrder::Running);
  ASSERT_TRUE(charge->GetStatus().IsRunning()) << "the miner walks up to the truck";
  EXPECT_STREQ(charge->GetStatus().order->GetClassName(), "eBindTight") << "the truck has no examine bone";
  // The walk is an order in the miner's own queue, which the truck's order does not step, so the
  // test updates that queue itself.
  for (int i = 0; i < 50 && charge->GetStatus().IsRunning(); ++i) miner.GetBrain()->GetQueue().Update();
  // This quant sees the binding finished and moves one mine, so the truck's two become one in each
  // box.
  EXPECT_EQ(Quant(*charge), eOrder::Done);
  EXPECT_EQ(CountInBox(miner, "mine"), 1);
  EXPECT_EQ(CountInBox(truck, "mine"), 1);
  // A miner with a mine already needs nothing.
  const tRef<Order::eChargeMiner> again = Own(truck, Order::NewChargeMiner(&miner, field.Get()));
  EXPECT_EQ(again->Update(), eOrder::Done);
  EXPECT_EQ(CountInBox(truck, "mine"), 1);
}

TEST_F(Mines, AZoneOrderEmitsItsCrewLaysTheFieldAndBoardsAgain) {
  // Four cells, a crew of two recharged one mine at a time: a truck of
  // four mines completes the field; one of two runs dry, and the crew
  // boards once nobody carries a mine.
  const struct {
    const char* name;
    int mines;
    size_t laid;
  } cases[] = {{"enough mines", 4, 4}, {"a truck that runs dry", 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spawned.clear();
    auto* circle = new Helper::eZoneCircle();
    circle->radius = 30.0f;
    circle->SetPositionRaw(Vec3(212.5f, 212.5f, 0.0f));
    const Helper::eRemapableId name{std::string_view("minefield")};
    // The zone must be registered before the order is made, because the order looks it up by name.
    // Adopting takes over the reference that came with new, so no extra one is left behind.
    Helper::eZones::Instance().Add(tRef<Helper::eZone>(circle, kAdoptRef), name);
    const Helper::eRemapableId event{std::string_view("mined")};
    Helper::Events().Declare(event);
    eActor& truck = Truck(Vec3(400, 212, 0), c.mines);
    std::vector<eActor*> crew;
    // The crew is noted while still seated; after the emission the places no longer lead to them.
    for (const Entity::ePlacer::ePlace& place : truck.GetPlacer().GetPlaces()) {
      crew.push_back(static_cast<eActor*>(place.GetOccupant()));
    }
    const tRef<eOrder> made = Order::NewMineZone(2, name, event);
    ASSERT_NE(made, nullptr);
    auto* zone = static_cast<Order::eMineZone*>(made.Get());
    zone->SetOwner(&truck);
    ASSERT_EQ(zone->GetField()->GetCells().size(), 4u);
    int32_t result = eOrder::Running;
    bool emitted = false;
    // Each member's nearest approach to the point radius + 5 m behind the
    // truck, where the emission sends them.
    const float behind = 400.0f - (truck.GetRadius() + 5.0f * Order::eMineZone::kWorldScale);
    std::vector<float> nearest(crew.size(), 1e30f);
    for (int i = 0; i < 3000 && result == eOrder::Running; ++i) {
      // The crew's walking and laying run in their own queues, so these are stepped before the
      // truck's order looks at how far they have got.
      for (eActor* member : crew) member->GetBrain()->GetQueue().Update();
      result = Quant(*zone);
      // The first sight of this stage marks the end of the emission, the one moment when both
      // members must be out of their places. The flag keeps the check from running again once they
      // board.
      if (!emitted && zone->GetStage() == Order::eMineZone::StageNextCharge) {
        emitted = true;
        for (eActor* member : crew) EXPECT_LT(truck.GetPlacer().FindPlaceIndexOf(member->GetId()), 0);
      }
      for (size_t m = 0; m < crew.size(); ++m) {
        const Vec3 at = crew[m]->GetPosition();
        // The smallest distance is kept over the whole run, because the members leave this point
        // again for the truck and the field.
        nearest[m] = std::min(nearest[m], std::fabs(at.x - behind) + std::fabs(at.y - 212.0f));
      }
    }
    EXPECT_TRUE(emitted);
    for (float distance : nearest) EXPECT_LT(distance, 20.0f);
    EXPECT_EQ(result, eOrder::Done);
    // Running dry still ends as done; the field is then simply left incomplete, with two of its
    // four cells laid.
    EXPECT_EQ(zone->GetField()->IsComplete(), c.laid == 4);
    EXPECT_EQ(Mines_().size(), c.laid);
    EXPECT_EQ(CountInBox(truck, "mine"), 0);
    size_t mined = 0;
    for (const Helper::Mining::eLayingCell& cell : zone->GetField()->GetCells()) {
      mined += cell.mine ? 1 : 0;
      EXPECT_EQ(cell.laid, static_cast<bool>(cell.mine)) << "no cell is given up without a mine";
    }
    EXPECT_EQ(mined, c.laid);
    for (eActor* member : crew) EXPECT_GE(truck.GetPlacer().FindPlaceIndexOf(member->GetId()), 0) << "aboard again";
    ASSERT_NE(Helper::Events().Find(event), nullptr);
    // One means the event was raised a single time, at whatever number of mines the truck had.
    EXPECT_EQ(*Helper::Events().Find(event), 1);
    // Zones and events are global, so they are emptied here for the next case, which adds the same
    // two names again.
    Helper::eZones::Instance().Clear();
    Helper::Events().Clear();
  }
}

TEST_F(Mines, TheMineCommandsMakeTheSapperOrdersAndAnUnknownZoneGivesNone) {
  tRef<Helper::Mining::eLayingField> laying = LayingField();
  // The call hands back a plain pointer with a reference of its own, which adopting takes over.
  const tRef<eOrder> sequence(Helper::SapperOrderCalls().newMineSequence(laying.Get()), kAdoptRef);
  ASSERT_NE(sequence, nullptr);
  EXPECT_STREQ(sequence->GetClassName(), "eMineSequence");
  tRef<Helper::Defusing::eScavengingField> scavenging = ScavengingField();
  const tRef<eOrder> defuse(Helper::SapperOrderCalls().newDefuseSequence(scavenging.Get()), kAdoptRef);
  ASSERT_NE(defuse, nullptr);
  EXPECT_STREQ(defuse->GetClassName(), "eDefuseSequence");
  // The maker looks the zone up at once and returns null for an unknown name, so a caller has to
  // check the result before using it.
  EXPECT_EQ(Helper::OrderMakerCalls().newMineZone(2, Helper::eRemapableId(std::string_view("nowhere")),
                                                  Helper::eRemapableId()),
            nullptr);
}

}  // namespace

}  // namespace MineOrderTests
