#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/process.h"

namespace {

// The heap step of the start-up keeps large blocks in the heap: a block of
// the size a large map's mesh asks for is not mapped apart (and faulted in
// anew at every load), and once freed it stays with the process for the
// next load instead of going back to the system.
TEST(Process, TheHeapStepKeepsLargeBlocksForTheNextLoad) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator has no such policy";
#endif
  ASSERT_TRUE(Platform::EnableLowFragmentationHeap());
  constexpr size_t kBlock = size_t{48} << 20;
  const size_t mappedBefore = mallinfo2().hblkhd;
  void* volatile block = std::malloc(kBlock);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kBlock);
  EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "the block was mapped apart";
  const size_t heapWithBlock = mallinfo2().arena;
  std::free(block);
  EXPECT_EQ(mallinfo2().arena, heapWithBlock) << "the freed block went back to the system";
}

}  // namespace
