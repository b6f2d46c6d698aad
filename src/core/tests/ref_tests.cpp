/*
 * Checks when tRef handles add, hand over or drop an object's reference. The test class counts its
 * destructor calls, so tests see both the reference count and the moment of destruction. A heap
 * object starts with one reference that belongs to its creator; the handle's constructor either
 * adopts that one or adds its own.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/referenced.h"
#include "platform/counted_ref.h"

namespace {

class eHandled : public eReferenced {
 public:
  explicit eHandled(int* destroyed) : destroyed_(destroyed) {}
  ~eHandled() override { ++*destroyed_; }

 private:
  // Points outside the object because the count is read after the object is gone.
  int* destroyed_;
};

class eDerivedHandled : public eHandled {
 public:
  using eHandled::eHandled;
};

TEST(Ref, AdoptTakesTheCreatorsReferenceAndTheLastHandleDestroys) {
  int destroyed = 0;
  {
    tRef<eHandled> first(new eHandled(&destroyed), kAdoptRef);
    EXPECT_EQ(first->RefCount(), 1);
    tRef<eHandled> second = first;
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
  eHandled* object = new eHandled(&destroyed);
  {
    const tRef<eHandled> handle(object);
    EXPECT_EQ(object->RefCount(), 2);
  }
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
  // The handle dropped only the reference it had added, so the creator still has to release its
  // own.
  object->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, MovesAssignmentsAndConversionsKeepTheCountExact) {
  int destroyed = 0;
  tRef<eDerivedHandled> derived(new eDerivedHandled(&destroyed), kAdoptRef);
  tRef<eHandled> base = derived;  // a copy adds one
  EXPECT_EQ(derived->RefCount(), 2);
  tRef<eHandled> moved = std::move(base);  // a move adds none
  EXPECT_FALSE(base);
  EXPECT_EQ(moved->RefCount(), 2);
  tRef<eHandled>& same = moved;
  moved = same;  // self-assignment keeps the reference
  EXPECT_EQ(moved->RefCount(), 2);
  tRef<eHandled> fromDerived = std::move(derived);
  EXPECT_EQ(fromDerived->RefCount(), 2);
  // The handles moved and fromDerived hold one reference each, and the two list elements bring the
  // count to 4.
  std::vector<tRef<eHandled>> list{fromDerived, fromDerived};
  EXPECT_EQ(moved->RefCount(), 4);
  list.clear();
  // This leaves fromDerived as the only holder, so the object survives until its detached
  // reference is released.
  moved = nullptr;
  EXPECT_EQ(destroyed, 0);
  eHandled* raw = fromDerived.Detach();
  EXPECT_FALSE(fromDerived);
  EXPECT_EQ(raw->RefCount(), 1) << "detaching hands the reference over without releasing it";
  raw->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, AnObjectNotMadeOnTheHeapIsCountedButNeverDeleted) {
  int destroyed = 0;
  {
    // A local object starts at count 0, so one handle makes it 1. Falling back to 0 does not
    // delete it; its destructor runs once, when the block ends.
    eHandled local(&destroyed);
    {
      const tRef<eHandled> handle(&local);
      EXPECT_EQ(local.RefCount(), 1);
    }
    EXPECT_EQ(local.RefCount(), 0);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
