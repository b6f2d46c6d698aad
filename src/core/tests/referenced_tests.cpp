#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/quant_control.h"
#include "core/referenced.h"
#include "core/shared_object.h"
#include "core/soft_link.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/scripted_message_box.h"

// Owners of shared-object reservations; outside the anonymous namespace so
// that the warnings name them plainly.
namespace CoreTests {
struct eMapOwner {};
}  // namespace CoreTests
struct eSharedObjectTestView {};

namespace {

// Counts its destructions.
class eCounted : public eReferenced {
 public:
  explicit eCounted(int value = 0, int* destroyed = nullptr) : value_(value), destroyed_(destroyed) {}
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
  EXPECT_THROW(new eCounted(Throwing()), std::runtime_error);
  const eCounted local;
  EXPECT_EQ(local.RefCount(), 0);
  EXPECT_FALSE(local.IsHeapCreated());
}

TEST(Referenced, CountOverflowIsFatalAndTheCountStaysAtTheLimit) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox boxes;
  eCounted object;
  for (int i = 1; i < 65535; ++i) object.AddRef();
  EXPECT_EQ(object.RefCount(), 65534);
  EXPECT_THROW(object.AddRef(), Error::eFatal);
  EXPECT_EQ(object.RefCount(), 65535);
  EXPECT_THROW(object.AddRef(), Error::eFatal);
  EXPECT_EQ(object.RefCount(), 65535);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text.rfind("Reference count overflow (referenced.cpp, ", 0), 0u) << boxes.Shown()[0].text;
  EXPECT_EQ(object.Release(), 65534);
}

TEST(Referenced, ReleaseWithoutReferenceWarnsAndKeepsZero) {
  CoreTests::eFreshLog log;
  int destroyed = 0;
  eCounted local(0, &destroyed);
  EXPECT_EQ(local.Release(), 0);
  EXPECT_EQ(local.RefCount(), 0);
  EXPECT_NE(log.Content().find("Reference count underflow"), std::string::npos) << log.Content();
  EXPECT_FALSE(Error::IsReported());
  local.AddRef();
  EXPECT_EQ(local.RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
}

// Soft links.

class eTarget : public SoftLinkable {};

// The links of a target's chain, front first.
std::vector<const SoftLinkBase*> Chain(const SoftLinkable& target) {
  std::vector<const SoftLinkBase*> links;
  for (const SoftLinkBase* link = target.FirstLink(); link; link = SoftLinkable::NextLink(*link)) links.push_back(link);
  return links;
}

TEST(SoftLink, LinksReadNullOnceTheirTargetDies) {
  auto* target = new eTarget;
  SoftLink<eTarget> a(target), b(target), c(target);
  EXPECT_EQ(Chain(*target), (std::vector<const SoftLinkBase*>{&c, &b, &a}));
  EXPECT_EQ(a.Get(), target);
  delete target;
  for (const SoftLink<eTarget>* link : {&a, &b, &c}) {
    EXPECT_EQ(link->Get(), nullptr);
    EXPECT_FALSE(*link);
    EXPECT_EQ(SoftLinkable::NextLink(*link), nullptr);
  }
}

TEST(SoftLink, UnlinkingTheMiddleLinkKeepsTheOthersInOrder) {
  eTarget target;
  SoftLink<eTarget> a(&target), b(&target), c(&target);
  target.Unlink(b);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(Chain(target), (std::vector<const SoftLinkBase*>{&c, &a}));
  target.Unlink(c);  // the head
  EXPECT_EQ(Chain(target), (std::vector<const SoftLinkBase*>{&a}));
}

TEST(SoftLink, LinkMovesBetweenTargetsAndLeavesWhenDestroyed) {
  eTarget first, second;
  SoftLink<eTarget> link(&first);
  {
    SoftLink<eTarget> copy(link);
    EXPECT_EQ(copy.Get(), &first);
    EXPECT_EQ(Chain(first), (std::vector<const SoftLinkBase*>{&copy, &link}));
  }
  EXPECT_EQ(Chain(first), (std::vector<const SoftLinkBase*>{&link}));
  link.Set(&second);
  EXPECT_TRUE(Chain(first).empty());
  EXPECT_EQ(Chain(second), (std::vector<const SoftLinkBase*>{&link}));
  link.Set(nullptr);
  EXPECT_TRUE(Chain(second).empty());
  EXPECT_EQ(link.Get(), nullptr);
}

TEST(SoftLink, UnlinkOfAForeignLinkChangesNothing) {
  auto* other = new eTarget;
  eTarget target;
  SoftLink<eTarget> mine(&target), foreign(other);
  target.Unlink(foreign);
  EXPECT_EQ(foreign.Get(), other);
  EXPECT_EQ(Chain(target), (std::vector<const SoftLinkBase*>{&mine}));
  delete other;  // still in its own chain, so it is cleared here
  EXPECT_EQ(foreign.Get(), nullptr);
}

TEST(SoftLink, UnlinkRangeClearsEveryLink) {
  eTarget first, second;
  std::vector<SoftLink<eTarget>> links;
  links.emplace_back(&first);
  links.emplace_back(&second);
  links.emplace_back(&first);
  SoftLink<eTarget> outside(&first);
  SoftLink<eTarget>::UnlinkRange(links.data(), links.data() + links.size());
  for (const SoftLink<eTarget>& link : links) EXPECT_EQ(link.Get(), nullptr);
  EXPECT_EQ(Chain(first), (std::vector<const SoftLinkBase*>{&outside}));
  EXPECT_TRUE(Chain(second).empty());
}

// Shared objects.

// Sets the game time for a test and puts it back afterwards.
class eGameTimeAt {
 public:
  eGameTimeAt() : saved_(Core::GetQuantControl().GetTime()) {}
  ~eGameTimeAt() { Core::GetQuantControl().SetTime(saved_); }
  eGameTimeAt(const eGameTimeAt&) = delete;
  eGameTimeAt& operator=(const eGameTimeAt&) = delete;
  void Set(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

 private:
  int32_t saved_;
};

// The owners of the reservations, in list order, and their times.
std::vector<std::pair<const void*, int32_t>> Owners(const eSharedObject& object) {
  std::vector<std::pair<const void*, int32_t>> owners;
  for (const eSharedObject::eReservation& r : object.Reservations()) owners.emplace_back(r.owner, r.time);
  return owners;
}

TEST(SharedObject, ReservationsAreStampedRefreshedAndReleasedInOrder) {
  eGameTimeAt time;
  const CoreTests::eMapOwner map;
  const eSharedObjectTestView first, second;
  eSharedObject object;
  EXPECT_EQ(object.OldestReservation(), nullptr);
  time.Set(100);
  EXPECT_EQ(object.Reserve(&map, typeid(map), true), 100);
  time.Set(150);
  object.Reserve(&first, typeid(first), true);
  object.Reserve(&second, typeid(second), true);
  time.Set(300);
  EXPECT_EQ(object.Reserve(&map, typeid(map), true), 300);  // a refresh, not a second reservation
  using Owners_ = std::vector<std::pair<const void*, int32_t>>;
  EXPECT_EQ(Owners(object), (Owners_{{&map, 300}, {&first, 150}, {&second, 150}}));
  // Equally old: the earlier in the list.
  ASSERT_NE(object.OldestReservation(), nullptr);
  EXPECT_EQ(object.OldestReservation()->owner, &first);
  EXPECT_EQ(object.Reserve(&first, typeid(first), false), 300);
  EXPECT_EQ(Owners(object), (Owners_{{&map, 300}, {&second, 150}}));
  EXPECT_EQ(object.OldestReservation()->owner, &second);
  object.Reserve(&second, typeid(second), false);
  object.Reserve(&map, typeid(map), false);
  EXPECT_TRUE(object.Reservations().empty());
}

TEST(SharedObject, ReleaseWithoutReservationAndDestructionWhileReservedWarn) {
  eGameTimeAt time;
  CoreTests::eFreshLog log;
  const CoreTests::eMapOwner map;
  const eSharedObjectTestView view;
  {
    eSharedObject object;
    object.Reserve(&map, typeid(map), true);
    object.Reserve(&view, typeid(view), false);
    ASSERT_EQ(object.Reservations().size(), 1u);
    EXPECT_EQ(object.Reservations().front().owner, &map);
    object.Reserve(&view, typeid(view), true);
    // A copy is nobody's reservation: it goes without a word.
    const eSharedObject copy(object);
    EXPECT_TRUE(copy.Reservations().empty());
  }
  const std::string content = log.Content();
  const size_t unreserve =
      content.find("] Unreserve failed: object not reserved by eSharedObjectTestView (shared_object.cpp, ");
  const size_t stillReserved =
      content.find("] Shared object still reserved by CoreTests::eMapOwner (shared_object.cpp, ");
  EXPECT_NE(unreserve, std::string::npos) << content;
  EXPECT_NE(stillReserved, std::string::npos) << content;
  EXPECT_LT(unreserve, stillReserved);
  EXPECT_EQ(content.find("still reserved", stillReserved + 30), std::string::npos);  // one warning per object
  EXPECT_FALSE(Error::IsReported());
}

}  // namespace
