#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/quant_control.h"
#include "core/shared_object.h"
#include "testsupport/core/log_capture.h"

// Owners of shared-object reservations; outside the anonymous namespace so
// that the warnings name them plainly.
namespace CoreTests {
struct eMapOwner {};
}  // namespace CoreTests
struct eSharedObjectTestView {};

namespace {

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
