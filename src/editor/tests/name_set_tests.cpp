// The reusable name set against a node-based set on random names, over many
// fills of the same set (so that it grows, empties and fills again).
#include <gtest/gtest.h>

#include <random>
#include <string>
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

}  // namespace NameSetTests
