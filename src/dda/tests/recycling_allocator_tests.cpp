#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dda/path.h"
#include "dda/recycling_allocator.h"
#include "dda/request.h"

namespace {

using DDA::ePath;

std::string RandomName(std::mt19937& random) {
  // Empty, short, exactly in place, just past it and long.
  static const size_t lengths[] = {0, 1, 5, 22, 23, 24, 40};
  std::string name(lengths[random() % std::size(lengths)], 'a');
  for (char& c : name) c = static_cast<char>('a' + random() % 26);
  return name;
}

std::vector<std::string> Names(const ePath& path) {
  std::vector<std::string> names;
  for (const DDA::ePathItem& item : path.Items()) names.emplace_back(item.Name());
  return names;
}

// Paths made, grown, copied, moved, shrunk and dropped in random order, each
// beside the plain list of its names: a recycled block handed out twice, or
// kept while still in use, shows as a path whose names changed under it.
TEST(RecyclingAllocator, PathsAgreeWithPlainListsThroughRandomReuse) {
  std::mt19937 random(20261217);
  std::vector<ePath> paths(40);
  std::vector<std::vector<std::string>> expected(paths.size());
  for (int step = 0; step < 60000; ++step) {
    const size_t i = random() % paths.size();
    const size_t j = random() % paths.size();
    switch (random() % 7) {
      case 0:
      case 1: {
        const std::string name = RandomName(random);
        paths[i].Push(name, static_cast<int32_t>(step));
        expected[i].push_back(name);
        break;
      }
      case 2:
        if (!paths[i].IsEmpty()) {
          paths[i].Pop();
          expected[i].pop_back();
        }
        break;
      case 3:
        paths[i] = paths[j];
        expected[i] = expected[j];
        break;
      case 4:
        if (i != j) {
          paths[i] = std::move(paths[j]);
          expected[i] = std::move(expected[j]);
          paths[j] = ePath();
          expected[j].clear();
        }
        break;
      case 5: {
        // Room made at once, as a listing entry's path is built.
        ePath built;
        built.Reserve(paths[j].Size() + 1);
        for (const DDA::ePathItem& item : paths[j].Items()) built.Push(item);
        paths[i] = std::move(built);
        expected[i] = expected[j];
        break;
      }
      default:
        paths[i] = ePath();
        expected[i].clear();
        break;
    }
    ASSERT_EQ(Names(paths[i]), expected[i]) << step;
    if (step % 97 == 0) {
      for (size_t k = 0; k < paths.size(); ++k) ASSERT_EQ(Names(paths[k]), expected[k]) << step << " " << k;
    }
    ASSERT_LE(DDA::Recycling::KeptBytes(), DDA::Recycling::kKeptBytes);
  }
}

// Blocks of every size class and past the largest, freed and taken again:
// each taken block is as large as asked and apart from every other block in
// use; a thread frees another thread's blocks and keeps them itself.
TEST(RecyclingAllocator, BlocksOfEverySizeAreApartAndLargeEnough) {
  std::mt19937 random(17);
  struct eBlock {
    unsigned char* memory;
    size_t bytes;
    unsigned char fill;
  };
  std::vector<eBlock> live;
  for (int step = 0; step < 40000; ++step) {
    if (live.empty() || random() % 3 != 0) {
      const size_t bytes = 1 + random() % (DDA::Recycling::kLargest + 64);
      auto* memory = static_cast<unsigned char*>(DDA::Recycling::Allocate(bytes));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(memory) % alignof(std::max_align_t), 0u);
      const auto fill = static_cast<unsigned char>(step);
      std::memset(memory, fill, bytes);
      live.push_back(eBlock{memory, bytes, fill});
    } else {
      const size_t i = random() % live.size();
      for (size_t b = 0; b < live[i].bytes; ++b) ASSERT_EQ(live[i].memory[b], live[i].fill) << step;
      DDA::Recycling::Free(live[i].memory, live[i].bytes);
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (const eBlock& block : live) {
    for (size_t b = 0; b < block.bytes; ++b) ASSERT_EQ(block.memory[b], block.fill);
  }
  std::thread other([&live] {
    for (const eBlock& block : live) DDA::Recycling::Free(block.memory, block.bytes);
    EXPECT_LE(DDA::Recycling::KeptBytes(), DDA::Recycling::kKeptBytes);
  });
  other.join();
}

// A listing's entries, freed with it, make the next listing's.
TEST(RecyclingAllocator, ListingsFilledAgainKeepTheirEntries) {
  for (int round = 0; round < 3; ++round) {
    DDA::eListing listing;
    for (int i = 0; i < 1000; ++i) {
      DDA::eListEntry& entry = listing.emplace_back();
      entry.path.Push("fx");
      entry.path.Push("entry" + std::to_string(i), i);
      entry.path.SetGroup(false);
      entry.text.Assign(std::to_string(i * round).c_str());
    }
    for (int i = 0; i < 1000; ++i) {
      const DDA::eListEntry& entry = listing[static_cast<size_t>(i)];
      ASSERT_EQ(entry.path.ToString(), "fx/entry" + std::to_string(i));
      ASSERT_EQ(entry.path[1].index, i);
      ASSERT_STREQ(entry.text.c_str(), std::to_string(i * round).c_str());
    }
  }
}

}  // namespace
