/*
 * Drives a buffered file stream against real files and checks both what it reports and what ends
 * up on disk. Reads and writes go through a window of at most 32768 bytes, so many cases use files
 * of several windows. A created file is built in a temporary beside its target and put in place by
 * Close, while an in-place write edits the existing file. Lenient streams record a failure in
 * flags and return values, and strict ones raise it. Backup copies are recorded in a list that
 * outlives the stream, so tests that make them empty it with DeleteBackupFiles.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"
#include "io/backup_files.h"
#include "io/file_stream.h"
#include "io/memory_stream.h"
#include "platform/message_box.h"
#include "platform/posix_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/io/stream_modes.h"
#include "testsupport/scripted_message_box.h"
#include "testsupport/temp_folder.h"

namespace {

using CoreTests::RaisedMessage;
using IO::eFileStream;
using IO::eStream;
using testing::HasSubstr;
using TestSupport::eFileSizeLimit;
using TestSupport::ReadFile;

using IoTests::kRead;
// Keeps the existing content and changes it where it is, unlike kCreate, which starts from length
// 0.
constexpr uint16_t kWriteInPlace = eStream::ModeWrite;
using IoTests::kCreate;
constexpr uint16_t kCreateStrict = kCreate | eStream::Strict;
// Creating over an existing file normally leaves a .backup copy and a list entry; this mode leaves
// neither.
constexpr uint16_t kCreateNoBackup = kCreate | eStream::NoBackup;

// Bytes that differ at every position, so a misplaced window shows.
std::string Pattern(size_t size, int seed = 0) {
  std::string text(size, '\0');
  // The i * 7 part repeats every 256 bytes, and i / 251 shifts it so that windows do not look
  // alike. With seed 0, byte 0 is 0 and byte 32768 is (229376 + 130) & 0xFF = 130, so a window
  // that was not reloaded is noticed.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
  return text;
}

// Reads from the cursor to the end, not from the start, and asks for exactly the bytes left, so a
// correct stream does not get flagged PastEnd by it.
std::string ReadAll(eStream& stream) {
  std::string text(static_cast<size_t>(stream.GetLength() - stream.GetPosition()), '\0');
  stream.Read(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

// Looks in the list of backups, not on the disk. A name can be listed with no file behind it, so
// tests check this and FileExists separately.
bool HasBackup(const std::string& backup) {
  const std::vector<std::string> names = IO::GetBackupFiles();
  return std::find(names.begin(), names.end(), backup) != names.end();
}

TEST(FileStream, BufferSizeFollowsTheModeAndTheLength) {
  TestSupport::eTempFolder folder;
  struct eCase {
    size_t length;
    uint16_t mode;
    int32_t bufferSize;
  };
  // A reading stream gets the smaller of the file length and 32768: 40000 gives 32768, 100 gives
  // 100. The two writing modes get the full 32768 even over a file of 100 bytes.
  const eCase cases[] = {
      {40000, kRead, 32768},
      {32768, kRead, 32768},
      {100, kRead, 100},
      {0, kRead, 0},
      {100, kWriteInPlace | eStream::NoBackup, 32768},
      {100, kCreateNoBackup, 32768},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, mode " << c.mode);
    const std::string content = Pattern(c.length);
    const std::string path = folder.Write("sized.bin", content);
    eFileStream stream(path, c.mode);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetBufferSize(), c.bufferSize);
    EXPECT_EQ(stream.GetPosition(), 0);
    // The file holds c.length bytes at this point, yet a created stream starts empty. The in-place
    // stream goes through the other branch and can be read as well as written.
    if (c.mode & eStream::ModeCreate) {
      EXPECT_EQ(stream.GetLength(), 0);
    } else {
      EXPECT_EQ(stream.GetLength(), static_cast<int32_t>(c.length));
      EXPECT_EQ(ReadAll(stream), content);
      // Reading up to the last byte is not reading past it; the flag is for a request that goes
      // beyond the end.
      EXPECT_FALSE(stream.HasFlags(eStream::PastEnd));
    }
  }
}

TEST(FileStream, ReadsAcrossTheWindowBySeekLineAndCopy) {
  TestSupport::eTempFolder folder;
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; text.size() < 100000; ++i) {
    lines.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), '.'));
    text += lines.back() + (i % 3 ? "\r\n" : "\n");
  }
  const std::string path = folder.Write("lines.txt", text);

  eFileStream stream(path, kRead | eStream::Strict);
  // Checked before any read: the first window is already loaded, so end is 32768 while the cursor
  // is still at 0.
  EXPECT_EQ(stream.Describe(),
            "FileStream '" + path + "'(off:0, ptr:0, end:32768, eos:" + std::to_string(text.size()) + ", buff:32768)");
  std::string line;
  for (const std::string& expected : lines) {
    stream.ReadLine(line);
    ASSERT_EQ(line, expected);
  }
  EXPECT_EQ(stream.GetPosition(), stream.GetLength());

  stream.Seek(70000, 0);
  char four[4];
  stream.Read(four, 4);
  EXPECT_EQ(std::string(four, 4), text.substr(70000, 4));
  stream.Seek(10, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.ReadDirect(4)), 4), text.substr(10, 4));
  stream.Seek(32766, 0);  // a field across the window edge
  // The first window holds bytes 0 to 32767, so two of these four bytes lie in it and two in the
  // next. ReadDirect still has to give one pointer to all four in a row.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.ReadDirect(4)), 4), text.substr(32766, 4));
  // Origin 2 counts back from the end, so a positive 5 lands five bytes before it.
  stream.Seek(5, 2);
  EXPECT_EQ(stream.GetPosition(), static_cast<int32_t>(text.size()) - 5);

  stream.Seek(0, 0);
  IO::eMemoryStream copy(16);
  copy.WriteFrom(stream);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.GetBuffer()), static_cast<size_t>(copy.GetLength())), text);
  EXPECT_FALSE(stream.HasFlags(eStream::PastEnd));
}

TEST(FileStream, WritesThroughTheWindowAndReadsBack) {
  TestSupport::eTempFolder folder;
  const std::string path = folder / "out.bin";
  const std::string content = Pattern(100000, 3);
  {
    eFileStream stream(path, kCreateStrict);
    ASSERT_TRUE(stream.IsOpen());
    // 999 does not divide 32768, so writes get split at window edges. The one starting at 31968
    // puts 800 bytes in the first window and 199 in the second.
    for (size_t at = 0; at < content.size(); at += 999) {
      const size_t n = std::min<size_t>(999, content.size() - at);
      stream.Write(content.data() + at, static_cast<int32_t>(n));
    }
    // Integers are stored low byte first, so 0x64636261 becomes "abcd" and 0x5A59 below becomes
    // "YZ".
    stream.WriteInt(4, 0x64636261);
    // Going back to fill in a field written earlier, two windows back.
    stream.Seek(10, 0);
    stream.WriteInt(2, 0x5A59);
    // Without this the string would overwrite the bytes from offset 12 on, just after the field
    // filled in.
    stream.Seek(0, 2);
    stream.WriteString("tail");
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
  }
  // WriteString puts a length byte before the text, here 4. The whole file is 100000 + 4 + 5 =
  // 100009 bytes.
  std::string expected = content + "abcd" + "\x04tail";
  expected.replace(10, 2, "YZ");
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_FALSE(Platform::FileExists(path + eFileStream::TemporarySuffix));
}

TEST(FileStream, InPlaceWriteChangesOnlyTheBytesWritten) {
  TestSupport::eTempFolder folder;
  const std::string original = Pattern(50000, 5);
  const std::string path = folder.Write("edit.bin", original);
  {
    eFileStream stream(path, kWriteInPlace | eStream::NoBackup);
    ASSERT_TRUE(stream.IsOpen());
    stream.Seek(40000, 0);  // beyond the first window
    stream.Seek(40010, 0);  // moving on without writing must not write
    stream.Write("XY", 2);
    // The change at 40010 is still in a window when the cursor goes back to 100, so leaving that
    // window has to store it first.
    stream.Seek(100, 0);
    stream.Write("Z", 1);
    EXPECT_TRUE(stream.Close());
  }
  std::string expected = original;
  expected.replace(40010, 2, "XY");
  expected.replace(100, 1, "Z");
  EXPECT_EQ(ReadFile(path), expected);
}

// A file system may report a failed write only when the file is closed (a
// full quota on a network disk): that close is the failed write it is.
TEST(FileStream, AFailingCloseIsAFailedWrite) {
  TestSupport::eTempFolder folder;
  const std::string path = folder.Write("edit.bin", Pattern(100));
  // Lists the descriptors open in this process, found by asking for the flags of each number below
  // 4096. They come out in ascending order, which set_difference needs.
  const auto openFiles = [] {
    std::vector<int> descriptors;
    for (int fd = 0; fd < 4096; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1) descriptors.push_back(fd);
    }
    return descriptors;
  };
  const std::vector<int> before = openFiles();
  eFileStream stream(path, kWriteInPlace | eStream::NoBackup);
  ASSERT_TRUE(stream.IsOpen());
  stream.Write("XY", 2);
  // Flushing first leaves no data for Close to write, so the failure seen below can only come from
  // closing the descriptor.
  ASSERT_TRUE(stream.Flush());
  const std::vector<int> after = openFiles();
  std::vector<int> opened;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(opened));
  // The number is closed by hand below, so it has to be certain that it belongs to the stream and
  // to nothing else.
  ASSERT_EQ(opened.size(), 1u);
  // The descriptor goes behind the stream's back, so its own close fails.
  ASSERT_EQ(::close(opened[0]), 0);
  EXPECT_FALSE(stream.Close());
  EXPECT_TRUE(stream.HasFlags(eStream::WriteFailed));
}

TEST(FileStream, SetEndCutsTheFileAtTheCursor) {
  TestSupport::eTempFolder folder;
  const std::string path = folder.Write("cut.bin", Pattern(50000));
  {
    eFileStream stream(path, kWriteInPlace | eStream::NoBackup);
    stream.Seek(40000, 0);
    stream.Write("end", 3);
    // The cursor is at 40003 after the three bytes, so the last 9997 bytes of the old file go. The
    // new length shows at once, before Close.
    stream.SetEnd();
    EXPECT_EQ(stream.GetLength(), 40003);
    EXPECT_TRUE(stream.Close());
  }
  EXPECT_EQ(ReadFile(path), Pattern(50000).substr(0, 40000) + "end");
}

TEST(FileStream, MissingFileOpenedLenientlyIsEmptyAndFlagged) {
  TestSupport::eTempFolder folder;
  eFileStream stream(folder / "missing.bin", kRead);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_TRUE(stream.HasFlags(eStream::OpenFailed));
  EXPECT_EQ(stream.GetLength(), 0);
  char target[4] = {'x', 'x', 'x', 'x'};
  // A read with nothing behind it leaves the caller's buffer as it was and only sets PastEnd, so
  // lenient callers must check the flag. ReadLine below differs: it clears the string.
  stream.Read(target, 4);
  EXPECT_EQ(std::string(target, 4), "xxxx");
  EXPECT_TRUE(stream.HasFlags(eStream::PastEnd));
  std::string line = "junk";
  stream.ReadLine(line);
  EXPECT_EQ(line, "");

  eFileStream closed("", kRead);
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_FALSE(closed.HasFlags(eStream::OpenFailed));
}

TEST(FileStream, StrictOpenFailureOffersRetryAndRaisesOnCancel) {
  TestSupport::eTempFolder folder;
  const std::string path = folder / "later.bin";
  EXPECT_THAT(RaisedMessage([&] { eFileStream stream(path, kRead | eStream::Strict); }),
              HasSubstr(path + " - open error!"));
  {
    // The first box is the retry box, answered Cancel.
    const CoreTests::eErrorFlagsCleared clearedAfter;
    TestSupport::eScriptedMessageBox boxes;
    // Cancel makes the constructor raise. The error is swallowed here because this block is only
    // about the box shown before it.
    try {
      eFileStream stream(path, kRead | eStream::Strict);
    } catch (const Error::eFatal&) {
    }
    // Raising the error may show further boxes, so only the first one is checked.
    ASSERT_GE(boxes.Shown().size(), 1u);
    const Platform::eMessageBoxRequest& retry = boxes.Shown().front();
    EXPECT_EQ(retry.caption, "Error creating filestream");
    EXPECT_EQ(retry.text, path);
    EXPECT_EQ(retry.buttons, Platform::eButtons::RetryCancel);
    EXPECT_TRUE(retry.topMost);
  }
  {
    // The user makes the file appear and retries.
    TestSupport::eScriptedMessageBox restore;
    int asked = 0;
    // The file is written before the answer is given, so the next attempt finds it. One question
    // in all shows that the retry succeeded without asking again.
    Platform::SetMessageBoxHandler([&](const Platform::eMessageBoxRequest&) {
      ++asked;
      TestSupport::WriteFile(path, "here");
      return Platform::eAnswer::Retry;
    });
    eFileStream stream(path, kRead | eStream::Strict);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(ReadAll(stream), "here");
  }
}

TEST(FileStreamBackup, OverwritingKeepsTheOldFileBesideItUntilTheRunEnds) {
  TestSupport::eTempFolder folder;
  const std::string path = folder.Write("map.scn", "old");
  const std::string backup = path + ".backup";
  {
    eFileStream stream(path, kCreate);
    stream.Write("new", 3);
    EXPECT_TRUE(stream.Close());
  }
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(ReadFile(backup), "old");
  EXPECT_TRUE(HasBackup(backup));

  // Without a backup, and for a file not there yet (listed all the same).
  const std::string quiet = folder.Write("quiet.scn", "old");
  // The stream is a temporary destroyed at the end of the statement, with no call to Close.
  eFileStream(quiet, kCreateNoBackup).Write("x", 1);
  EXPECT_FALSE(Platform::FileExists(quiet + ".backup"));
  EXPECT_FALSE(HasBackup(quiet + ".backup"));
  const std::string fresh = folder / "fresh.scn";
  eFileStream(fresh, kCreate).Write("x", 1);
  EXPECT_FALSE(Platform::FileExists(fresh + ".backup"));
  EXPECT_TRUE(HasBackup(fresh + ".backup"));

  // A protected file is not written, but its backup copy is writable.
  const std::string locked = folder.Write("locked.scn", "keep");
  // The backup is made even though the open then fails; it is among the files deleted below.
  ASSERT_TRUE(Platform::SetReadOnly(locked, true));
  eFileStream refused(locked, kCreate);
  EXPECT_TRUE(refused.HasFlags(eStream::OpenFailed));
  EXPECT_EQ(ReadFile(locked), "keep");
  EXPECT_FALSE(Platform::Stat(locked + ".backup").readOnly);

  // The list still names the backup of fresh.scn, which has no file. That must not stop the others
  // from being deleted or the list from ending up empty.
  IO::DeleteBackupFiles();
  EXPECT_FALSE(Platform::FileExists(backup));
  EXPECT_FALSE(Platform::FileExists(locked + ".backup"));
  EXPECT_TRUE(IO::GetBackupFiles().empty());
  EXPECT_EQ(ReadFile(path), "new");
}

TEST(FileStreamBackup, ACopyThatFailsLeavesNoPartOfItselfAndTheOlderBackupWhole) {
  TestSupport::eTempFolder folder;
  const std::string big = Pattern(200000, 3);
  const std::string path = folder.Write("map.scn", big);
  const std::string backup = folder.Write("map.scn.backup", "older");
  CoreTests::eWarnings warnings;
  {
    // While this object lives a file cannot grow past 65536 bytes, so the copy of 200000 bytes
    // breaks off partway. The older backup can survive that only if the copy is not written
    // straight over it.
    eFileSizeLimit limit(64 * 1024);
    IO::MakeBackupCopy(path);
  }
  // A failed backup is a warning and not an error: MakeBackupCopy returns normally.
  EXPECT_EQ(warnings.Count("Can't make the backup " + backup), 1u);
  EXPECT_EQ(ReadFile(backup), "older");
  EXPECT_FALSE(Platform::FileExists(backup + eFileStream::TemporarySuffix));
  EXPECT_EQ(ReadFile(path), big);

  // Without an older backup there is none afterwards either; room again, and
  // the copy is made whole.
  ASSERT_TRUE(Platform::DeleteFile(backup));
  {
    eFileSizeLimit limit(64 * 1024);
    IO::MakeBackupCopy(path);
  }
  EXPECT_FALSE(Platform::FileExists(backup));
  IO::MakeBackupCopy(path);
  EXPECT_EQ(ReadFile(backup), big);
  EXPECT_FALSE(Platform::FileExists(backup + eFileStream::TemporarySuffix));
  IO::DeleteBackupFiles();
}

TEST(FileStreamReplace, TheOldFileSurvivesUntilTheNewOneIsComplete) {
  TestSupport::eTempFolder folder;
  const std::string old = Pattern(5000, 1);
  const std::string big = Pattern(200000, 2);
  const std::string path = folder.Write("mission.mi", old);
  const std::string temporary = path + eFileStream::TemporarySuffix;

  {
    // Midway: several windows have gone to disk, the old file is untouched.
    eFileStream stream(path, kCreateNoBackup);
    // 200000 bytes are six full windows and 3392 bytes more, so most of them are written out
    // before the flush.
    stream.Write(big.data(), static_cast<int32_t>(big.size()));
    // Flush brings the temporary up to date but does not put it in place; only Close does that.
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_TRUE(Platform::FileExists(temporary));
    EXPECT_TRUE(stream.Close());
  }
  EXPECT_EQ(ReadFile(path), big);
  EXPECT_FALSE(Platform::FileExists(temporary));

  // Abandoned: an error unwinds the save, the stream goes with it.
  TestSupport::WriteFile(path, old);
  try {
    eFileStream stream(path, kCreateNoBackup);
    stream.Write(big.data(), static_cast<int32_t>(big.size()));
    // Thrown before Close, so the destructor runs during unwinding. It has to discard the
    // temporary, since putting it in place would replace a good file with a half-finished save.
    throw std::runtime_error("save failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_FALSE(Platform::FileExists(temporary));
}

TEST(FileStreamReplace, AFailedWriteIsNeverReportedAsSuccess) {
  TestSupport::eTempFolder folder;
  const std::string old = Pattern(5000, 1);
  const std::string big = Pattern(200000, 2);
  const std::string path = folder.Write("map", old);
  const std::string temporary = path + eFileStream::TemporarySuffix;
  // Holds for the whole test. The old file of 5000 bytes fits under it, so the backup made by the
  // first strict stream below is not what fails.
  eFileSizeLimit limit(64 * 1024);

  {
    // Lenient: flagged, and Close says so.
    eFileStream stream(path, kCreateNoBackup);
    stream.Write(big.data(), static_cast<int32_t>(big.size()));
    EXPECT_TRUE(stream.HasFlags(eStream::WriteFailed));
    // The failure sticks: once a write has failed, both Flush and Close return false, and Close
    // leaves the old file in place.
    EXPECT_FALSE(stream.Flush());
    EXPECT_FALSE(stream.Close());
  }
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_FALSE(Platform::FileExists(temporary));

  {
    // Lenient and never closed: the destructor gives up the new file too.
    eFileStream stream(path, kCreateNoBackup);
    stream.Write(big.data(), static_cast<int32_t>(big.size()));
  }
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_FALSE(Platform::FileExists(temporary));

  // Strict: the write that fails raises, naming the file.
  EXPECT_THAT(RaisedMessage([&] {
                eFileStream stream(path, kCreateStrict);
                stream.Write(big.data(), static_cast<int32_t>(big.size()));
              }),
              HasSubstr(path + " - write error!"));
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_FALSE(Platform::FileExists(temporary));

  // A failure only the last flush sees is reported by Close.
  const std::string small = Pattern(20000, 4);
  EXPECT_THAT(RaisedMessage([&] {
                eFileStream stream(path, kCreateStrict | eStream::NoBackup);
                stream.Write(big.data(), 60000);
                // The total is 80000 bytes. The first two windows end exactly at the limit of
                // 65536 and still fit, so the 14464 bytes left in the buffer fail only when Close
                // flushes them.
                stream.Write(small.data(), static_cast<int32_t>(small.size()));
                static_cast<void>(stream.Close());  // raises
              }),
              HasSubstr(path + " - write error!"));
  EXPECT_EQ(ReadFile(path), old);
}

// Saving onto a link replaces the file the link points to, beside that file,
// and keeps the link; a failed save leaves that file whole. Links planted
// where the temporary or the backup go are not written through.
TEST(FileStreamReplace, LinksAreKeptAndNeverWrittenThrough) {
  TestSupport::eTempFolder folder;
  const std::string old = Pattern(5000, 1);
  const std::string big = Pattern(200000, 2);
  ASSERT_TRUE(Platform::MakeDirectories(folder / "real"));
  const std::string target = folder.Write("real/map.scn", old);
  const std::string link = folder / "map.scn";
  // The link is relative, so it is resolved from the folder that holds the link and not from the
  // working directory.
  ASSERT_EQ(::symlink("real/map.scn", link.c_str()), 0);

  {
    eFileSizeLimit limit(64 * 1024);
    eFileStream stream(link, kCreateNoBackup);
    stream.Write(big.data(), static_cast<int32_t>(big.size()));
    EXPECT_FALSE(stream.Close());
  }
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_TRUE(Platform::Stat(link).isSymlink);

  {
    eFileStream stream(link, kCreateNoBackup);
    stream.Write("new", 3);
    EXPECT_FALSE(Platform::FileExists(link + eFileStream::TemporarySuffix));
    // The temporary stands beside the real file, so putting it in place replaces that file. Beside
    // the link, it would replace the link itself.
    EXPECT_TRUE(Platform::FileExists(target + eFileStream::TemporarySuffix));
    EXPECT_TRUE(stream.Close());
  }
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_TRUE(Platform::Stat(link).isSymlink);
  EXPECT_FALSE(Platform::FileExists(target + eFileStream::TemporarySuffix));

  // Stale links in the temporary's and the backup's places.
  const std::string outside = folder.Write("outside.txt", "secret");
  const std::string path = folder.Write("plain.scn", "old");
  // The two planted links are handled differently. The one at the temporary's name does not stop
  // the save, while the one at the backup's name costs the backup, with one warning, and the save
  // goes on.
  ASSERT_EQ(::symlink(outside.c_str(), (path + eFileStream::TemporarySuffix).c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (path + ".backup").c_str()), 0);
  CoreTests::eWarnings warnings;
  {
    eFileStream stream(path, kCreate);
    stream.Write("new", 3);
    EXPECT_TRUE(stream.Close());
  }
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(ReadFile(outside), "secret");
  EXPECT_EQ(warnings.Count("Can't make the backup " + path + ".backup"), 1u);
  IO::DeleteBackupFiles();
}

TEST(FileStreamReplace, TheNewFileKeepsTheOldOnesPermissionBits) {
  TestSupport::eTempFolder folder;
  // Replacing a file makes a new one, which would get default bits unless the old ones are carried
  // over. With a common umask of 022 those would be 0644, which is none of these three. Each of
  // them lets the owner write, so the file is not refused as read-only.
  for (const mode_t bits : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
    const std::string path = folder.Write("kept.scn", "old");
    // Set again on each round, because the file from the round before is still there with its own
    // bits.
    ASSERT_EQ(::chmod(path.c_str(), bits), 0);
    {
      eFileStream stream(path, kCreateNoBackup);
      stream.Write("new", 3);
      EXPECT_TRUE(stream.Close());
    }
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Platform::Stat(path).permissions, bits);
  }
}

TEST(FileStreamHolder, OwnsItsStream) {
  TestSupport::eTempFolder folder;
  const std::string path = folder.Write("held.txt", "held");
  IO::eFileStreamHolder holder(path, kRead);
  ASSERT_NE(holder.Get(), nullptr);
  // Get, the star and the arrow all have to reach the one stream the holder opened with the path
  // and mode given to it.
  EXPECT_EQ(ReadAll(*holder), "held");
  EXPECT_EQ(holder->GetPath(), path);
}

}  // namespace
