/*
 * Checks the walk over the repository's table, which yields the names whose keys lie below a
 * folder and end with a suffix. The fixture registers bare storages, since only the keys matter
 * here. A walk stands on its first match once built; callers test IsValid, read GetName and then
 * call Next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/storage.h"

namespace {

using testing::ElementsAre;

// Every name a walk yields, in order.
std::vector<std::string> Walk(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  for (IO::Repository::eIterator it(folder, suffix); it.IsValid(); it.Next()) names.push_back(it.GetName().str());
  return names;
}

class RepositoryWalk : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    // The keys go in unsorted. "resource/interfaces/e.set" differs from the folder "interface/"
    // only at the slash, so it must not turn up in walks of that folder.
    for (const char* key :
         {"resource/interface/b.set", "resource/interface/a.set", "resource/interface/sub/c.set",
          "resource/interface/d.def", "resource/interfaces/e.set", "resource/a.set", ".set", "log/x.set"}) {
      IO::Repository::Register(std::make_unique<IO::eStorage>(), key);
    }
  }
  void TearDown() override { IO::Repository::Clear(); }
};

TEST_F(RepositoryWalk, YieldsKeysBelowTheFolderWithTheSuffixInAscendingOrder) {
  EXPECT_THAT(Walk("/interface/", ".set"), ElementsAre("/interface/a.set", "/interface/b.set", "/interface/sub/c.set"));
  EXPECT_THAT(Walk("/interface/", ""),
              ElementsAre("/interface/a.set", "/interface/b.set", "/interface/d.def", "/interface/sub/c.set"));
  // The suffix is normalised; names outside the game data come back with "//".
  EXPECT_THAT(Walk("//log/", ".SET"), ElementsAre("//log/x.set"));
}

TEST_F(RepositoryWalk, AKeyMustBeLongerThanTheSuffix) {
  // The whole table: the key ".set" equals the suffix and is left out.
  const std::vector<std::string> names = Walk("//", ".set");
  // Of the eight keys, "d.def" has another suffix and ".set" is no longer than it, which leaves
  // six.
  EXPECT_EQ(names.size(), 6u);
  for (const std::string& name : names) EXPECT_NE(name, "//.set");
}

TEST_F(RepositoryWalk, AFolderWithoutMatchesIsEmptyFromTheStart) {
  IO::Repository::eIterator it("/nothing/", ".set");
  EXPECT_TRUE(it.IsEmpty());
  EXPECT_FALSE(it.IsValid());
  EXPECT_TRUE(it.GetName().empty());
  EXPECT_FALSE(it.Next());

  IO::Repository::eIterator some("/interface/", ".def");
  EXPECT_FALSE(some.IsEmpty());
  EXPECT_EQ(some.GetKey(), "resource/interface/d.def");
  // The only match has been passed, so Next returns false. IsEmpty tells whether the walk ever had
  // a match, not where it stands.
  EXPECT_FALSE(some.Next());
  EXPECT_FALSE(some.IsEmpty());
  EXPECT_TRUE(some.GetName().empty());
}

TEST_F(RepositoryWalk, EntriesMayBeRemovedBehindTheWalk) {
  std::vector<std::string> seen;
  IO::Repository::eIterator it("/interface/", ".set");
  while (it.IsValid()) {
    const eResourceName left = it.GetName();
    seen.push_back(left.str());
    // The step comes before the removal: otherwise the walk would still stand on the entry being
    // taken out of the table.
    it.Next();
    IO::Repository::Remove(left);
  }
  EXPECT_THAT(seen, ElementsAre("/interface/a.set", "/interface/b.set", "/interface/sub/c.set"));
  EXPECT_THAT(Walk("/interface/", ""), ElementsAre("/interface/d.def"));
}

}  // namespace
