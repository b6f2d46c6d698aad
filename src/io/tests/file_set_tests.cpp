// Files stored as one set: written through the repository while a set is
// open, put in place together at its commit, and a journal a run left
// behind finished or given up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "io/file_set.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/stream_modes.h"

namespace {

class FileSet : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    Write("map/a/map", "old map");
    Write("map/a/map.net", "old heights");
    Write("map/a/map.grs", "old grass");
    IO::Repository::Mount("resource/map/", "resource/map/");
  }
  // Through the repository, as the saves write.
  static void Store(const std::string& name, const std::string& content) {
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(eResourceName(name), IoTests::kCreate);
    stream->Write(content.data(), static_cast<int32_t>(content.size()));
    ASSERT_TRUE(dynamic_cast<IO::eFileStream&>(*stream).Close());
  }
  std::string ReadThrough(const std::string& name) const {
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(eResourceName(name), IoTests::kRead);
    std::string bytes(static_cast<size_t>(stream->GetLength()), '\0');
    stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }
  const std::string journal_ = "resource/map/a/map.set.s_tmp";
};

// Nothing of the old files changes until the commit: written files stay in
// their temporaries, a deleted file stays and keeps its entry, a new file
// gets none; the commit puts them all in place, with the entries, and runs
// what waited for it. A set given up leaves the old files and no temporary.
TEST_F(FileSet, FilesChangeOnlyWhenTheSetIsCommitted) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "given up");
    bool stored = false;
    {
      IO::eFileSet set(journal_);
      Store("/map/a/map", "new map");
      Store("/map/a/map.ply", "new mesh");
      IO::Repository::DeletePath(eResourceName("/map/a/map.grs"));
      IO::eFileSet::WhenStored([&stored] { stored = true; });
      EXPECT_EQ(Read("map/a/map"), "old map");
      EXPECT_FALSE(Exists("map/a/map.ply"));
      EXPECT_FALSE(IO::Repository::Exists(eResourceName("/map/a/map.ply")));
      EXPECT_EQ(ReadThrough("/map/a/map.grs"), "old grass");
      EXPECT_TRUE(Exists("map/a/map.s_tmp"));
      EXPECT_FALSE(stored);
      if (commit) {
        std::string failed;
        ASSERT_TRUE(set.Commit(failed)) << failed;
      }
    }
    EXPECT_EQ(stored, commit);
    EXPECT_FALSE(Exists("map/a/map.s_tmp"));
    EXPECT_FALSE(Exists("map/a/map.ply.s_tmp"));
    EXPECT_FALSE(Exists("map/a/map.set.s_tmp"));
    if (!commit) {
      EXPECT_EQ(Read("map/a/map"), "old map");
      EXPECT_FALSE(Exists("map/a/map.ply"));
      EXPECT_EQ(Read("map/a/map.grs"), "old grass");
      continue;
    }
    EXPECT_EQ(ReadThrough("/map/a/map"), "new map");
    EXPECT_EQ(ReadThrough("/map/a/map.ply"), "new mesh");
    EXPECT_FALSE(Exists("map/a/map.grs"));
    EXPECT_FALSE(IO::Repository::Exists(eResourceName("/map/a/map.grs")));
  }
  // With no set open, what waits for one runs at once.
  bool ran = false;
  IO::eFileSet::WhenStored([&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

// A file written twice in a set keeps its last content; one written and
// then deleted is deleted, its temporary with it.
TEST_F(FileSet, TheLastChangeOfAFileCounts) {
  IO::eFileSet set(journal_);
  Store("/map/a/map", "first");
  Store("/map/a/map", "second");
  Store("/map/a/map.net", "new heights");
  IO::Repository::DeletePath(eResourceName("/map/a/map.net"));
  EXPECT_FALSE(Exists("map/a/map.net.s_tmp"));
  std::string failed;
  ASSERT_TRUE(set.Commit(failed)) << failed;
  EXPECT_EQ(Read("map/a/map"), "second");
  EXPECT_FALSE(Exists("map/a/map.net"));
}

// A journal lists the renames and deletions of a set; one cut anywhere short
// of its closing line is no complete journal, and bytes that are no journal
// are none either.
TEST_F(FileSet, AJournalCutShortIsIncomplete) {
  const std::vector<IO::eFileSet::eChange> changes = {
      {"resource/map/a/map.s_tmp", "resource/map/a/map", "resource/map/a/map"},
      {"", "resource/map/a/map.grs", "resource/map/a/map.grs"},
      {"odd name\n 3:x.s_tmp", "odd name\n 3:x", ""},
  };
  const std::string bytes = IO::eFileSet::WriteJournal(changes);
  std::vector<IO::eFileSet::eChange> read;
  ASSERT_TRUE(IO::eFileSet::ReadJournal(bytes, read));
  ASSERT_EQ(read.size(), changes.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].temporary, changes[i].temporary) << i;
    EXPECT_EQ(read[i].target, changes[i].target) << i;
    EXPECT_EQ(read[i].key, changes[i].key) << i;
  }
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(IO::eFileSet::ReadJournal(bytes.substr(0, length), read)) << length;
  }
  for (const std::string& other :
       {std::string("file set 2\nend\n"), bytes + "R 1:x 0:\n", std::string("file set 1\nX 1:a 0:\nend\n"),
        std::string("file set 1\nR 99999999:a 0:\nend\n"), std::string("file set 1\nR 0: 0:\nend\n")}) {
    EXPECT_FALSE(IO::eFileSet::ReadJournal(other, read)) << other;
  }
}

// What a run that ended during a commit left: with its journal whole, the
// renames and deletions not yet done are done (and the entries follow);
// with the journal cut short, the new files go and the old ones stay.
TEST_F(FileSet, ARecoveryFinishesAWholeJournalAndGivesUpACutOne) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "cut short");
    // Whole: the map was renamed already, the heights and the deletion not
    // yet. Cut short: nothing was renamed (that comes after the journal).
    Write("map/a/map", whole ? "new map" : "old map");
    if (!whole) Write("map/a/map.s_tmp", "new map");
    Write("map/a/map.net", "old heights");
    Write("map/a/map.net.s_tmp", "new heights");
    Write("map/a/map.grs", "old grass");
    IO::Repository::Mount("resource/map/", "resource/map/");
    std::string journal = IO::eFileSet::WriteJournal({
        {"resource/map/a/map.s_tmp", "resource/map/a/map", "resource/map/a/map"},
        {"resource/map/a/map.net.s_tmp", "resource/map/a/map.net", "resource/map/a/map.net"},
        {"", "resource/map/a/map.grs", "resource/map/a/map.grs"},
    });
    if (!whole) journal.resize(journal.size() - 2);
    Write("map/a/map.set.s_tmp", journal);
    EXPECT_TRUE(IO::eFileSet::Recover(journal_));
    EXPECT_FALSE(Exists("map/a/map.set.s_tmp"));
    EXPECT_FALSE(Exists("map/a/map.s_tmp"));
    EXPECT_FALSE(Exists("map/a/map.net.s_tmp"));
    EXPECT_EQ(Read("map/a/map"), whole ? "new map" : "old map");
    if (whole) {
      EXPECT_EQ(ReadThrough("/map/a/map.net"), "new heights");
      EXPECT_FALSE(Exists("map/a/map.grs"));
      EXPECT_FALSE(IO::Repository::Exists(eResourceName("/map/a/map.grs")));
    } else {
      EXPECT_EQ(Read("map/a/map.net"), "old heights");
      EXPECT_EQ(ReadThrough("/map/a/map.grs"), "old grass");
    }
    EXPECT_FALSE(IO::eFileSet::Recover(journal_));
  }
}

}  // namespace
