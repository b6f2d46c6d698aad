#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/ref.h"

namespace {

class eCounted : public eReferenced {
 public:
  explicit eCounted(int* destroyed) : destroyed_(destroyed) {}
  ~eCounted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

class eDerived : public eCounted {
 public:
  using eCounted::eCounted;
};

TEST(Ref, AdoptTakesTheCreatorsReferenceAndTheLastHandleDestroys) {
  int destroyed = 0;
  {
    tRef<eCounted> first(new eCounted(&destroyed), kAdoptRef);
    EXPECT_EQ(first->RefCount(), 1);
    tRef<eCounted> second = first;
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_EQ(second, first);
    first.Reset();
    EXPECT_FALSE(first);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(second->RefCount(), 1);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, TheAddingConstructorLeavesTheCallersReferenceWithTheCaller) {
  int destroyed = 0;
  eCounted* object = new eCounted(&destroyed);
  {
    const tRef<eCounted> handle(object);
    EXPECT_EQ(object->RefCount(), 2);
  }
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
  object->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, MovesAssignmentsAndConversionsKeepTheCountExact) {
  int destroyed = 0;
  tRef<eDerived> derived(new eDerived(&destroyed), kAdoptRef);
  tRef<eCounted> base = derived;  // a copy adds one
  EXPECT_EQ(derived->RefCount(), 2);
  tRef<eCounted> moved = std::move(base);  // a move adds none
  EXPECT_FALSE(base);
  EXPECT_EQ(moved->RefCount(), 2);
  tRef<eCounted>& same = moved;
  moved = same;  // self-assignment keeps the reference
  EXPECT_EQ(moved->RefCount(), 2);
  tRef<eCounted> fromDerived = std::move(derived);
  EXPECT_EQ(fromDerived->RefCount(), 2);
  std::vector<tRef<eCounted>> list{fromDerived, fromDerived};
  EXPECT_EQ(moved->RefCount(), 4);
  list.clear();
  moved = nullptr;
  EXPECT_EQ(destroyed, 0);
  eCounted* raw = fromDerived.Detach();
  EXPECT_FALSE(fromDerived);
  EXPECT_EQ(raw->RefCount(), 1) << "detaching hands the reference over without releasing it";
  raw->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, AnObjectNotMadeOnTheHeapIsCountedButNeverDeleted) {
  int destroyed = 0;
  {
    eCounted local(&destroyed);
    {
      const tRef<eCounted> handle(&local);
      EXPECT_EQ(local.RefCount(), 1);
    }
    EXPECT_EQ(local.RefCount(), 0);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
