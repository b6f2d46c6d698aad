/*
 * Checks the file functions against real files, each test in a temporary folder of its own, so the
 * tests do not depend on each other. Besides the result of a call they look at what is on disk
 * afterwards, above all after a refusal, which must leave existing files as they were. Within a
 * test the order of the steps matters, since many cases rely on what an earlier line made or
 * removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "testsupport/temp_folder.h"

namespace {

using TestSupport::eTempFolder;

TEST(FileSystem, PositionedReadWriteAndLength) {
  eTempFolder folder;
  Platform::eFile file;
  ASSERT_TRUE(file.Open(folder / "a.bin", Platform::eFile::Read | Platform::eFile::Write | Platform::eFile::Create));
  // The write starts past the end of the empty file, so the length becomes 4 + 4 = 8, gap
  // included.
  ASSERT_TRUE(file.WriteAt(4, "abcd", 4));
  EXPECT_EQ(file.Length(), 8);
  char buffer[16] = {};
  // Reading stops at the end of the file: 8 - 4 = 4 bytes, although 16 were asked for.
  EXPECT_EQ(file.ReadAt(4, buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  // Cuts off what was written; the length can go down as well as up.
  ASSERT_TRUE(file.SetLength(2));
  EXPECT_EQ(file.Length(), 2);
  file.Close();
  EXPECT_FALSE(file.Open(folder / "missing", Platform::eFile::Read));
  EXPECT_FALSE(file.Open(folder.Path(), Platform::eFile::Read)) << "a folder is not a file";
}

TEST(FileSystem, MakeDirectoryAcceptsAFolderThatIsAlreadyThere) {
  eTempFolder folder;
  EXPECT_TRUE(Platform::MakeDirectory(folder / "sub"));
  EXPECT_TRUE(Platform::MakeDirectory(folder / "sub")) << "an existing folder is success";
  EXPECT_TRUE(Platform::DirectoryExists(folder / "sub"));
  // A name already taken counts as success just when it belongs to a folder.
  folder.Write("file", "x");
  EXPECT_FALSE(Platform::MakeDirectory(folder / "file")) << "a file of that name is no folder";
}

TEST(FileSystem, MakeDirectoriesCreatesEveryMissingFolderAlongThePath) {
  eTempFolder folder;
  struct eCase {
    std::string path;
    bool created;
  };
  const std::string base = folder.Path();
  folder.Write("file", "not a folder");
  // The rows run in this order on the same folder: the third finds what the second made. An empty
  // path has nothing to make and succeeds, a doubled slash counts as one, and a file fails the
  // call both in the middle of a path and at its end.
  const eCase cases[] = {
      {"", true},
      {base + "/a/b/c/", true},
      {base + "/a/b/c", true},  // exists now
      {base + "/a/x//y", true},
      {base + "/file/sub/", false},
      {base + "/file", false},
  };
  for (const eCase& c : cases) {
    // Adds the path to a failure message, which would otherwise not tell the rows apart.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Platform::MakeDirectories(c.path), c.created);
  }
  // The folders in between must exist too, not just the last one of each path.
  EXPECT_TRUE(Platform::DirectoryExists(base + "/a/b"));
  EXPECT_TRUE(Platform::DirectoryExists(base + "/a/b/c"));
  EXPECT_TRUE(Platform::DirectoryExists(base + "/a/x/y"));
}

TEST(FileSystem, CopyFileOverwritesOnlyWhenAskedAndNeverFromAMissingSource) {
  eTempFolder folder;
  const std::string from = folder.Write("from.bin", "new");
  const std::string to = folder.Write("to.bin", "old");
  // The last argument forbids overwriting when true. It is false here, so the missing source is
  // the one reason to fail.
  EXPECT_FALSE(Platform::CopyFile(folder / "missing.bin", to, false));
  EXPECT_EQ(TestSupport::ReadFile(to), "old") << "a missing source leaves the target alone";
  EXPECT_FALSE(Platform::CopyFile(from, to, true));
  EXPECT_EQ(TestSupport::ReadFile(to), "old");
  EXPECT_TRUE(Platform::CopyFile(from, to, false));
  EXPECT_EQ(TestSupport::ReadFile(to), "new");
  // Forbidding to overwrite does not get in the way when the target is new.
  EXPECT_TRUE(Platform::CopyFile(from, folder / "fresh.bin", true));
  EXPECT_EQ(folder.Read("fresh.bin"), "new");
  // A copy that cannot be made is not reported as made.
  EXPECT_FALSE(Platform::CopyFile(from, folder / "no/such/folder/x.bin", false));
}

TEST(FileSystem, ReadOnlyComesFromThePermissionBits) {
  // So it holds for root as well, whom access() lets write anything.
  eTempFolder folder;
  const std::string file = folder.Write("y.txt", "hello");
  EXPECT_FALSE(Platform::Stat(file).readOnly);
  EXPECT_TRUE(Platform::SetReadOnly(file, true));
  EXPECT_TRUE(Platform::Stat(file).readOnly);
  EXPECT_TRUE(Platform::SetReadOnly(file, false));
  EXPECT_FALSE(Platform::Stat(file).readOnly);
}

TEST(FileSystem, ListDirectoryGivesEntriesInNameOrderWithoutDots) {
  eTempFolder folder;
  // Written out of name order, so that a listing in order of creation would fail below. Writing
  // sub/x.txt also makes the folder sub.
  folder.Write("y.txt", "");
  folder.Write("sub/x.txt", "");
  folder.Write("a.txt", "");
  std::vector<Platform::eDirectoryEntry> entries;
  ASSERT_TRUE(Platform::ListDirectory(folder.Path(), entries));
  // Three entries: neither the dot entries nor x.txt, which lies one level deeper, are among them.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[1].name, "sub");
  EXPECT_TRUE(entries[1].isDirectory);
  EXPECT_FALSE(entries[2].isDirectory);
  EXPECT_EQ(entries[2].name, "y.txt");
  EXPECT_FALSE(Platform::ListDirectory(folder / "missing", entries));
}

TEST(FileSystem, APathIsFoundAsTheDiskSpellsItWhateverItsCase) {
  eTempFolder folder;
  folder.Write("Shader/PostProcess/fogOverlay.fx", "x");
  folder.Write("Shader/lower.fx", "x");
  // Both names match twice/a.txt when case is ignored. In byte order the capital A (0x41) comes
  // before a (0x61), so A.txt is the answer.
  folder.Write("Twice/A.txt", "x");
  folder.Write("Twice/a.TXT", "x");
  const std::string base = folder.Path() + "/";
  // Each part of the path is matched by itself. Dots and a trailing slash are kept as they are,
  // and from the first part that is not on disk the remainder comes back unchanged, even if parts
  // before it were corrected.
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {
      {"shader/postprocess/fogoverlay.fx", "Shader/PostProcess/fogOverlay.fx"},
      {"SHADER/POSTPROCESS/", "Shader/PostProcess/"},
      {"Shader/lower.fx", "Shader/lower.fx"},  // as spelled
      {"shader/./postprocess/../lower.fx", "Shader/./PostProcess/../lower.fx"},
      {"shader/missing/fogoverlay.fx", "Shader/missing/fogoverlay.fx"},  // the rest stays as asked
      {"twice/a.txt", "Twice/A.txt"},                                    // the first in name order
  };
  for (const auto& c : cases) EXPECT_EQ(Platform::FindPathIgnoringCase(base + c.asked), base + c.found) << c.asked;
  // A relative path is looked up from the current folder.
  EXPECT_EQ(Platform::FindPathIgnoringCase("no-such-folder-here/x"), "no-such-folder-here/x");
}

TEST(FileSystem, RemoveDirectoryTakesOnlyAnEmptyFolder) {
  eTempFolder folder;
  folder.Write("sub/x.txt", "x");
  EXPECT_FALSE(Platform::RemoveDirectory(folder / "sub")) << "not empty";
  EXPECT_TRUE(Platform::DeleteFile(folder / "sub/x.txt"));
  EXPECT_FALSE(Platform::DeleteFile(folder / "sub/x.txt")) << "already gone";
  EXPECT_TRUE(Platform::RemoveDirectory(folder / "sub"));
  // Asked of a folder's path here, to show that nothing is left under that name.
  EXPECT_FALSE(Platform::FileExists(folder / "sub"));
}

TEST(FileSystem, RenameFileReplacesTheTarget) {
  eTempFolder folder;
  folder.Write("y.txt", "new");
  folder.Write("z.txt", "old");
  // No flag is needed to replace z.txt, unlike with CopyFile.
  EXPECT_TRUE(Platform::RenameFile(folder / "y.txt", folder / "z.txt"));
  EXPECT_FALSE(Platform::FileExists(folder / "y.txt"));
  EXPECT_EQ(folder.Read("z.txt"), "new");
  // The first rename took y.txt away, so there is nothing left to rename.
  EXPECT_FALSE(Platform::RenameFile(folder / "y.txt", folder / "w.txt"));
}

TEST(FileSystem, ExchangePathsSwapsTwoFoldersAndNeedsBoth) {
  eTempFolder folder;
  folder.Write("new/a.txt", "new");
  folder.Write("old/a.txt", "old");
  // A file on one side alone tells a swap from a merge: after the exchange it must be gone from
  // old and present in new.
  folder.Write("old/b.txt", "old only");
  ASSERT_TRUE(Platform::ExchangePaths(folder / "new", folder / "old"));
  EXPECT_EQ(folder.Read("old/a.txt"), "new");
  EXPECT_FALSE(Platform::FileExists(folder / "old/b.txt"));
  EXPECT_EQ(folder.Read("new/b.txt"), "old only");
  // With one side missing the call fails, and the check below shows that new still holds what the
  // first exchange put there.
  EXPECT_FALSE(Platform::ExchangePaths(folder / "new", folder / "missing"));
  EXPECT_EQ(folder.Read("new/a.txt"), "old");
}

}  // namespace
