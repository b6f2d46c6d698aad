/*
 * Checks a vector of breeds against the folder of .set files it is filled from. Each test writes
 * files, mounts the folder and calls Reset, then compares the items as "name=speed" text. After
 * files change on disk, the tests mount again before the next Reset. Edits go the other way: they
 * are made by path, mark the vector as modified, and are looked for in the files after Save.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/path.h"
#include "dda/repository_vector.h"
#include "dda/tests/breed_fixture.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/vector_requests.h"
#include "io/repository.h"
#include "testsupport/io/game_folder.h"

namespace {

using DDA::ePath;
using DDATests::eBreed;

class eBreedRepository : public DDA::eRepositoryVector<eBreed> {
 public:
  eBreedRepository() : eRepositoryVector("/set/breed/", "breed") {}
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (eBreed* item : *this) names.push_back(item->name + "=" + std::to_string(item->speed));
    return names;
  }
};

class RepositoryVector : public IoTests::GameFolderTest {
 protected:
  // Called again after files change; the repository is cleared first so that each mount starts
  // from an empty one.
  void Mount() {
    IO::Repository::Clear();
    IO::MountResources("", -1);
  }
};

TEST_F(RepositoryVector, ResetReadsTheFolderAgainAfterItChanged) {
  Write("set/breed/alpha.set", "{breed {speed 1}}");
  Write("set/breed/sub/beta.set", "{breed {speed 2}}");
  Mount();
  eBreedRepository breeds;
  breeds.Reset();
  // An item's name is its path below the folder without the extension, so a file in a subfolder
  // reads as sub/beta.
  EXPECT_EQ(breeds.Names(), (std::vector<std::string>{"alpha=1", "sub/beta=2"}));

  Remove("set/breed/alpha.set");
  Write("set/breed/sub/beta.set", "{breed {speed 5}}");
  Write("set/breed/gamma.set", "{breed {speed 3}}");
  Mount();
  breeds.Reset();
  EXPECT_EQ(breeds.Names(), (std::vector<std::string>{"gamma=3", "sub/beta=5"}));
  EXPECT_FALSE(DDA::IsModified(breeds));
}

TEST_F(RepositoryVector, SavingOnlyTheChangedItemsWritesWhatTheEditorChanged) {
  const std::string untouched = "{breed {speed 2}}";
  Write("set/breed/alpha.set", "{breed {speed 1}}");
  Write("set/breed/beta.set", untouched);
  Write("set/breed/gone.set", "{breed}");
  Mount();
  eBreedRepository breeds;
  breeds.Reset();

  DDA::eValue speed;
  speed.Set(7);
  ASSERT_TRUE(DDA::Set(breeds, ePath("alpha/speed"), speed, &typeid(int)));
  ePath added("gamma");
  ASSERT_TRUE(DDA::AddVectorItem(breeds, added));
  ePath gone("gone");
  ASSERT_TRUE(DDA::DeleteVectorItem(breeds, gone));
  EXPECT_TRUE(DDA::IsModified(breeds));

  EXPECT_TRUE(breeds.Save(true));
  EXPECT_NE(Read("set/breed/alpha.set").find("{speed 7}"), std::string::npos) << Read("set/breed/alpha.set");
  EXPECT_TRUE(Exists("set/breed/gamma.set"));
  EXPECT_EQ(Read("set/breed/beta.set"), untouched) << "an unchanged item is not rewritten";
  EXPECT_FALSE(Exists("set/breed/gone.set"));
  EXPECT_FALSE(DDA::IsModified(breeds));

  // Reading the folder afresh checks the files and not the items in memory; gamma was added
  // without a speed and reads back as 0.
  Mount();
  breeds.Reset();
  EXPECT_EQ(breeds.Names(), (std::vector<std::string>{"alpha=7", "beta=2", "gamma=0"}));
}

}  // namespace
