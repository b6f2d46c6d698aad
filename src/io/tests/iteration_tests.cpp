/*
 * Checks walks over the resource table by folder and suffix, the file functions on disk, and the
 * paged record pool that file entries are allocated from. The RepositoryWalk fixture fills the
 * shared repository afresh for each test, and Walk gathers the names an iterator yields. The
 * FileSystem tests work in temporary folders, except the one for the path stack, which must find
 * that stack empty. The RecordPool tests go from a private pool of four records a page to the one
 * behind IO::eFileStorage, whose pages outlast a test, so its counts are taken relative to a
 * starting value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "io/file_storage.h"
#include "io/file_system.h"
#include "io/record_pool.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "platform/file_system.h"
#include "testsupport/temp_folder.h"

namespace {

using testing::ElementsAre;
using TestSupport::eTempFolder;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Every name a walk yields, in order.
std::vector<std::string> Walk(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  // Validity is tested before the first read, so a walk without matches gives an empty list.
  for (IO::Repository::eIterator it(folder, suffix); it.IsValid(); it.Next()) names.push_back(it.GetName().str());
  return names;
}

// Fills the repository with eight keys chosen for their edges: b comes before a to show sorting,
// "resource/interfaces/" shares its beginning with "resource/interface/", ".set" is nothing but a
// suffix, and "log/x.set" lies outside the game data.
class RepositoryWalk : public testing::Test {
 protected:
  void SetUp() override {
    // The repository is shared, so entries left by other code would turn up in the walks.
    IO::Repository::Clear();
    for (const char* key :
         {"resource/interface/b.set", "resource/interface/a.set", "resource/interface/sub/c.set",
          "resource/interface/d.def", "resource/interfaces/e.set", "resource/a.set", ".set", "log/x.set"}) {
      // A bare eStorage will do, because the walks are judged by their keys alone.
      IO::Repository::Register(std::make_unique<IO::eStorage>(), key);
    }
  }
  void TearDown() override { IO::Repository::Clear(); }
};

TEST_F(RepositoryWalk, YieldsKeysBelowTheFolderWithTheSuffixInAscendingOrder) {
  // "/interface/" stands for keys beginning "resource/interface/". The closing slash keeps
  // "resource/interfaces/e.set" out, while keys in subfolders are taken in.
  EXPECT_THAT(Walk("/interface/", ".set"), ElementsAre("/interface/a.set", "/interface/b.set", "/interface/sub/c.set"));
  // An empty suffix lets every key of the folder through, so d.def appears as well.
  EXPECT_THAT(Walk("/interface/", ""),
              ElementsAre("/interface/a.set", "/interface/b.set", "/interface/d.def", "/interface/sub/c.set"));
  // The suffix is normalised; names outside the game data come back with "//".
  EXPECT_THAT(Walk("//log/", ".SET"), ElementsAre("//log/x.set"));
}

TEST_F(RepositoryWalk, AKeyMustBeLongerThanTheSuffix) {
  // The whole table: the key ".set" equals the suffix and is left out.
  const std::vector<std::string> names = Walk("//", ".set");
  // Of the eight keys, ".set" and "resource/interface/d.def" drop out, which leaves six.
  EXPECT_EQ(names.size(), 6u);
  for (const std::string& name : names) EXPECT_NE(name, "//.set");
}

TEST_F(RepositoryWalk, AFolderWithoutMatchesIsEmptyFromTheStart) {
  IO::Repository::eIterator it("/nothing/", ".set");
  EXPECT_TRUE(it.IsEmpty());
  EXPECT_FALSE(it.IsValid());
  EXPECT_TRUE(it.GetName().empty());
  // Stepping an iterator that has already ended is allowed and reports false.
  EXPECT_FALSE(it.Next());

  IO::Repository::eIterator some("/interface/", ".def");
  EXPECT_FALSE(some.IsEmpty());
  EXPECT_EQ(some.GetKey(), "resource/interface/d.def");
  // The only match is used up by this step. IsEmpty still tells that the walk had something at its
  // start, so it cannot serve as the end test; IsValid does that.
  EXPECT_FALSE(some.Next());
  EXPECT_FALSE(some.IsEmpty());
  EXPECT_TRUE(some.GetName().empty());
}

TEST_F(RepositoryWalk, EntriesMayBeRemovedBehindTheWalk) {
  std::vector<std::string> seen;
  IO::Repository::eIterator it("/interface/", ".set");
  while (it.IsValid()) {
    // The order matters: take the name, step on, then remove. Removing first would take away the
    // entry the iterator still stands on.
    const eResourceName left = it.GetName();
    seen.push_back(left.str());
    it.Next();
    IO::Repository::Remove(left);
  }
  EXPECT_THAT(seen, ElementsAre("/interface/a.set", "/interface/b.set", "/interface/sub/c.set"));
  EXPECT_THAT(Walk("/interface/", ""), ElementsAre("/interface/d.def"));
}

TEST(FileSystem, CopyFileCopiesOverTheTargetOnlyFromAnExistingSource) {
  eTempFolder folder;
  const std::string from = folder.Write("from.bin", "new");
  const std::string to = folder.Write("to.bin", "old");
  // A missing source must fail before the target is touched, so the old content survives.
  EXPECT_FALSE(IO::CopyFile(folder / "missing.bin", to));
  EXPECT_EQ(ReadFile(to), "old");
  EXPECT_TRUE(IO::CopyFile(from, to));
  EXPECT_EQ(ReadFile(to), "new");
  // A copy that cannot be made is not reported as made.
  EXPECT_FALSE(IO::CopyFile(from, folder / "no/such/folder/x.bin"));
}

TEST(FileSystem, DeleteAndAccess) {
  eTempFolder folder;
  const std::string file = folder.Write("a.txt", "x");
  EXPECT_TRUE(IO::Access(file, 0));
  EXPECT_TRUE(IO::Access(file, 6));
  ASSERT_TRUE(Platform::SetReadOnly(file, true));
  EXPECT_TRUE(IO::Access(file, 4));
  EXPECT_FALSE(IO::Access(file, 2));
  ASSERT_TRUE(Platform::SetReadOnly(file, false));
  EXPECT_TRUE(IO::DeleteFile(file));
  // The second call finds no file and reports false, so success means that a file was really
  // removed.
  EXPECT_FALSE(IO::DeleteFile(file));
  EXPECT_FALSE(IO::Access(file, 0));
}

TEST(FileSystem, DeleteFolderRecursiveRemovesEverythingElseOnlyAnEmptyFolder) {
  eTempFolder folder;
  folder.Write("tree/a.txt", "a");
  folder.Write("tree/sub/b.txt", "b");
  folder.Write("tree/sub/deeper/c.txt", "c");
  ASSERT_TRUE(Platform::MakeDirectory(folder / "empty"));

  // The same call with true would empty the folder; with false, having contents is reason enough
  // to refuse.
  EXPECT_FALSE(IO::DeleteFolder(folder / "tree", false));
  EXPECT_TRUE(Platform::FileExists(folder / "tree/a.txt"));
  EXPECT_TRUE(IO::DeleteFolder(folder / "tree/", true));
  EXPECT_FALSE(Platform::FileExists(folder / "tree"));
  EXPECT_TRUE(IO::DeleteFolder(folder / "empty", false));
  EXPECT_FALSE(Platform::FileExists(folder / "empty"));
}

TEST(FileSystem, DeleteFolderNeverFollowsASymbolicLinkOutOfTheTree) {
  eTempFolder folder;
  const std::string outside = folder.Write("outside/keep.txt", "keep");
  folder.Write("tree/a.txt", "a");
  // Two links to the same outside folder: one is met during the deletion, the other is itself the
  // folder to delete.
  ASSERT_EQ(::symlink((folder / "outside").c_str(), (folder / "tree/link").c_str()), 0);
  ASSERT_EQ(::symlink((folder / "outside").c_str(), (folder / "alias").c_str()), 0);

  // A link inside the tree goes as a link; its target stays.
  EXPECT_TRUE(IO::DeleteFolder(folder / "tree", true));
  EXPECT_FALSE(Platform::FileExists(folder / "tree"));
  EXPECT_EQ(ReadFile(outside), "keep");
  // A folder that is itself a link is not deleted through.
  EXPECT_FALSE(IO::DeleteFolder(folder / "alias", true));
  EXPECT_EQ(ReadFile(outside), "keep");
}

TEST(FileSystem, RemoveEmptyFoldersKeepsFilesAndTheFolderItself) {
  eTempFolder folder;
  folder.Write("root/full/x.txt", "x");
  // Three nested levels without a file: each outer one can go only once the one within it is gone.
  ASSERT_TRUE(Platform::MakeDirectories(folder / "root/empty/inner/innermost"));
  ASSERT_TRUE(Platform::MakeDirectories(folder / "root/full/empty"));
  IO::RemoveEmptyFolders(folder / "root");
  EXPECT_TRUE(Platform::DirectoryExists(folder / "root"));
  EXPECT_TRUE(Platform::FileExists(folder / "root/full/x.txt"));
  EXPECT_FALSE(Platform::FileExists(folder / "root/empty"));
  EXPECT_FALSE(Platform::FileExists(folder / "root/full/empty"));
}

TEST(FileSystem, FileFinderListsMatchingEntriesInNameOrder) {
  eTempFolder folder;
  folder.Write("b.SET", "12345");
  folder.Write("a.set", "1");
  folder.Write("noext", "");
  ASSERT_TRUE(Platform::MakeDirectory(folder / "sub.set"));

  IO::System::eFileFinder finder;
  std::vector<std::string> seen;
  // Open reports whether there is a first match and stands on it; Next moves to the following one.
  for (bool found = finder.Open(folder.Path(), "*.set"); found; found = finder.Next()) {
    seen.push_back(finder.GetName() + (finder.IsFolder() ? "/" : ""));
    if (finder.GetName() == "b.SET") {
      EXPECT_EQ(finder.GetSize(), 5u);
    }
  }
  EXPECT_THAT(seen, ElementsAre("a.set", "b.SET", "sub.set/"));

  ASSERT_TRUE(finder.Open(folder.Path(), "*.*"));
  // Open has already found one entry, and Next counts only those after it.
  int count = 1;
  while (finder.Next()) ++count;
  EXPECT_EQ(count, 4);  // names without a dot included
  finder.Close();
  EXPECT_FALSE(finder.IsFile());
  EXPECT_FALSE(finder.Open(folder / "missing", "*.*"));
}

TEST(FileSystem, EachThreadHasItsOwnStackOfCurrentFolders) {
  EXPECT_EQ(IO::System::CurrentPath(), "");
  IO::System::PushPath("resource/set/");
  IO::System::PushPath("resource/set/ui/");
  EXPECT_EQ(IO::System::CurrentPath(), "resource/set/ui/");
  std::string other;
  // A new thread starts with an empty stack whatever this one has pushed; the bar tells an empty
  // answer from no answer.
  std::thread([&] { other = IO::System::CurrentPath() + "|"; }).join();
  EXPECT_EQ(other, "|");
  IO::System::PopPath();
  EXPECT_EQ(IO::System::CurrentPath(), "resource/set/");
  IO::System::PopPath();
  // The working folder is never popped.
  IO::System::PopPath();
  EXPECT_EQ(IO::System::CurrentPath(), "");
}

TEST(RecordPool, OpensAPageWhenOneIsUsedUpAndReusesFreedRecordsFirst) {
  struct eRecord {
    char bytes[24];
  };
  IO::tRecordPool<eRecord, 4> pool;
  std::vector<void*> records;
  // Four records fill the first page, so the fifth one below opens the second.
  for (int i = 0; i < 4; ++i) records.push_back(pool.Allocate());
  EXPECT_EQ(pool.PageCount(), 1u);
  records.push_back(pool.Allocate());
  EXPECT_EQ(pool.PageCount(), 2u);
  // Records of one page lie side by side.
  EXPECT_EQ(static_cast<char*>(records[1]) - static_cast<char*>(records[0]), 24);

  // Freed records come back last in, first out: 2 and then 4 are freed, 4 and then 2 are returned.
  // They go ahead of the three unused records of the second page.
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
  // The entries are kept alive, since destroying them would return their records to the pool and
  // no new page would ever open.
  std::vector<std::unique_ptr<IO::eFileStorage>> entries;
  // With one page at the start, at most 32,769 entries are made: 32,768 could still fit in that
  // page, and one more must open another.
  for (size_t i = 0; i <= before * kPage && IO::eFileStorage::PoolPages() == before; ++i) {
    entries.push_back(std::make_unique<IO::eFileStorage>("x", 0));
  }
  // The counts below build on this, so the test stops here if no page was opened.
  ASSERT_EQ(IO::eFileStorage::PoolPages(), before + 1);
  // The new page holds the last entry; 32,767 more fill it, the next opens another.
  for (size_t i = 1; i < kPage; ++i) entries.push_back(std::make_unique<IO::eFileStorage>("x", 0));
  EXPECT_EQ(IO::eFileStorage::PoolPages(), before + 1);
  entries.push_back(std::make_unique<IO::eFileStorage>("x", 0));
  EXPECT_EQ(IO::eFileStorage::PoolPages(), before + 2);
  // The address is kept for comparison only and is not read through after the reset.
  IO::eFileStorage* freed = entries[100].get();
  entries[100].reset();
  // The newest page has room left, yet the record just freed is handed out first.
  EXPECT_EQ(std::make_unique<IO::eFileStorage>("y", 0).get(), freed);
}

}  // namespace
