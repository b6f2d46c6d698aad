#include "core/shared_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Short texts are held in place, longer ones on the heap: a copy never shares
// the other's characters, a move of a heap text keeps its block, and the
// empty text is the shared block whatever way it is reached.
TEST(SharedBuffer, ShortTextsInPlaceLongOnHeapAcrossTheBoundary) {
  const std::string longest(SharedBuffer::kInPlace - 1, 'a');
  const std::string heap(SharedBuffer::kInPlace, 'b');
  for (const std::string& text : {std::string("x"), longest, heap, heap + heap}) {
    SCOPED_TRACE(text.size());
    SharedBuffer source(text.c_str());
    EXPECT_EQ(source.c_str(), text);
    EXPECT_FALSE(source.IsShared());
    EXPECT_FALSE(source.IsEmpty());
    const SharedBuffer copy(source);
    EXPECT_EQ(copy.c_str(), text);
    EXPECT_NE(copy.c_str(), source.c_str());
    const char* before = source.c_str();
    SharedBuffer moved(std::move(source));
    EXPECT_EQ(moved.c_str(), text);
    EXPECT_TRUE(source.IsShared());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    if (text.size() >= SharedBuffer::kInPlace) {
      EXPECT_EQ(moved.c_str(), before);
    }
    SharedBuffer assigned("stale");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.c_str(), text);
    EXPECT_TRUE(moved.IsShared());  // NOLINT(bugprone-use-after-move)
    const SharedBuffer& itself = assigned;
    assigned = itself;  // assigning a text to itself keeps it
    EXPECT_EQ(assigned.c_str(), text);
    assigned.Assign(nullptr);
    EXPECT_TRUE(assigned.IsShared());
  }
}

// Random sequences of assignments (of other texts, of a text's own tail,
// across the in-place boundary), copies and moves on a few buffers, against
// std::string doing the same.
TEST(SharedBuffer, RandomOperationsAgreeWithStdString) {
  std::mt19937 random(94);
  constexpr size_t kSlots = 5;
  for (int round = 0; round < 200; ++round) {
    std::vector<SharedBuffer> buffers(kSlots);
    std::vector<std::string> expected(kSlots);
    for (int step = 0; step < 60; ++step) {
      const size_t a = random() % kSlots;
      const size_t b = random() % kSlots;
      switch (random() % 6) {
        case 0: {
          // Lengths clustered at the in-place limit.
          const size_t length = random() % 3 == 0 ? SharedBuffer::kInPlace - 2 + random() % 4 : random() % 60;
          std::string text(length, '\0');
          for (char& c : text) c = static_cast<char>('a' + random() % 26);
          buffers[a].Assign(text.c_str());
          expected[a] = text;
          break;
        }
        case 1: {
          const size_t skip = expected[a].empty() ? 0 : random() % (expected[a].size() + 1);
          buffers[a].Assign(buffers[a].c_str() + skip);
          expected[a] = expected[a].substr(skip);
          break;
        }
        case 2:
          buffers[a] = buffers[b];
          expected[a] = expected[b];
          break;
        case 3:
          if (a != b) {
            buffers[a] = std::move(buffers[b]);
            expected[a] = std::move(expected[b]);
            expected[b].clear();
          }
          break;
        case 4: {
          SharedBuffer moved(std::move(buffers[a]));
          buffers[b] = SharedBuffer(moved);
          expected[b] = expected[a];
          if (a != b) expected[a].clear();
          break;
        }
        default:
          buffers[a].Assign(random() % 2 ? nullptr : "");
          expected[a].clear();
          break;
      }
      for (size_t i = 0; i < kSlots; ++i) {
        ASSERT_EQ(buffers[i].c_str(), expected[i]) << "round " << round << " step " << step << " slot " << i;
        ASSERT_EQ(buffers[i].IsShared(), expected[i].empty());
        ASSERT_EQ(buffers[i].IsEmpty(), expected[i].empty());
      }
    }
  }
}

}  // namespace
