// The set of the entities a save has written: membership as a multiset's on
// random inserts, questions and erasures, and a few slots looked at per
// entity.
#include "scene/files/written_entities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// Entities are only compared by address, never reached through.
eGameEntity* Entity(uintptr_t n) { return reinterpret_cast<eGameEntity*>((n + 1) * 64); }

TEST(WrittenEntities, AnswersAsAMultisetOnRandomInsertsQuestionsAndErasures) {
  std::mt19937 random(85);
  for (const uintptr_t pool : {5u, 40u, 60u, 3000u}) {
    SCOPED_TRACE(pool);
    std::uniform_int_distribution<uintptr_t> any(0, pool - 1);
    std::uniform_int_distribution<int> op(0, 99);
    Scene::eWrittenEntities set;
    std::multiset<uintptr_t> want;
    for (int step = 0; step < 20000; ++step) {
      const int what = op(random);
      if (what < 60) {
        const uintptr_t n = any(random);
        set.Insert(Entity(n));
        want.insert(n);
      } else if (what < 99) {
        const uintptr_t n = any(random);
        ASSERT_EQ(set.Contains(Entity(n)), want.count(n) > 0) << "step " << step;
      } else {
        std::vector<eGameEntity*> gone;
        for (int i = 0; i < 1 + static_cast<int>(pool / 4); ++i) {
          const uintptr_t n = any(random);
          gone.push_back(Entity(n));
          want.erase(n);
        }
        set.Erase(gone);
      }
      ASSERT_EQ(set.size(), want.size()) << "step " << step;
    }
  }
}

// A save of a hundred thousand entities looks at a few slots per entity,
// whether it adds, asks or takes away: nothing grows with the map.
TEST(WrittenEntities, ASaveOfManyEntitiesLooksAtAFewSlotsEach) {
  Scene::eWrittenEntities set;
  constexpr uintptr_t kEntities = 100000;
  std::vector<eGameEntity*> all;
  for (uintptr_t n = 0; n < kEntities; ++n) all.push_back(Entity(n * 7919 % kEntities));
  for (eGameEntity* entity : all) set.Insert(entity);
  EXPECT_LE(set.GetProbes(), 4 * kEntities);
  for (uintptr_t n = 0; n < kEntities; n += 997) EXPECT_TRUE(set.Contains(Entity(n)));
  EXPECT_FALSE(set.Contains(Entity(kEntities)));
  const uint64_t before = set.GetProbes();
  set.Erase(all);
  EXPECT_LE(set.GetProbes() - before, 4 * kEntities);
  EXPECT_EQ(set.size(), 0u);
  for (uintptr_t n = 0; n < kEntities; n += 997) EXPECT_FALSE(set.Contains(Entity(n)));
}

}  // namespace
