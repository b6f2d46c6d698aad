/*
 * Checks, on real files in temporary folders, whether a named file could be saved and how the
 * fixed-size log block is written. The WriteCheck fixture binds the getDiskPath hook so that names
 * resolve below its own folder, and records the names asked for. That hook is shared state, so it
 * is unbound after each of its tests. The LogBlock tests create an eFreshLog before they ask for
 * the block's path, because the path lies in that log's folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/diagnostics.h"
#include "platform/posix_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/temp_folder.h"

namespace {

class WriteCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::IoCalls().getDiskPath.Bind([this](const std::string& name) {
      asked.push_back(name);
      return folder / name;
    });
  }
  // The bound function captures this fixture. Left in place, it would be called on a destroyed
  // object by the next path lookup.
  void TearDown() override { Core::IoCalls().getDiskPath.Unbind(); }

  TestSupport::eTempFolder folder;
  std::vector<std::string> asked;
};

TEST_F(WriteCheck, AMissingOrWritableFileCanBeWrittenAReadOnlyOneNotEvenByRoot) {
  folder.Write("maps/open.scn", "x");
  const std::string locked = folder.Write("maps/locked.scn", "x");
  ASSERT_TRUE(Platform::SetReadOnly(locked, true));
  EXPECT_TRUE(Core::CanWriteFile("maps/missing.scn"));
  EXPECT_TRUE(Core::CanWriteFile("maps/open.scn"));
  EXPECT_FALSE(Core::CanWriteFile("maps/locked.scn"));
  EXPECT_TRUE(Platform::SetReadOnly(locked, false));
}

// The system is asked too, and the folder must take the save's temporary
// file: a name below a file, a folder, or a name with no disk path is no
// place to save.
TEST_F(WriteCheck, TheSystemAndTheFolderOfTheTemporaryFileAreAsked) {
  folder.Write("maps/open.scn", "x");
  ASSERT_TRUE(Platform::MakeDirectories(folder / "maps/sub"));
  // Neither maps/new nor the folder below it exists here, and the answer is still yes: folders
  // that are merely absent do not rule out a save.
  EXPECT_TRUE(Core::CanWriteFile("maps/new/deeper/missing.scn"));
  EXPECT_FALSE(Core::CanWriteFile("maps/open.scn/inside.scn"));
  EXPECT_FALSE(Core::CanWriteFile("maps/sub"));
  Core::IoCalls().getDiskPath.Bind([](const std::string&) { return std::string(); });
  EXPECT_FALSE(Core::CanWriteFile("//"));
  // Gives the checks below working paths again. Unlike the binding in SetUp, this one does not
  // record names in asked.
  Core::IoCalls().getDiskPath.Bind([this](const std::string& name) { return folder / name; });

  // Permissions the system enforces (root passes them, so only others can
  // see them refused).
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anything";
  const std::string closed = folder / "closed";
  ASSERT_TRUE(Platform::MakeDirectories(closed));
  folder.Write("closed/kept.scn", "x");
  // Mode 0555 takes away the right to create files in the folder. kept.scn itself stays writable,
  // yet it is refused because the temporary file beside it could not be made. The mode goes back
  // to 0755 at the end so that the folder can be emptied.
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  EXPECT_FALSE(Core::CanWriteFile("closed/kept.scn"));
  EXPECT_FALSE(Core::CanWriteFile("closed/missing.scn"));
  ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
}

TEST_F(WriteCheck, AListIsWritableWhenEmptyAndStopsAtTheFirstFileThatIsNot) {
  EXPECT_TRUE(Core::CanWriteFiles({}));
  const std::string locked = folder.Write("b.scn", "x");
  ASSERT_TRUE(Platform::SetReadOnly(locked, true));
  EXPECT_FALSE(Core::CanWriteFiles({"a.scn", "b.scn", "c.scn"}));
  // The names are asked for in list order, and c.scn is not reached because b.scn has already
  // settled the answer.
  EXPECT_EQ(asked, (std::vector<std::string>{"a.scn", "b.scn"}));
  EXPECT_TRUE(Core::CanWriteFiles({"a.scn", "c.scn"}));
  EXPECT_TRUE(Platform::SetReadOnly(locked, false));
}

TEST(LogBlock, TheKeySequenceWritesVersionAndBuildOnlyRightAfterTheArmingKey) {
  CoreTests::eFreshLog log;
  const std::string path = Core::LogBlockPath();
  EXPECT_EQ(path, log.Folder().Path() + "/my games/kestrand/log/ibv.log");
  struct Key {
    int key;
    bool ctrl, shift, alt;
  };
  const Key arm{'I', true, true, true}, write{'W', false, false, false};
  struct Case {
    std::vector<Key> keys;
    bool written;
  };
  const Case cases[] = {
      {{arm, write}, true},
      {{arm, {'X', false, false, false}, write}, false},  // another key between
      {{write}, false},
      {{arm, {'W', true, false, false}}, false},   // W with a modifier
      {{{'I', true, true, false}, write}, false},  // I without Alt does not arm
      {{arm, arm, write}, true},
  };
  for (const Case& c : cases) {
    // A block left by the case before would make this one look written.
    if (Platform::FileExists(path)) {
      ASSERT_TRUE(Platform::DeleteFile(path));
    }
    bool written = false;
    // Each key overwrites the result, so what counts is whether the last key of the sequence wrote
    // the block.
    for (const Key& key : c.keys) written = Core::HandleDiagnosticsKey(key.key, key.ctrl, key.shift, key.alt);
    EXPECT_EQ(written, c.written) << c.keys.size() << " keys";
    EXPECT_EQ(Platform::FileExists(path), c.written) << c.keys.size() << " keys";
  }
  // Relies on the last case being one that writes; otherwise there would be no file to read here.
  const std::string block = TestSupport::ReadFile(path);
  ASSERT_EQ(block.size(), Core::kLogBlockSize);
  EXPECT_EQ(block.rfind("kestrand 1.04e\r\nbuild: ", 0), 0u) << block;
  EXPECT_EQ(block.substr(block.size() - 2), "\r\n");
}

TEST(LogBlock, IsReplacedWholeAndAFolderInTheWayWritesNothing) {
  CoreTests::eFreshLog log;
  const std::string path = Core::LogBlockPath();
  // The old content is 1000 bytes of filler, so a size of exactly kLogBlockSize afterwards shows
  // that the block was not appended to it.
  TestSupport::WriteFile(path, std::string(1000, 'z'));
  Core::WriteLogBlock();
  EXPECT_EQ(TestSupport::ReadFile(path).size(), Core::kLogBlockSize);

  ASSERT_TRUE(Platform::DeleteFile(path));
  ASSERT_TRUE(Platform::MakeDirectory(path));
  Core::WriteLogBlock();  // no message, nothing written
  EXPECT_TRUE(Platform::DirectoryExists(path));
  EXPECT_TRUE(Platform::RemoveDirectory(path));
}

}  // namespace
