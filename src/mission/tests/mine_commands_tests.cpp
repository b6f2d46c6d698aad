// The mine console commands: which actors they reach, the field each order
// gets, and that the field lives exactly as long as an order holds it (the
// orders and the actors' queues are doubles here).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "io/active_template.h"
#include "mission/mine_services.h"
#include "mission/objects/mine_fields.h"
#include "mission/tests/selection_fixture.h"
#include "mission/tests/unit_selection_fixture.h"
#include "scene/scene_storage.h"

namespace {

using Helper::Defusing::eScavengingField;
using Helper::Mining::eLayingField;

// An order as the doubles keep it: counted, holding its field.
struct eHeldOrder {
  // The count starts at one for whoever makes the order, and the addOrder double below adds one
  // for the queue. The order outlives the command only if the queue took its own reference.
  int refs = 1;
  // Each factory double fills just one of the two fields, so a null one tells that the order came
  // from the other command. Deleting the order drops its reference on the field.
  tRef<eLayingField> laying;
  tRef<eScavengingField> defusing;
};
// The tests only pass the order pointer around, so an eHeldOrder can stand behind it. The casts
// are valid only for orders made by the doubles in SetUp.
eHeldOrder* Held(Order::eOrder* order) { return reinterpret_cast<eHeldOrder*>(order); }
Order::eOrder* AsOrder(eHeldOrder* held) { return reinterpret_cast<Order::eOrder*>(held); }

class MineCommands : public MissionTests::eSelectionWorld {
 protected:
  void SetUp() override {
    eSelectionWorld::SetUp();
    // The zones used below stay within 100 units of the origin on both axes, well inside these
    // bounds.
    Scene::GetSpatialStorage(0).Init(Box3(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100)));
    Entity::OrderCalls().addRef.Bind([](Order::eOrder* order) { ++Held(order)->refs; });
    // Deleting at zero is what lets the field go with its last order.
    Entity::OrderCalls().release.Bind([](Order::eOrder* order) {
      if (--Held(order)->refs == 0) delete Held(order);
    });
    Helper::SapperOrderCalls().newMineSequence.Bind([](eLayingField* field) {
      auto* order = new eHeldOrder;
      // Without kAdoptRef the handle adds a reference of its own, which keeps the field alive
      // after the command drops its own.
      order->laying = tRef<eLayingField>(field);
      return AsOrder(order);
    });
    Helper::SapperOrderCalls().newDefuseSequence.Bind([](eScavengingField* field) {
      auto* order = new eHeldOrder;
      order->defusing = tRef<eScavengingField>(field);
      return AsOrder(order);
    });
    // The queue's reference must be taken here: the command gives up the one it got from the
    // factory, and ReleaseOrders later drops this one.
    Helper::ActorOrderCalls().addOrder.Bind([this](eActor* actor, Order::eOrder* order, uint32_t flags) {
      Entity::OrderCalls().addRef(order);
      queues_[actor].push_back(order);
      flags_.push_back(flags);
    });
    // The selection doubles read the members at call time, so a test can change them between two
    // commands without binding again.
    Entity::EditorCalls().getSelection.Bind([this] { return editor_; });
    Helper::GameControlSelectionCalls().getSelection.Bind([this] { return game_; });
    Helper::GameControlSelectionCalls().getActiveUnit.Bind([this] { return active_; });
  }
  void TearDown() override {
    // Must come before the unbinding, because it goes through the release call.
    ReleaseOrders();
    // These calls outlive the fixture and some of the lambdas capture `this`; left bound, they
    // would point at a destroyed object in the next test.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &Entity::OrderCalls().addRef, &Entity::OrderCalls().release, &Helper::SapperOrderCalls().newMineSequence,
             &Helper::SapperOrderCalls().newDefuseSequence, &Helper::ActorOrderCalls().addOrder,
             &Entity::EditorCalls().getSelection, &Helper::GameControlSelectionCalls().getSelection,
             &Helper::GameControlSelectionCalls().getActiveUnit}) {
      call->Unbind();
    }
    Scene::GetSpatialStorage(0).Clear();
    eSelectionWorld::TearDown();
  }

  static std::string Run(const std::string& line) {
    ActiveTemplate::eContext context;
    ActiveTemplate::Execute(context, line);
    return context.error;
  }
  // Drops the queue's reference on each order, then forgets the actors too, so that an empty map
  // means no order was added since.
  void ReleaseOrders() {
    for (auto& [actor, orders] : queues_) {
      for (Order::eOrder* order : orders) Entity::OrderCalls().release(order);
    }
    queues_.clear();
  }
  // The mission ids of the actors that took an order.
  std::vector<int> Ordered() {
    // The map is ordered by actor pointer, which varies from run to run, hence the sort. An actor
    // with several orders is listed once.
    std::vector<int> mids;
    for (const auto& [actor, orders] : queues_) mids.push_back(MissionTests::RecordOf(actor).id);
    std::sort(mids.begin(), mids.end());
    return mids;
  }

  std::map<eActor*, std::vector<Order::eOrder*>> queues_;
  // Not emptied by ReleaseOrders, so it gathers the flags of every order given during a test.
  std::vector<uint32_t> flags_;
  std::vector<eEntity*> editor_;
  std::vector<eEntity*> game_;
  eEntity* active_ = nullptr;
};

TEST_F(MineCommands, EachSelectedActorHoldsTheFieldWhichGoesWithTheLastOrder) {
  // The name is written "Mine" here and "mine" in the later tests; the commands find the zone
  // either way.
  LoadHelpers(R"({zone "circle" {Name "Mine"} {position 50 50 0} {Radius 50}})");
  editor_ = {Soldier(1), Thing(5, 5), Soldier(2)};
  ASSERT_EQ(Run("g_mineP"), "");
  ASSERT_EQ(Ordered(), (std::vector<int>{1, 2})) << "the thing is no actor";
  EXPECT_EQ(flags_, (std::vector<uint32_t>{1, 1}));
  std::vector<Order::eOrder*> orders;
  // Flattened in the map's order, so orders[0] belongs to queues_.begin(), on which the hand
  // release below relies.
  for (const auto& [actor, queue] : queues_) orders.insert(orders.end(), queue.begin(), queue.end());
  eLayingField* field = Held(orders[0])->laying.Get();
  ASSERT_NE(field, nullptr);
  EXPECT_NE(Held(orders[0]), Held(orders[1])) << "an order for each actor";
  EXPECT_EQ(Held(orders[1])->laying.Get(), field) << "on one field";
  EXPECT_EQ(field->GetKind(), eLayingField::KindAntipersonnel);
  EXPECT_EQ(field->GetPlayer(), 1);
  EXPECT_FALSE(field->GetCells().empty());
  // Two orders, one reference each; a third would mean the command kept its own.
  EXPECT_EQ(field->RefCount(), 2u) << "the command holds the field no more";
  // The first order to end leaves the field to the second; the second takes
  // it along (the sanitizer build finds a field left behind).
  Entity::OrderCalls().release(orders[0]);
  // The order was just released by hand, so its pointer must leave the queue or ReleaseOrders
  // would release it twice.
  queues_.begin()->second.clear();
  EXPECT_EQ(field->RefCount(), 1u);
  ReleaseOrders();

  ASSERT_EQ(Run("g_mineT"), "");
  ASSERT_EQ(Ordered(), (std::vector<int>{1, 2}));
  field = Held(queues_.begin()->second.front())->laying.Get();
  EXPECT_EQ(field->GetKind(), eLayingField::KindAntitank);
  EXPECT_FLOAT_EQ(field->GetStep(), 50.0f);
  EXPECT_EQ(field->RefCount(), 2u);
  ReleaseOrders();

  ASSERT_EQ(Run("g_defuse"), "");
  ASSERT_EQ(Ordered(), (std::vector<int>{1, 2}));
  eScavengingField* scavenging = Held(queues_.begin()->second.front())->defusing.Get();
  ASSERT_NE(scavenging, nullptr);
  EXPECT_EQ(scavenging->GetPlayer(), 1);
  EXPECT_EQ(scavenging->RefCount(), 2u);
}

TEST_F(MineCommands, TheEditorsSelectionElseGameControlsElseItsActiveActor) {
  LoadHelpers(R"({zone "circle" {Name "mine"} {position 0 0 0} {Radius 60}})");
  eEntity* one = Soldier(1);
  eEntity* two = Soldier(2);
  eEntity* three = Soldier(3);
  eEntity* thing = Thing(0, 0);
  // Each row gives the editor's selection, game control's selection, the active unit and the
  // mission ids expected to get an order. A source is passed over only when it is empty: in the
  // row {thing}, {two}, three the editor's selection wins although it holds no actor, so nobody is
  // ordered.
  const struct {
    std::vector<eEntity*> editor;
    std::vector<eEntity*> game;
    eEntity* active;
    std::vector<int> ordered;
  } cases[] = {
      {{one}, {two}, three, {1}}, {{}, {two, three}, one, {2, 3}}, {{}, {}, three, {3}},
      {{}, {}, thing, {}},        {{thing}, {two}, three, {}},  // the editor's selection holds no actor
      {{}, {}, nullptr, {}},
  };
  for (const auto& c : cases) {
    editor_ = c.editor;
    game_ = c.game;
    active_ = c.active;
    for (const char* command : {"g_mineP", "g_defuse"}) {
      ASSERT_EQ(Run(command), "");
      EXPECT_EQ(Ordered(), c.ordered) << command << " " << c.ordered.size();
      ReleaseOrders();
    }
  }
}

TEST_F(MineCommands, WithoutTheZoneOrTheOrdersNothingHappens) {
  editor_ = {Soldier(1)};
  LoadHelpers(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 60}})");
  for (const char* command : {"g_mineP", "g_mineT", "g_defuse"}) {
    ASSERT_EQ(Run(command), "");
    EXPECT_TRUE(queues_.empty()) << command << ": no zone named \"mine\"";
  }
  // The same circle under the expected name gives an order, so the name alone made the difference
  // above.
  LoadHelpers(R"({zone "circle" {Name "mine"} {position 0 0 0} {Radius 60}})");
  ASSERT_EQ(Run("g_mineP"), "");
  EXPECT_EQ(Ordered(), std::vector<int>{1});
  ReleaseOrders();
  // The zone and the selected soldier stay in place, so the empty queues below can only come from
  // the missing factories.
  Helper::SapperOrderCalls().newMineSequence.Unbind();
  Helper::SapperOrderCalls().newDefuseSequence.Unbind();
  for (const char* command : {"g_mineP", "g_defuse"}) {
    ASSERT_EQ(Run(command), "");
    EXPECT_TRUE(queues_.empty()) << command << ": no sapper orders are made yet";
  }
}

}  // namespace
