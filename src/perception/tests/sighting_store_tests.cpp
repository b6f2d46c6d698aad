// The sighting stores: the search rings, shared records and the searches
// they open, searchers joining, leaving and being displaced, visited points
// and the next point's draws, and the entries the scene and the actors bind.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "entity/entity.h"
#include "perception/sighting_store.h"
#include "platform/counted_ref.h"
#include "scene/services.h"
#include "testsupport/core/state_guards.h"

namespace SightingStoreTests {

namespace {

using Actor::eSighting;
using Actor::eSightingStore;

class SightingStore : public testing::Test {
 protected:
  void SetUp() override {
    Core::GetQuantControl().SetTime(10000);
    Actor::SightingStores::Setup();
    store_ = Actor::SightingStores::Ensure(0);
    ASSERT_NE(store_, nullptr);
  }
  void TearDown() override { Actor::SightingStores::Clear(); }

  // An actor of player 0 standing at the point.
  eActor& Unit(const Vec3& at) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    units_.push_back(actor);
    return *actor;
  }
  static eSightingStore::eReport Report(eEntity* unit, const Vec3& at, float uncertainty, int32_t time) {
    eSightingStore::eReport report;
    report.unit = unit;
    report.position = at;
    report.uncertainty = uncertainty;
    report.time = time;
    return report;
  }
  const eSighting& Record(int32_t index) const { return store_->GetRecords()[static_cast<size_t>(index)]; }
  // A record of a unit-less sighting at the origin, lost by its one entry.
  int32_t LostSighting(float uncertainty) {
    const int32_t index = store_->Add(Report(nullptr, Vec3(0, 0, 0), uncertainty, 100));
    store_->SetLost(index, true);
    return index;
  }

  const CoreTests::eQuantControlState time_;
  eSightingStore* store_ = nullptr;
  std::vector<tRef<eActor>> units_;
};

TEST_F(SightingStore, TheRingsHoldSixtyPointsOutToTheirRadii) {
  const float outer[] = {60.0f, 134.16f, 207.85f, 287.75f, 374.70f, 464.76f, 464.76f};
  const int32_t last[] = {1, 5, 12, 23, 39, 60, 60};
  const Actor::eSightingRings& rings = Actor::SightingRings();
  for (int i = 0; i < Actor::kSightingRingCount; ++i) {
    const Actor::eSightingRing& ring = rings[static_cast<size_t>(i)];
    EXPECT_NEAR(ring.outer, outer[i], 0.01f) << i;
    EXPECT_EQ(ring.inner, i == 0 ? 0.0f : rings[static_cast<size_t>(i - 1)].outer) << i;
    EXPECT_EQ(ring.last, last[i]) << i;
  }
}

TEST_F(SightingStore, TheUncertaintyChoosesTheOutermostRingAndTheSearchers) {
  struct eCase {
    float uncertainty;
    int32_t rings;
    int32_t maxSearchers;
  };
  const eCase cases[] = {{0.0f, 0, 1}, {60.0f, 1, 2}, {100.0f, 1, 2}, {134.2f, 2, 3},
                         {464.76f, 6, 6}, {1000.0f, 6, 6}};
  for (const eCase& c : cases) {
    const int32_t index = LostSighting(c.uncertainty);
    const eSighting& record = Record(index);
    EXPECT_EQ(record.searching, 1) << c.uncertainty;
    EXPECT_EQ(record.rings, c.rings) << c.uncertainty;
    EXPECT_EQ(record.maxSearchers, c.maxSearchers) << c.uncertainty;
    EXPECT_EQ(record.searchUntil, 15000) << c.uncertainty;
    Vec3 centre;
    float radius = 0.0f;
    store_->GetArea(index, centre, radius);
    EXPECT_EQ(radius, Actor::SightingRings()[static_cast<size_t>(c.rings)].outer) << c.uncertainty;
    store_->Remove(index);
  }
}

TEST_F(SightingStore, TwoSensorsShareARecordAndTheSearchOpensWhenBothLostTheUnit) {
  eActor& enemy = Unit(Vec3(100, 100, 0));
  const int32_t first = store_->Add(Report(&enemy, Vec3(100, 100, 0), 40.0f, 100));
  const int32_t second = store_->Add(Report(&enemy, Vec3(110, 100, 0), 30.0f, 100));
  ASSERT_EQ(first, second);
  EXPECT_EQ(Record(first).refs, 2);
  // Same time: the smaller uncertainty, the first position.
  EXPECT_EQ(Record(first).uncertainty, 30.0f);
  EXPECT_EQ(Record(first).position.x, 100.0f);
  EXPECT_EQ(store_->GetState(first, &enemy), 2);

  store_->SetLost(first, true);
  EXPECT_EQ(Record(first).searching, 0);
  EXPECT_EQ(store_->GetState(first, &enemy), 2);
  store_->SetLost(first, true);
  EXPECT_EQ(Record(first).searching, 1);
  EXPECT_EQ(store_->GetState(first, &enemy), 0);

  // A newer report closes the search again and takes its position.
  store_->Update(first, Report(&enemy, Vec3(200, 100, 0), 50.0f, 300));
  EXPECT_EQ(Record(first).searching, 0);
  EXPECT_EQ(Record(first).position.x, 200.0f);
  EXPECT_TRUE(store_->IsNewer(first, 299));
  EXPECT_FALSE(store_->IsNewer(first, 300));
  // An older one changes nothing.
  store_->Update(first, Report(&enemy, Vec3(0, 0, 0), 1.0f, 200));
  EXPECT_EQ(Record(first).uncertainty, 50.0f);
}

TEST_F(SightingStore, AUnitlessSightingMatchesOnlyTheExactPosition) {
  const int32_t first = store_->Add(Report(nullptr, Vec3(10, 20, 0), 5.0f, 100));
  EXPECT_EQ(store_->Add(Report(nullptr, Vec3(10, 20, 0), 5.0f, 100)), first);
  EXPECT_EQ(Record(first).refs, 2);
  const int32_t other = store_->Add(Report(nullptr, Vec3(10, 20.001f, 0), 5.0f, 100));
  EXPECT_NE(other, first);
  // A unit's sighting at the same spot is a record of its own.
  eActor& enemy = Unit(Vec3(10, 20, 0));
  EXPECT_NE(store_->Add(Report(&enemy, Vec3(10, 20, 0), 5.0f, 100)), first);
  // The last reference frees the record, which the next sighting reuses.
  store_->Remove(other);
  EXPECT_EQ(Record(other).refs, 0);
  EXPECT_EQ(store_->Add(Report(nullptr, Vec3(-5, -5, 0), 1.0f, 400)), other);
  EXPECT_EQ(Record(other).searching, 0);
  EXPECT_EQ(Record(other).position.x, -5.0f);
}

TEST_F(SightingStore, ASeventhSearcherDisplacesOnlyOneMoreThanTenMetresFarther) {
  const int32_t index = LostSighting(1000.0f);
  ASSERT_EQ(Record(index).maxSearchers, 6);
  std::vector<eActor*> searchers;
  for (int i = 0; i < 6; ++i) {
    eActor& searcher = Unit(Vec3(100.0f + 50.0f * static_cast<float>(i), 0, 0));
    EXPECT_EQ(store_->Join(index, &searcher), 5 - i);
    searchers.push_back(&searcher);
  }
  // Joining again keeps the unit's own slot.
  EXPECT_EQ(store_->Join(index, searchers[2]), 3);
  EXPECT_EQ(Record(index).searchers, 6);
  // The farthest stands at 350: a unit at 150 is only 10 m nearer.
  eActor& near = Unit(Vec3(150, 0, 0));
  EXPECT_EQ(store_->Join(index, &near), -1);
  eActor& nearer = Unit(Vec3(149, 0, 0));
  EXPECT_EQ(store_->Join(index, &nearer), 0);
  EXPECT_FALSE(store_->IsSearcher(index, searchers[5]));
  EXPECT_TRUE(store_->IsSearcher(index, &nearer));
  EXPECT_EQ(Record(index).searchers, 6);
  // With the window over and no slot, the unit is told the search is full.
  EXPECT_EQ(store_->GetState(index, &near), 0);
  Core::GetQuantControl().SetTime(15000);
  EXPECT_EQ(store_->GetState(index, &near), 1);
  EXPECT_EQ(store_->GetState(index, searchers[0]), 0);
  EXPECT_EQ(store_->Leave(index, searchers[0]), 5);
  EXPECT_EQ(store_->Leave(index, searchers[0]), -1);
  EXPECT_EQ(store_->GetState(index, &near), 0);
}

TEST_F(SightingStore, ASearcherDestroyedWithoutLeavingFreesItsSlot) {
  const int32_t index = LostSighting(0.0f);
  ASSERT_EQ(Record(index).maxSearchers, 1);
  {
    tRef<eActor> gone(new eActor(), kAdoptRef);
    gone->SetState(eEntity::StatePrototype, false);
    EXPECT_EQ(store_->Join(index, gone.Get()), 5);
  }
  eActor& next = Unit(Vec3(0, 0, 0));
  EXPECT_EQ(store_->Join(index, &next), 5);
  EXPECT_EQ(Record(index).searchers, 1);
  EXPECT_EQ(store_->Leave(index, &next), 0);
}

TEST_F(SightingStore, VisitingEveryPointEndsTheSearch) {
  const int32_t index = LostSighting(100.0f);  // rings 0 and 1: 5 points
  const int32_t busy = store_->Add(Report(nullptr, Vec3(0, 0, 1), 100.0f, 100));  // not lost: not marked
  const Actor::eSightingRing& ring = Actor::SightingRings()[1];
  Vec3 point;
  eActor& searcher = Unit(Vec3(0, 0, 0));
  for (int k = 0; k < ring.count; ++k) {
    const float theta = (static_cast<float>(k) + 0.5f) / 4.0f * 2.0f * std::numbers::pi_v<float>;
    store_->Visit(Vec3(100.0f * std::cos(theta), 100.0f * std::sin(theta), 0));
    EXPECT_FALSE(store_->NextPoint(index, point, &searcher)) << k;
  }
  // Outside the rings nothing is marked.
  store_->Visit(Vec3(500, 0, 0));
  EXPECT_EQ(Record(index).visited, 0x1Eu);
  store_->Visit(Vec3(1, 1, 0));
  EXPECT_EQ(Record(busy).visited, 0u);
  EXPECT_TRUE(store_->NextPoint(index, point, &searcher));
  EXPECT_EQ(Record(index).done, 1);
  EXPECT_EQ(store_->GetState(index, &searcher), 3);
}

TEST_F(SightingStore, TheNextPointDrawsTwoNumbersForEveryImprovement) {
  const CoreTests::eRandomState saved;
  eRandom generator(1234, 0);
  const Core::eRandomScope scope(generator);
  const int32_t index = LostSighting(100.0f);
  store_->Visit(Vec3(0, 0, 0));  // ring 0 done
  // From far out at 300 degrees the ring's points at 45, 135, 225 and 315
  // degrees lie 105, 165, 75 and 15 degrees away: the first is the first
  // best, the second no nearer, the last two are nearer each.
  eActor& searcher = Unit(Vec3(500, -866, 0));
  Vec3 point(0, 0, 7);
  EXPECT_FALSE(store_->NextPoint(index, point, &searcher));
  EXPECT_EQ(generator.GetCount(), 6u);
  // The point lies in the winning cell, and its height is left as it was.
  const float radius = std::sqrt(point.x * point.x + point.y * point.y);
  EXPECT_GE(radius, 60.0f);
  EXPECT_LE(radius, 134.17f);
  EXPECT_GT(point.x, 0.0f);
  EXPECT_LT(point.y, 0.0f);
  EXPECT_EQ(point.z, 7.0f);
}

TEST(SightingStores, TheStoresAreKeptForTheEighteenPlayersOnly) {
  Actor::SightingStores::Setup();
  EXPECT_NE(Actor::SightingStores::Ensure(17), nullptr);
  EXPECT_EQ(Actor::SightingStores::Ensure(17), Actor::SightingStores::Ensure(17));
  EXPECT_EQ(Actor::SightingStores::Ensure(18), nullptr);
  EXPECT_EQ(Actor::SightingStores::Ensure(255), nullptr);
  const tRef<eActor> unit(new eActor(), kAdoptRef);
  EXPECT_EQ(Actor::SightingStores::Get(unit.Get()), nullptr);  // player 255
  EXPECT_EQ(Actor::SightingStores::Get(nullptr), nullptr);
  // The actor that takes a player makes its store.
  unit->ChangePlayer(3);
  EXPECT_NE(Actor::SightingStores::Get(unit.Get()), nullptr);
  EXPECT_EQ(Actor::SightingStores::Get(unit.Get())->GetPlayer(), 3);
  // The scene's tear-down drops them.
  Scene::PerceptionCalls().releaseStore();
  EXPECT_EQ(Actor::SightingStores::Get(unit.Get()), nullptr);
  Scene::PerceptionCalls().initStore();
  EXPECT_EQ(Actor::SightingStores::Get(unit.Get()), nullptr);
}

}  // namespace

}  // namespace SightingStoreTests
