#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "io/file_storage.h"
#include "io/record_pool.h"

namespace {

TEST(RecordPool, OpensAPageWhenOneIsUsedUpAndReusesFreedRecordsFirst) {
  struct eRecord {
    char bytes[24];
  };
  IO::tRecordPool<eRecord, 4> pool;
  std::vector<void*> records;
  for (int i = 0; i < 4; ++i) records.push_back(pool.Allocate());
  EXPECT_EQ(pool.PageCount(), 1u);
  records.push_back(pool.Allocate());
  EXPECT_EQ(pool.PageCount(), 2u);
  // Records of one page lie side by side.
  EXPECT_EQ(static_cast<char*>(records[1]) - static_cast<char*>(records[0]), 24);

  pool.Free(records[2]);
  pool.Free(records[4]);
  EXPECT_EQ(pool.Allocate(), records[4]);
  EXPECT_EQ(pool.Allocate(), records[2]);
  EXPECT_EQ(pool.PageCount(), 2u);
}

TEST(RecordPool, FileEntriesComeFromPagesOf32768Records) {
  // The pool is shared by every file entry of the process and never gives a
  // page back: records freed by earlier tests are handed out first, and the
  // last page may be partly used. Entries are made until a new page opens,
  // which cannot take more than every record of the pages there are.
  constexpr size_t kPage = 32768;
  const size_t before = IO::eFileStorage::PoolPages();
  std::vector<std::unique_ptr<IO::eFileStorage>> entries;
  for (size_t i = 0; i <= before * kPage && IO::eFileStorage::PoolPages() == before; ++i) {
    entries.push_back(std::make_unique<IO::eFileStorage>("x", 0));
  }
  ASSERT_EQ(IO::eFileStorage::PoolPages(), before + 1);
  // The new page holds the last entry; 32,767 more fill it, the next opens another.
  for (size_t i = 1; i < kPage; ++i) entries.push_back(std::make_unique<IO::eFileStorage>("x", 0));
  EXPECT_EQ(IO::eFileStorage::PoolPages(), before + 1);
  entries.push_back(std::make_unique<IO::eFileStorage>("x", 0));
  EXPECT_EQ(IO::eFileStorage::PoolPages(), before + 2);
  IO::eFileStorage* freed = entries[100].get();
  entries[100].reset();
  EXPECT_EQ(std::make_unique<IO::eFileStorage>("y", 0).get(), freed);
}

}  // namespace
