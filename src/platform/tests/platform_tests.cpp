/*
 * Goes once through the platform layer: character table, clock, file system, user folders and
 * message boxes. The file tests work inside a temporary folder, while fake time, environment
 * variables and scripted answers are set through scoped objects, which have to live until the last
 * check that needs them. Within a file test the steps build on each other, so their order matters:
 * later checks use files and folders that earlier ones made or removed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "testsupport/fake_clock.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/scripted_message_box.h"
#include "testsupport/temp_folder.h"

namespace {

TEST(CharTable, LowerCasesAsciiAndLatinLettersOnly) {
  EXPECT_EQ(Platform::ToLowerCopy("Textures\\Tree.EBM"), "textures\\tree.ebm");
  EXPECT_EQ(Platform::ToLowerChar(0xC0), 0xE0);  // A grave
  EXPECT_EQ(Platform::ToLowerChar(0xD7), 0xD7);  // multiplication sign is no letter
  // This pair lies 0x10 apart, not 0x20 like the one at 0xC0, so a single fixed offset for all
  // letters would fail here.
  EXPECT_EQ(Platform::ToLowerChar(0x8A), 0x9A);  // S caron
  EXPECT_TRUE(Platform::IsAlphaChar('q'));
  EXPECT_FALSE(Platform::IsAlphaChar('_'));
  EXPECT_TRUE(Platform::IsAlphaNumericChar('7'));
  EXPECT_FALSE(Platform::IsAlphaNumericChar(0xF7));
}

TEST(Clock, FakeCounterDrivesProcessTimeAndTicks) {
  TestSupport::eFakeClock clock;
  // 3,723,500 ms is 1 h 2 min 3.5 s; the functions below must agree on it, each in its own unit.
  clock.SetMs(3723500);
  EXPECT_EQ(Platform::ProcessMilliseconds(), 3723500);
  EXPECT_EQ(Platform::GetTickCount(), 3723500u);
  // The counter runs in units of its own frequency. Dividing by the counts per millisecond makes
  // the check independent of what that frequency is.
  EXPECT_EQ(Platform::QueryPerformanceCounter() / (Platform::QueryPerformanceFrequency() / 1000), 3723500);
}

TEST(Clock, RealCounterIsMonotonic) {
  const int64_t a = Platform::QueryPerformanceCounter();
  const int64_t b = Platform::QueryPerformanceCounter();
  // Equal values are allowed, as the clock need not advance between two calls.
  EXPECT_LE(a, b);
  EXPECT_GE(Platform::ProcessMilliseconds(), 0);
}

TEST(FileSystem, PositionedReadWriteAndLength) {
  TestSupport::eTempFolder folder;
  Platform::eFile file;
  ASSERT_TRUE(file.Open(folder / "a.bin", Platform::eFile::Read | Platform::eFile::Write | Platform::eFile::Create));
  // Writing 4 bytes at offset 4 of a new file makes it 8 bytes long, since the gap in front counts
  // as well.
  ASSERT_TRUE(file.WriteAt(4, "abcd", 4));
  EXPECT_EQ(file.Length(), 8);
  char buffer[16] = {};
  // 16 bytes are asked for but just 4 lie between offset 4 and the end; the short count is the
  // answer, not an error.
  EXPECT_EQ(file.ReadAt(4, buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  ASSERT_TRUE(file.SetLength(2));
  EXPECT_EQ(file.Length(), 2);
  file.Close();
  EXPECT_FALSE(file.Open(folder / "missing", Platform::eFile::Read));
  EXPECT_FALSE(file.Open(folder.Path(), Platform::eFile::Read)) << "a folder is not a file";
}

TEST(FileSystem, FoldersCopiesAndAttributes) {
  TestSupport::eTempFolder folder;
  EXPECT_TRUE(Platform::MakeDirectory(folder / "sub"));
  EXPECT_TRUE(Platform::MakeDirectory(folder / "sub")) << "an existing folder is success";
  EXPECT_TRUE(Platform::DirectoryExists(folder / "sub"));
  folder.Write("sub/x.txt", "hello");
  EXPECT_TRUE(Platform::CopyFile(folder / "sub/x.txt", folder / "y.txt", true));
  // The same call as before fails now: with true as the last argument an existing target is
  // refused, and the first copy has made it.
  EXPECT_FALSE(Platform::CopyFile(folder / "sub/x.txt", folder / "y.txt", true));
  EXPECT_EQ(folder.Read("y.txt"), "hello");

  // Read-only comes from the permission bits, so it holds for root as well.
  EXPECT_FALSE(Platform::Stat(folder / "y.txt").readOnly);
  EXPECT_TRUE(Platform::SetReadOnly(folder / "y.txt", true));
  EXPECT_TRUE(Platform::Stat(folder / "y.txt").readOnly);
  EXPECT_TRUE(Platform::SetReadOnly(folder / "y.txt", false));

  std::vector<Platform::eDirectoryEntry> entries;
  ASSERT_TRUE(Platform::ListDirectory(folder.Path(), entries));
  // The folder holds sub and y.txt. The file inside sub is not counted, so the listing goes one
  // level deep.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "sub");
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].name, "y.txt");

  // Three levels are made in one call, and the trailing slash adds no further one.
  EXPECT_TRUE(Platform::MakeDirectories(folder / "deep/er/est/"));
  EXPECT_TRUE(Platform::DirectoryExists(folder / "deep/er/est"));
  folder.Write("file", "x");
  EXPECT_FALSE(Platform::MakeDirectories(folder / "file/below")) << "a file stands in the way";
  ASSERT_TRUE(Platform::DeleteFile(folder / "file"));
  TestSupport::RemoveTree(folder / "deep");
  // The refusal has to be checked while x.txt is still inside; the next two lines empty the folder
  // and then remove it.
  EXPECT_FALSE(Platform::RemoveDirectory(folder / "sub")) << "not empty";
  EXPECT_TRUE(Platform::DeleteFile(folder / "sub/x.txt"));
  EXPECT_TRUE(Platform::RemoveDirectory(folder / "sub"));
  EXPECT_TRUE(Platform::RenameFile(folder / "y.txt", folder / "z.txt"));
  EXPECT_FALSE(Platform::FileExists(folder / "y.txt"));
}

// Shows the order in which the documents folder is looked for: the override first, then
// XDG_DOCUMENTS_DIR, then Documents below HOME. Each step takes away the source that won before,
// so that the next one shows.
TEST(UserFolder, OverrideWinsAndLosesItsTrailingSlash) {
  const TestSupport::eScopedEnvironment documents("KESTRAND_DOCUMENTS_DIR", "/tmp/somewhere/");
  EXPECT_EQ(Platform::GetDocumentsFolder(), "/tmp/somewhere");
  // A second guard on the same variable. Locals are destroyed in reverse order, so this one goes
  // before the guard that set the override.
  const TestSupport::eScopedEnvironment noOverride("KESTRAND_DOCUMENTS_DIR", nullptr);
  const TestSupport::eScopedEnvironment xdg("XDG_DOCUMENTS_DIR", "/x/docs");
  EXPECT_EQ(Platform::GetDocumentsFolder(), "/x/docs");
  const TestSupport::eScopedEnvironment noXdg("XDG_DOCUMENTS_DIR", nullptr);
  const TestSupport::eScopedEnvironment home("HOME", "/home/u");
  EXPECT_EQ(Platform::GetDocumentsFolder(), "/home/u/Documents");
  // Unlike the documents folder, the user folder ends in a slash, so a file name can be put
  // straight after it.
  EXPECT_EQ(Platform::GetUserFolder(), "/home/u/Documents/my games/kestrand/");
}

TEST(MessageBox, ScriptedAnswersAndDefaults) {
  TestSupport::eScriptedMessageBox box;
  box.Answer(Platform::eAnswer::Retry);
  EXPECT_EQ(Platform::MessageBox({"Exception", "text", Platform::eButtons::RetryCancel, true}),
            Platform::eAnswer::Retry);
  // No answer is left after the Retry, so the box falls back to Cancel, the default where there is
  // a choice.
  EXPECT_EQ(Platform::MessageBox({"Exception", "again", Platform::eButtons::RetryCancel, true}),
            Platform::eAnswer::Cancel);
  EXPECT_EQ(Platform::MessageBox({"Note", "ok", Platform::eButtons::Ok, false}), Platform::eAnswer::Ok);
  // Boxes are recorded in the order shown, whether their answer was prepared or a default.
  ASSERT_EQ(box.Shown().size(), 3u);
  EXPECT_EQ(box.Shown()[0].caption, "Exception");
  EXPECT_EQ(box.Shown()[1].text, "again");
}

TEST(MessageBox, HeadlessWritesToStandardErrorAndAnswersOk) {
  const TestSupport::eScriptedMessageBox restore;  // the silent test handler comes back afterwards
  // An empty handler takes the scripted one out, which brings the headless path into play.
  Platform::SetMessageBoxHandler({});
  ASSERT_TRUE(Platform::IsHeadless());
  testing::internal::CaptureStderr();
  EXPECT_EQ(Platform::MessageBox({"Caption", "Body", Platform::eButtons::Ok, false}), Platform::eAnswer::Ok);
  EXPECT_EQ(Platform::MessageBox({"Caption", "Body", Platform::eButtons::RetryCancel, false}),
            Platform::eAnswer::Cancel);
  const std::string err = testing::internal::GetCapturedStderr();
  // The caption stands in brackets on a line of its own, with the text below it and a line end
  // after that.
  EXPECT_NE(err.find("[Caption]\nBody\n"), std::string::npos);
}

}  // namespace
