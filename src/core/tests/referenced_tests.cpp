/*
 * Exercises an intrusive reference count. Objects made with new start at one and are deleted by
 * the Release that takes them to zero, while statics, locals and members start at zero and are not
 * deleted by their count. Small helper types make destruction, nested construction and failed
 * construction visible. The last tests drive the count to both ends and look for the report in the
 * message box or the log.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/referenced.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/scripted_message_box.h"

namespace {

// Counts its destructions.
class eCounted : public eReferenced {
 public:
  explicit eCounted(int value = 0, int* destroyed = nullptr) : value_(value), destroyed_(destroyed) {}
  // The counter is written through a raw pointer, so it must outlive the object; null switches the
  // counting off.
  ~eCounted() override {
    if (destroyed_) ++*destroyed_;
  }
  int Value() const { return value_; }

 private:
  int value_;
  int* destroyed_;
};

// A heap object with a counted member.
class eOwner : public eReferenced {
 public:
  eCounted member;
};

// Its first base throws before the counted base is constructed.
struct eThrowingBase {
  eThrowingBase() { throw std::runtime_error("no"); }
};
// Bases are constructed in the order listed: with eReferenced first, its constructor would run
// before the throw and the case would be lost.
class eThrowsEarly : public eThrowingBase, public eReferenced {};

int Throwing() { throw std::runtime_error("argument failed"); }

TEST(Referenced, HeapObjectStartsWithTheCreatorsReferenceAndDiesAtZero) {
  int destroyed = 0;
  eCounted* object = new eCounted(1, &destroyed);
  EXPECT_EQ(object->RefCount(), 1);
  EXPECT_TRUE(object->IsHeapCreated());
  object->AddRef();
  EXPECT_EQ(object->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(Referenced, MembersStaticsAndLocalsAreNeverDeletedByTheirCount) {
  static eCounted staticObject;
  eCounted local;
  eOwner* owner = new eOwner;
  for (eReferenced* object : std::vector<eReferenced*>{&staticObject, &local, &owner->member}) {
    EXPECT_EQ(object->RefCount(), 0);
    EXPECT_FALSE(object->IsHeapCreated());
    object->AddRef();
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(object->RefCount(), 0);
  }
  EXPECT_EQ(owner->RefCount(), 1);
  EXPECT_TRUE(owner->IsHeapCreated());
  owner->Release();

  // A copy is a new object with its own count.
  eCounted* heap = new eCounted(3);
  // With the source at two, a copied count would show up as nonzero in the copy.
  heap->AddRef();
  const eCounted copy(*heap);
  EXPECT_EQ(copy.RefCount(), 0);
  EXPECT_FALSE(copy.IsHeapCreated());
  EXPECT_EQ(copy.Value(), 3);
  heap->Release();
  heap->Release();
}

TEST(Referenced, HeapMarkGoesOnlyToTheObjectItWasMadeFor) {
  // Objects built while a heap object is being made: a local in its
  // constructor arguments, another heap object, an object on another thread.
  eCounted* outer = new eCounted(eCounted(5).Value());
  EXPECT_EQ(outer->RefCount(), 1);
  eCounted* inner = nullptr;
  eCounted* nested = new eCounted((inner = new eCounted(6))->Value());
  EXPECT_EQ(nested->RefCount(), 1);
  EXPECT_EQ(inner->RefCount(), 1);
  int otherThreadCount = -1;
  eCounted* withThread = new eCounted([&] {
    std::thread([&] { otherThreadCount = eCounted().RefCount(); }).join();
    return 7;
  }());
  EXPECT_EQ(otherThreadCount, 0);
  EXPECT_EQ(withThread->RefCount(), 1);
  outer->Release();
  nested->Release();
  withThread->Release();
  inner->Release();
}

TEST(Referenced, FailedConstructionLeavesNoMarkForTheNextObject) {
  EXPECT_THROW(new eThrowsEarly, std::runtime_error);
  EXPECT_EQ(eCounted().RefCount(), 0);
  // Here the argument throws, so no eCounted constructor runs for the new object.
  EXPECT_THROW(new eCounted(Throwing()), std::runtime_error);
  const eCounted local;
  EXPECT_EQ(local.RefCount(), 0);
  EXPECT_FALSE(local.IsHeapCreated());
}

TEST(Referenced, CountOverflowIsFatalAndTheCountStaysAtTheLimit) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox boxes;
  eCounted object;
  // 65534 calls take the count from 0 to 65534. The next one reaches 65535 and throws, yet the
  // count keeps that value; a further call throws too instead of wrapping to zero.
  for (int i = 1; i < 65535; ++i) object.AddRef();
  EXPECT_EQ(object.RefCount(), 65534);
  EXPECT_THROW(object.AddRef(), Error::eFatal);
  EXPECT_EQ(object.RefCount(), 65535);
  EXPECT_THROW(object.AddRef(), Error::eFatal);
  EXPECT_EQ(object.RefCount(), 65535);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  // Searching backwards from position 0 matches only at the start, so whatever follows the file
  // name is left open.
  EXPECT_EQ(boxes.Shown()[0].text.rfind("Reference count overflow (referenced.cpp, ", 0), 0u) << boxes.Shown()[0].text;
  EXPECT_EQ(object.Release(), 65534);
}

TEST(Referenced, ReleaseWithoutReferenceWarnsAndKeepsZero) {
  CoreTests::eFreshLog log;
  int destroyed = 0;
  eCounted local(0, &destroyed);
  // The count stays at 0 instead of wrapping, so the AddRef below gives 1.
  EXPECT_EQ(local.Release(), 0);
  EXPECT_EQ(local.RefCount(), 0);
  EXPECT_NE(log.Content().find("Reference count underflow"), std::string::npos) << log.Content();
  EXPECT_FALSE(Error::IsReported());
  local.AddRef();
  EXPECT_EQ(local.RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
