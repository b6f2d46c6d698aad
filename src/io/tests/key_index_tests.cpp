#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "io/key_index.h"

namespace {

using eTable = std::map<std::string, int>;

TEST(KeyIndex, FindsExactlyTheKeysOfTheTableThroughInsertsErasesGrowthAndClears) {
  // Erases hit present keys often. With a few dozen keys the array stays at
  // 64 or 128 slots, so the runs that erasing shifts back often wrap past its
  // end; thousands of keys make it grow.
  for (const unsigned universe : {40u, 3000u}) {
    eTable table;
    IO::tKeyIndex<eTable::value_type> index;
    std::mt19937 random(universe);
    auto keyOf = [](unsigned n) {
      return "resource/dir" + std::to_string(n % 37) + "/file" + std::to_string(n) + ".dat";
    };
    for (int step = 0; step < 40000; ++step) {
      const std::string key = keyOf(random() % universe);
      const unsigned action = random() % 100;
      if (action < 55) {
        auto [entry, inserted] = table.try_emplace(key, step);
        if (inserted) index.Insert(&*entry);
      } else if (action < 99) {
        index.Erase(key);
        table.erase(key);
      } else if (step % 5000 < 100) {
        index.Clear();
        table.clear();
      }
      ASSERT_EQ(index.size(), table.size());
      // The key just touched and one at random: present exactly when the
      // table holds it, and then as the table's own entry.
      for (const std::string& probe : {key, keyOf(random() % universe)}) {
        const auto entry = table.find(probe);
        ASSERT_EQ(index.Find(probe), entry == table.end() ? nullptr : &*entry)
            << probe << " at step " << step << " of " << universe << " keys";
      }
    }
    for (auto& entry : table) EXPECT_EQ(index.Find(entry.first), &entry);
    EXPECT_EQ(index.Find(""), nullptr);
  }
}

TEST(KeyIndex, EveryByteOfAKeyCountsInItsHash) {
  // Keys of every length up to a few words, each byte changed in turn: a
  // hash that skipped a byte (in the tail words above all) would miss one.
  for (size_t length = 1; length <= 40; ++length) {
    std::string key(length, 'a');
    for (size_t i = 0; i < length; ++i) key[i] = static_cast<char>('a' + i % 26);
    const uint64_t hash = IO::HashKey(key);
    std::set<uint64_t> seen{hash};
    for (size_t position = 0; position < length; ++position) {
      std::string changed = key;
      changed[position] = static_cast<char>(changed[position] ^ 0x01);
      EXPECT_TRUE(seen.insert(IO::HashKey(changed)).second) << "length " << length << ", byte " << position;
    }
  }
  EXPECT_NE(IO::HashKey(""), IO::HashKey(std::string(1, '\0')));
}

}  // namespace
