/*
 * Runs the IO file functions against real files: access checks, writability by mode bits, deleting
 * and pruning folders, wildcard listing and the per-thread stack of current folders. Each test
 * that touches the disk builds its own temporary folder, with Platform calls setting the scene and
 * checking the result. The path stack outlives a single test, so its test expects to find it empty
 * and pops what it pushed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "io/file_system.h"
#include "platform/posix_files.h"
#include "testsupport/temp_folder.h"

namespace {

using testing::ElementsAre;
using TestSupport::eTempFolder;
using TestSupport::ReadFile;

TEST(FileSystem, AccessAsksExistenceReadingAndWriting) {
  eTempFolder folder;
  const std::string file = folder.Write("a.txt", "x");
  // The second argument uses the POSIX access modes: 0 asks for existence, 4 for reading, 2 for
  // writing and 6 for both.
  EXPECT_TRUE(IO::Access(file, 0));
  EXPECT_TRUE(IO::Access(file, 6));
  ASSERT_TRUE(Platform::SetReadOnly(file, true));
  EXPECT_TRUE(IO::Access(file, 4));
  EXPECT_FALSE(IO::Access(file, 2));
  ASSERT_TRUE(Platform::SetReadOnly(file, false));
  ASSERT_TRUE(Platform::DeleteFile(file));
  EXPECT_FALSE(IO::Access(file, 0));
}

// By the mode bits, so a read-only file stays unwritable for the superuser
// too (the system's own check says yes to it).
TEST(FileSystem, WritabilityFollowsTheModeBitsAndAMissingFileIsWritable) {
  eTempFolder folder;
  const std::string file = folder.Write("a.map", "x");
  const std::string other = folder.Write("a.ply", "y");
  const std::string missing = folder / "a.grs";
  struct eCase {
    mode_t mode;
    bool writable;
  };
  // 0464 is the telling case: the owner may only read, yet the group's write bit alone makes the
  // file count as writable.
  for (const eCase c : {eCase{0644, true}, eCase{0444, false}, eCase{0464, true}, eCase{0000, false},
                        eCase{0200, true}}) {
    // The trace prints the mode in decimal, so a failure under 0644 shows 420.
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(IO::IsWritable(file), c.writable);
    // The two other paths count as writable throughout, so the middle one alone decides the answer
    // for the list.
    EXPECT_EQ(IO::AreWritable({other, file, missing}), c.writable);
  }
  EXPECT_TRUE(IO::IsWritable(missing));
  // An empty list holds nothing that could refuse.
  EXPECT_TRUE(IO::AreWritable({}));
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
}

TEST(FileSystem, DeleteFolderRecursiveRemovesEverythingElseOnlyAnEmptyFolder) {
  eTempFolder folder;
  folder.Write("tree/a.txt", "a");
  folder.Write("tree/sub/b.txt", "b");
  folder.Write("tree/sub/deeper/c.txt", "c");
  ASSERT_TRUE(Platform::MakeDirectory(folder / "empty"));

  // Without the recursive flag a filled folder is refused, and its contents stay.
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
  // The outer folders hold nothing but folders, so they become empty only after the innermost has
  // gone: the removal has to work from the bottom up.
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
  // Open already stands on the first match, so the entry is read before Next is called.
  for (bool found = finder.Open(folder.Path(), "*.set"); found; found = finder.Next()) {
    seen.push_back(finder.GetName() + (finder.IsFolder() ? "/" : ""));
    if (finder.GetName() == "b.SET") {
      EXPECT_EQ(finder.GetSize(), 5u);
    }
  }
  // The pattern ignores case, and folders are listed along with files.
  EXPECT_THAT(seen, ElementsAre("a.set", "b.SET", "sub.set/"));

  // The count starts at 1 for the entry Open found; Next then adds three, giving a.set, b.SET,
  // noext and sub.set.
  ASSERT_TRUE(finder.Open(folder.Path(), "*.*"));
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
  // The bar proves that the thread ran and read an empty path; join makes the string ready to read
  // here.
  std::thread([&] { other = IO::System::CurrentPath() + "|"; }).join();
  EXPECT_EQ(other, "|");
  IO::System::PopPath();
  EXPECT_EQ(IO::System::CurrentPath(), "resource/set/");
  IO::System::PopPath();
  // The working folder is never popped.
  IO::System::PopPath();
  EXPECT_EQ(IO::System::CurrentPath(), "");
}

}  // namespace
