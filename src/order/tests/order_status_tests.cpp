// Status cells, the queries passed down the running orders, and the owner
// an order keeps.
#include <gtest/gtest.h>

#include <memory>

#include "order/complex_order.h"
#include "order/tests/order_test_fixture.h"
#include "order/tests/test_orders.h"

class eActor;

namespace OrderTests {

namespace {

using Order::eComplexOrder;
using Order::eOrder;
using Order::eOrderQuery;
using Order::eOrderStatus;

class OrderStatus : public eOrderTest {};

TEST_F(OrderStatus, BindingASecondCellReleasesTheFirst) {
  const tRef<eScriptedStep> order = Scripted({0});
  eOrderStatus first;
  eOrderStatus second;
  order->SetStatusCell(&first);
  EXPECT_TRUE(first.IsRunning());
  order->SetStatusCell(&second);
  EXPECT_EQ(first.order, nullptr);
  EXPECT_EQ(first.result, eOrder::Done);
  EXPECT_EQ(second.order, order.Get());
  EXPECT_EQ(second.result, eOrder::Running);
  order->Update();
  EXPECT_EQ(first.result, eOrder::Done) << "the released cell hears nothing more";
  // Unbinding leaves the cell {null, 1}.
  order->SetStatusCell(nullptr);
  EXPECT_EQ(second.order, nullptr);
  EXPECT_EQ(second.result, eOrder::Done);
  order->Stop();
}

TEST_F(OrderStatus, ReleasingTheLastReferenceNullsTheCellsOrderWord) {
  eOrderStatus cell;
  {
    const tRef<eScriptedStep> order = Scripted({2});
    order->SetStatusCell(&cell);
    order->Update();
    const tRef<eOrder> other(order.Get());
  }
  EXPECT_EQ(cell.order, nullptr);
  EXPECT_EQ(cell.result, eOrder::Failed);
  EXPECT_FALSE(cell.IsRunning());
}

// The order outlives its cell: it must not write into it afterwards (the
// address sanitizer would see the write).
TEST_F(OrderStatus, ADestroyedCellIsUnboundFirst) {
  const tRef<eScriptedStep> order = Scripted({0, 1});
  {
    auto cell = std::make_unique<eOrderStatus>();
    order->SetStatusCell(cell.get());
    order->Update();
  }
  EXPECT_EQ(order->GetStatusCell(), nullptr);
  EXPECT_EQ(order->Update(), eOrder::Done);
}

TEST_F(OrderStatus, ACellRoundToAnotherOrderLeavesTheFirst) {
  const tRef<eScriptedStep> first = Scripted({0});
  const tRef<eScriptedStep> second = Scripted({0});
  eOrderStatus cell;
  first->SetStatusCell(&cell);
  second->SetStatusCell(&cell);
  EXPECT_EQ(first->GetStatusCell(), nullptr);
  EXPECT_EQ(cell.order, second.Get());
}

// An order of the class "eWait", found by the lower-case name through a
// single order's child and a complex order's front child.
class eWaitNamed : public Order::eSingleOrder {
 public:
  const char* GetClassName() const override { return "eWait"; }
  int32_t Step(int32_t phase) override { return phase == 2 ? 0 : Running; }
};

TEST_F(OrderStatus, AClassQueryFindsTheOrderThroughChildrenWithoutRegardToCase) {
  eOrderQuery query = eOrderQuery::ClassRuns("ewait");
  const tRef<eScriptedStep> parent = Scripted({0});
  EXPECT_FALSE(parent->Query(query));
  parent->Update();
  parent->SetChild(tRef<eOrder>(new eWaitNamed(), kAdoptRef));
  EXPECT_TRUE(parent->Query(query));

  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  EXPECT_FALSE(complex->Query(query)) << "an empty queue answers nothing";
  complex->Push(tRef<eOrder>(new eWaitNamed(), kAdoptRef), 0);
  complex->Push(Scripted({0}), 0);
  EXPECT_TRUE(complex->Query(query));
  eOrderQuery other = eOrderQuery::ClassRuns("escriptedstep");
  EXPECT_FALSE(complex->Query(other)) << "only the front child answers";
  eOrderQuery kind4;
  kind4.kind = 4;
  EXPECT_FALSE(complex->Query(kind4));
  parent->Stop();
}

// Only an actor's interface is kept as a single order's owner.
class eNotAnActor : public Order::eOrdered {};
class eAnActor : public Order::eOrdered {
 public:
  eActor* GetActor() override { return reinterpret_cast<eActor*>(this); }
};

TEST_F(OrderStatus, ASingleOrderKeepsOnlyAnActorAsItsOwnerAndAComplexOneHandsItOn) {
  eNotAnActor notAnActor;
  eAnActor actor;
  const tRef<eScriptedStep> order = Scripted({0});
  order->SetOwner(&notAnActor);
  EXPECT_EQ(order->GetOwner(), nullptr);
  order->SetOwner(&actor);
  EXPECT_EQ(order->GetActor(), reinterpret_cast<eActor*>(&actor));
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  const tRef<eScriptedStep> child = Scripted({0});
  complex->Push(child, 0);
  complex->SetOwner(&actor);
  EXPECT_EQ(child->GetOwner(), &actor);
  const tRef<eScriptedStep> late = Scripted({0});
  complex->Push(late, 0);
  EXPECT_EQ(late->GetOwner(), &actor);

  // A single order's child given before its owner gets the owner too.
  const tRef<eScriptedStep> parent = Scripted({0});
  const tRef<eScriptedStep> early = Scripted({0});
  parent->SetChild(early);
  parent->SetOwner(&actor);
  EXPECT_EQ(early->GetOwner(), &actor);
  parent->SetOwner(&notAnActor);
  EXPECT_EQ(early->GetOwner(), nullptr);
  parent->SetChild(nullptr);
}

}  // namespace

}  // namespace OrderTests
