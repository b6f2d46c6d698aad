// The set of the entities a save has written: membership as a multiset's on
// random inserts, questions and erasures, and work that grows as n log n.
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
  for (const uintptr_t pool : {5u, 40u, 3000u}) {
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

// A save of a hundred thousand entities sorts and merges a few times as
// many entries, not the whole run again every few dozen entities.
TEST(WrittenEntities, ASaveOfManyEntitiesMergesInTimeNLogN) {
  Scene::eWrittenEntities set;
  constexpr uintptr_t kEntities = 100000;
  for (uintptr_t n = 0; n < kEntities; ++n) set.Insert(Entity(n * 7919 % kEntities));
  EXPECT_LE(set.GetMergedEntries(), 4 * kEntities);
  for (uintptr_t n = 0; n < kEntities; n += 997) EXPECT_TRUE(set.Contains(Entity(n)));
  EXPECT_FALSE(set.Contains(Entity(kEntities)));
}

}  // namespace
