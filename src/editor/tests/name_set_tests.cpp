// The reusable name set against a node-based set on random names, over many
// fills of the same set (so that it grows, empties and fills again).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "editor/browser/name_set.h"

namespace NameSetTests {

TEST(NameSet, FillsAgainAndAgainAsANodeBasedSetDoes) {
  std::mt19937 random(94);
  SceneEditor::eNameSet names;
  for (int fill = 0; fill < 40; ++fill) {
    names.Clear();
    std::unordered_set<std::string> expected;
    // Small fills and large ones; few distinct names, so that many repeat,
    // the empty name and names that differ in their last byte only.
    const int count = static_cast<int>(random() % (fill % 4 == 0 ? 3000 : 60));
    const int distinct = 1 + static_cast<int>(random() % 2000);
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(random() % distinct);
      const std::string name = n == 0 ? std::string() : "b" + std::to_string(n / 10) + static_cast<char>('0' + n % 10);
      ASSERT_EQ(names.Contains(name), expected.contains(name)) << name << " fill " << fill;
      ASSERT_EQ(names.Insert(name), expected.insert(name).second) << name << " fill " << fill;
    }
    EXPECT_EQ(names.Size(), expected.size()) << "fill " << fill;
    for (const std::string& name : expected) EXPECT_TRUE(names.Contains(name)) << name;
  }
}

// Each name keeps the index it was first given, through mixed insertions
// and look-ups, over fills of the same set.
TEST(NameSet, GivesEachNameTheIndexOfItsFirstAddition) {
  std::mt19937 random(95);
  SceneEditor::eNameSet names;
  for (int fill = 0; fill < 30; ++fill) {
    names.Clear();
    std::unordered_map<std::string, size_t> expected;
    const int count = static_cast<int>(random() % (fill % 3 == 0 ? 2000 : 50));
    const int distinct = 1 + static_cast<int>(random() % 700);
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(random() % distinct);
      const std::string name = n == 0 ? std::string() : "/e/f" + std::to_string(n / 10) + static_cast<char>('0' + n % 10);
      const auto [at, added] = expected.emplace(name, expected.size());
      const size_t index = at->second;
      // Some names go in by Insert first, which gives the same index.
      if (random() % 3 == 0) {
        ASSERT_EQ(names.Insert(name), added) << name;
      }
      ASSERT_EQ(names.IndexOf(name), index) << name << " fill " << fill;
    }
    EXPECT_EQ(names.Size(), expected.size()) << "fill " << fill;
  }
}

}  // namespace NameSetTests
