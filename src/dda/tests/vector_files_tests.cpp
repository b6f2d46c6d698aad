/*
 * Tests a named list that is stored as one .set file per item below /set/breed. A test first
 * writes its files and mounts the game tree, then loads the list, changes it through editor
 * requests or directly, and saves it. Changes stay in memory until Save, which writes items,
 * deletes the files of items that are gone and drops folders left empty. The item's name is its
 * path inside the folder, so the last tests check that no name can lead a write or a delete
 * outside it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/item_file_name.h"
#include "dda/named_vector.h"
#include "dda/tests/breed_fixture.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/vector_files.h"
#include "dda/vector_requests.h"
#include "io/repository.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"

namespace {

using CoreTests::FatalMessage;
using DDA::ePath;
using DDATests::eBreed;
using testing::ElementsAre;
using testing::HasSubstr;

namespace Repository = IO::Repository;

// A list kept one file per item, with its own modified marks.
class eBreedFiles : public DDA::eNamedVector<eBreed>, public DDA::eVectorFolderSerializer {
 public:
  // Attach ties the serializer to this very list, so Load, Save and Reload work on the items held
  // here. The signature is the identifier expected at the start of each item's file.
  explicit eBreedFiles(const char* signature = "breed") {
    Attach(this);
    SetFolder("/set/breed");
    SetSignature(signature);
  }
  // The list has to be emptied before the base destructor runs, which does not accept a list that
  // still holds items.
  ~eBreedFiles() override { Clear(); }
  // The casts hold because the list creates and stores eBreed items. The mark lives in the item,
  // so it follows the item when its index changes.
  void SetItemModified(DDA::eServer* item, bool value) override { static_cast<eBreed*>(item)->modified = value; }
  bool IsItemModified(DDA::eServer* item) override { return static_cast<eBreed*>(item)->modified; }

  // Goes around the editor requests and their name checks, which a later test uses to plant a name
  // that leads out of the folder. The item is not marked as modified here.
  void Add(const char* name, int speed) {
    auto* item = static_cast<eBreed*>(CreateItem(name));
    item->speed = speed;
    AppendItem(item);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (eBreed* item : *this) names.push_back(item->name);
    return names;
  }
};

// A game folder made by the test, mounted as the game tree and the working
// folder while the test runs.
class VectorFiles : public IoTests::GameFolderTest {
 protected:
  // Writes the game data files, then mounts the tree.
  void Mount(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, content] : files) Write(name, content);
    IO::MountResources("", -1);
  }
};

// Push adds the name as one component, so "sub/beta" stays a single item name. Parsing the same
// text as a path would split it at the slash. SetGroup(false) makes the path stand for an item
// instead of a group.
ePath FileItemPath(const char* name) {
  ePath path;
  path.Push(name);
  path.SetGroup(false);
  return path;
}

TEST_F(VectorFiles, EveryFileOfTheFolderAndItsSubFoldersBecomesAnItemNamedByItsPath) {
  // The text file is left out by its extension, and gamma by its folder: "set/breeds" merely
  // begins like "set/breed".
  Mount({{"set/breed/alpha.set", "{breed {speed 1}}"},
         {"set/breed/sub/beta.set", "{breed {speed 2}}"},
         {"set/breed/notes.txt", "not an item"},
         {"set/breeds/gamma.set", "{breed {speed 3}}"}});
  eBreedFiles breeds;
  // Load has to drop this item, not add the loaded ones behind it.
  breeds.Add("stale", 0);
  breeds.Load();
  ASSERT_THAT(breeds.Names(), ElementsAre("alpha", "sub/beta"));
  EXPECT_EQ(breeds[0]->speed, 1);
  EXPECT_EQ(breeds[1]->speed, 2);
  EXPECT_FALSE(breeds[1]->modified);
  EXPECT_EQ(breeds.GetKnownNames().size(), 2u);
  EXPECT_EQ(breeds.GetKnownNames()[1].View(), "sub/beta");
}

// The comparison ignores case on both sides, the expected signature as well as the word in the
// file. A word that differs in more than case raises an error.
TEST_F(VectorFiles, TheFirstIdentifierMustBeTheSignatureInAnyCase) {
  struct eCase {
    const char* signature;
    const char* text;
    bool loads;
  };
  const eCase cases[] = {
      {"breed", "{breed {speed 4}}", true}, {"breed", "{Breed {speed 4}}", true},
      {"Breed", "{breed {speed 4}}", true}, {"BREED", "{Breed {speed 4}}", true},
      {"", "{whatever {speed 4}}", true},   {"breed", "{environment {speed 4}}", false},
  };
  for (const eCase& c : cases) {
    Mount({{"set/breed/alpha.set", c.text}});
    eBreedFiles breeds(c.signature);
    if (c.loads) {
      breeds.Load();
      ASSERT_EQ(breeds.size(), 1u) << c.text;
      EXPECT_EQ(breeds[0]->speed, 4);
    } else {
      EXPECT_EQ(FatalMessage([&] { breeds.Load(); }), "Wrong file signature") << c.text;
    }
    // The next case writes and mounts its own alpha.set, so the present mount has to go first.
    Repository::Clear();
  }
}

TEST_F(VectorFiles, SavingOnlyModifiedItemsStillDeletesTheFilesOfRemovedItems) {
  // The trailing space and the one-line layout are not what Save produces, so any rewrite of this
  // file would show in the comparison.
  const std::string untouched = "{breed {speed 2}} ";
  Mount({{"set/breed/alpha.set", "{breed {speed 1}}"},
         {"set/breed/beta.set", untouched},
         {"set/breed/gamma.set", "{breed {speed 3}}"}});
  eBreedFiles breeds;
  breeds.Load();

  DDA::eValue value;
  value.Set(9);
  // Setting a property through a path marks the item as modified, which is what makes Save(true)
  // write alpha.
  ASSERT_TRUE(DDA::Set(breeds, ePath("alpha/speed"), value, &typeid(int)));
  ePath gamma = FileItemPath("gamma");
  ASSERT_TRUE(DDA::DeleteVectorItem(breeds, gamma));
  ePath delta = FileItemPath("delta");
  ASSERT_TRUE(DDA::AddVectorItem(breeds, delta));
  EXPECT_TRUE(DDA::IsModified(breeds));

  // With true, Save writes the modified items, here alpha and the new delta, and still deletes the
  // file of gamma, which no longer has an item to carry a mark.
  EXPECT_TRUE(breeds.Save(true));
  EXPECT_EQ(Read("set/breed/alpha.set"), "{breed\r\n\t{speed 9}\r\n}\r\n");
  EXPECT_EQ(Read("set/breed/beta.set"), untouched) << "not modified, not written";
  EXPECT_FALSE(Exists("set/breed/gamma.set"));
  EXPECT_EQ(Read("set/breed/delta.set"), "{breed\r\n\t{speed 0}\r\n}\r\n");
  EXPECT_FALSE(DDA::IsModified(breeds));

  // Saving everything rewrites the rest; a new load sees the saved list.
  EXPECT_TRUE(breeds.Save(false));
  // The same content as before in the writer's own layout, with CRLF line ends and a tab before
  // the property.
  EXPECT_EQ(Read("set/breed/beta.set"), "{breed\r\n\t{speed 2}\r\n}\r\n");
  eBreedFiles again;
  again.Load();
  EXPECT_THAT(again.Names(), ElementsAre("alpha", "beta", "delta"));
  EXPECT_EQ(again[0]->speed, 9);
}

TEST_F(VectorFiles, ARenamedItemMovesToItsNewFile) {
  Mount({{"set/breed/alpha.set", "{breed {speed 1}}"}});
  eBreedFiles breeds;
  breeds.Load();
  ePath alpha = FileItemPath("alpha");
  // The last argument picks between renaming (false) and duplicating (true).
  ASSERT_TRUE(DDA::RenameVectorItem(breeds, alpha, "omega", false));
  // The renamed item is written even though saving is limited to modified items; its old file goes
  // in the same save.
  EXPECT_TRUE(breeds.Save(true));
  EXPECT_FALSE(Exists("set/breed/alpha.set"));
  EXPECT_EQ(Read("set/breed/omega.set"), "{breed\r\n\t{speed 1}\r\n}\r\n");
}

// Names that differ from their file only in case load back in lower case, so saving and loading
// "Sub/Beta" gives "sub/beta". The folder "sub" does not exist beforehand and is made by the save.
TEST_F(VectorFiles, CapitalLettersAreSavedToLowerCaseFileNames) {
  Mount({});
  eBreedFiles breeds;
  breeds.Add("Alpha", 5);
  breeds.Add("Sub/Beta", 6);
  EXPECT_TRUE(breeds.Save(false));
  EXPECT_TRUE(Exists("set/breed/alpha.set"));
  EXPECT_TRUE(Exists("set/breed/sub/beta.set"));
  eBreedFiles loaded;
  loaded.Load();
  EXPECT_THAT(loaded.Names(), ElementsAre("alpha", "sub/beta"));
  EXPECT_EQ(loaded[1]->speed, 6);
}

// Deleting beta and gamma empties "sub/deeper" first and "sub" only once "deeper" is gone, so
// folders have to be removed from the inside out. "kept" still has a file and stays.
TEST_F(VectorFiles, EmptiedSubFoldersAreRemovedOnSave) {
  Mount({{"set/breed/alpha.set", "{breed}"},
         {"set/breed/sub/beta.set", "{breed}"},
         {"set/breed/sub/deeper/gamma.set", "{breed}"},
         {"set/breed/kept/delta.set", "{breed}"}});
  eBreedFiles breeds;
  breeds.Load();
  ePath beta = FileItemPath("sub/beta");
  ASSERT_TRUE(DDA::DeleteVectorItem(breeds, beta));
  ePath gamma = FileItemPath("sub/deeper/gamma");
  ASSERT_TRUE(DDA::DeleteVectorItem(breeds, gamma));
  ePath alpha = FileItemPath("alpha");
  ASSERT_TRUE(DDA::DeleteVectorItem(breeds, alpha));
  EXPECT_TRUE(breeds.Save(true));
  EXPECT_FALSE(FolderExists("set/breed/sub"));
  EXPECT_TRUE(Exists("set/breed/kept/delta.set"));
  EXPECT_TRUE(FolderExists("set/breed")) << "the folder itself stays, even when empty of files";
}

TEST_F(VectorFiles, ReloadReplacesOneItemFromItsFile) {
  Mount({{"set/breed/alpha.set", "{breed {speed 1}}"}, {"set/breed/beta.set", "{breed {speed 2}}"}});
  eBreedFiles breeds;
  breeds.Load();
  // An edit in memory that the reload has to discard: the result is 3 from the file, not 7.
  breeds[0]->speed = 7;
  folder_.Write("resource/set/breed/alpha.set", "{breed {speed 3}}");
  EXPECT_TRUE(breeds.Reload("alpha"));
  // The reloaded item comes back at the end of the list, so an index or pointer taken before the
  // reload no longer fits.
  ASSERT_THAT(breeds.Names(), ElementsAre("beta", "alpha"));
  EXPECT_EQ(breeds[1]->speed, 3);

  // An item without a file yet is kept as it is.
  breeds.Add("fresh", 4);
  CoreTests::eWarnings warnings;
  EXPECT_FALSE(breeds.Reload("fresh"));
  EXPECT_EQ(warnings.Count("Can't reload item \"fresh\""), 1u);
  ASSERT_EQ(breeds.size(), 3u);
  EXPECT_EQ(breeds[2]->speed, 4);
}

TEST(ItemFileName, OnlyNamesThatStayInsideTheFolderAreAccepted) {
  struct eCase {
    const char* name;
    const char* problem;  // part of the message; null: accepted
  };
  // Two dots are refused even inside a word such as "a..b", while single dots within a name are
  // accepted. A lone "." as a path step is refused too.
  const eCase cases[] = {
      {"alpha", nullptr},
      {"german/rifle", nullptr},
      {"Heavy Gunner (2)", nullptr},
      {"a.b-c_d+e[f]!", nullptr},
      {"", "empty"},
      {"../escape", "\"..\""},
      {"a/../../escape", "\"..\""},
      {"a..b", "\"..\""},
      {"/etc/passwd", "begin with '/'"},
      {"a//b", "\"//\""},
      {"a/", "end with '/'"},
      {"./a", "\".\""},
      {"a\\b", "'\\'"},
      {"c:x", "':'"},
      {"tab\tname", "0x09"},
      {"a*b", "'*'"},
  };
  for (const eCase& c : cases) {
    const std::string problem = DDA::ItemFileNameProblem(c.name);
    if (c.problem) {
      EXPECT_THAT(problem, HasSubstr(c.problem)) << c.name;
    } else {
      EXPECT_EQ(problem, "") << c.name;
    }
  }
}

TEST_F(VectorFiles, NamesThatWouldLeaveTheFolderNeverWriteOrDelete) {
  Mount({{"set/outside.set", "{breed}"}, {"set/breed/alpha.set", "{breed}"}});
  eBreedFiles breeds;
  breeds.Load();

  // The editor's names are refused with a message.
  CoreTests::eWarnings warnings;
  // Each name is tried as an addition, as a rename and as a duplicate, which gives three warnings
  // per name.
  for (const char* name : {"../outside", "/set/outside", "a\\b", "a//b"}) {
    ePath added = FileItemPath(name);
    EXPECT_FALSE(DDA::AddVectorItem(breeds, added)) << name;
    ePath alpha = FileItemPath("alpha");
    EXPECT_FALSE(DDA::RenameVectorItem(breeds, alpha, name, false)) << name;
    EXPECT_FALSE(DDA::RenameVectorItem(breeds, alpha, name, true)) << name;
  }
  EXPECT_THAT(breeds.Names(), ElementsAre("alpha"));
  EXPECT_EQ(warnings.Count("Item name \"../outside\" refused: \"..\" is not allowed in file names"), 3u);
  EXPECT_FALSE(breeds.Reload("../outside"));

  // A name given by code is refused when saving: nothing is written outside
  // the folder, the item stays to be saved, and the other items are saved.
  breeds.Add("../outside", 9);
  // Both items are marked so that Save(true) has to try both. One refusal makes it return false,
  // but alpha is written all the same and loses its mark.
  breeds[0]->modified = true;
  breeds[1]->modified = true;
  EXPECT_FALSE(breeds.Save(true));
  EXPECT_EQ(Read("set/outside.set"), "{breed}");
  EXPECT_TRUE(breeds[1]->modified);
  EXPECT_FALSE(breeds[0]->modified);
  EXPECT_TRUE(DDA::IsModified(breeds));

  // Removing it does not delete the file its name points at.
  delete breeds.Item(1);
  breeds.EraseItem(1);
  EXPECT_TRUE(breeds.Save(true));
  EXPECT_TRUE(Exists("set/outside.set"));
  EXPECT_EQ(warnings.Count("Item name \"../outside\" refused"), 6u) << "three edits, the reload, the save, the delete";
}

}  // namespace
