#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "bone/skeleton.h"
#include "core/soft_link.h"
#include "entity/class_registry.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

using EntityTests::DescriptionTest;

// A class of the tests' own, to show which word of a description names it.
class eTestClassEntity : public eEntity {};

tRef<eEntity> CreateTestClass() { return tRef<eEntity>(new eTestClassEntity(), kAdoptRef); }

const Entity::eClassRegistration g_testClass("test_class", &CreateTestClass);

class Descriptions : public DescriptionTest {};

TEST_F(Descriptions, TwoFilesOfOneNameMakeOneDescriptionTheFirstInNameOrder) {
  Write("entity/a/tank.def", "{entity {Manager 1}}");
  Write("entity/b/tank.def", "{entity {Manager 2}}");
  Write("entity/crate.def", "{entity}");
  Write("entity/readme.txt", "not a description");
  CoreTests::eWarnings warnings;
  Describe();
  EXPECT_EQ(warnings.Count("Entity redefinition: tank"), 1u);
  EXPECT_EQ(Entity::Raw::eDescs::Table().size(), 2u);
  ASSERT_NE(Entity::Raw::FindDesc("tank"), nullptr);
  EXPECT_EQ(Entity::Raw::FindDesc("tank")->file, "/entity/a/tank.def");
  EXPECT_EQ(Entity::Raw::GetPrototype("tank")->GetLayer(), 1);
  EXPECT_EQ(Entity::Raw::GetPrototype(""), nullptr);
  EXPECT_EQ(Entity::Raw::GetPrototype("Tank"), nullptr);  // names are exact
}

TEST_F(Descriptions, TheLastClassWordDecidesWhateverTheFirstSays) {
  Write("entity/one.def", "{test_class {Manager 1}}");
  Write("entity/two.def", "{Tank Test_Class}");
  Write("entity/three.def", "{test_class entity}");
  Write("entity/four.def", "{entity tank}");
  Describe();
  for (const char* name : {"one", "two"}) {
    const eEntity* prototype = Entity::Raw::GetPrototype(name);
    ASSERT_NE(prototype, nullptr) << name;
    EXPECT_NE(dynamic_cast<const eTestClassEntity*>(prototype), nullptr) << name;
    EXPECT_TRUE(prototype->HasState(eEntity::StatePrototype));
    EXPECT_EQ(prototype->GetDescName(), name);
  }
  EXPECT_EQ(dynamic_cast<const eTestClassEntity*>(Entity::Raw::GetPrototype("three")), nullptr);
  CoreTests::eConsoleLines errors({"con_errors"});
  EXPECT_EQ(Entity::Raw::GetPrototype("four"), nullptr);
  EXPECT_EQ(errors.Count("Can't load entity \"four\": unknown entity type("), 1u);
}

// A broken description yields no prototype and an error line naming it, the
// message and where it was read; the editor goes on, and the next request
// reads the file again.
TEST_F(Descriptions, ABrokenDescriptionIsReportedAndReadAgainAtItsNextUse) {
  Write("entity/broken.def", "{entity {Position 1}}");
  Describe();
  CoreTests::eConsoleLines errors({"con_errors"});
  EXPECT_EQ(Entity::Raw::GetPrototype("broken"), nullptr);
  ASSERT_EQ(errors.Lines().size(), 1u);
  const std::string& line = errors.Lines()[0];
  EXPECT_NE(line.find("Can't load entity \"broken\": Number expected!"), std::string::npos) << line;
  EXPECT_NE(line.find("broken.def"), std::string::npos) << line;
  EXPECT_FALSE(Error::IsReported());

  EXPECT_EQ(Entity::Raw::GetPrototype("broken"), nullptr);
  EXPECT_EQ(errors.Count("Can't load entity \"broken\""), 2u);
  Write("entity/broken.def", "{entity {Position 1 2}}");
  EXPECT_NE(Entity::Raw::GetPrototype("broken"), nullptr);
}

TEST_F(Descriptions, ReleasedPrototypesAreReadAgainAndTheOldOnesLetGo) {
  Write("entity/crate.def", "{entity {Manager 1}}");
  Describe();
  SoftLink<eEntity> old(Entity::Raw::GetPrototype("crate"));
  ASSERT_TRUE(old);
  Write("entity/crate.def", "{entity {Manager 2}}");
  Entity::Raw::eDescs::Clear(false);
  EXPECT_FALSE(old);  // nobody else held it
  ASSERT_NE(Entity::Raw::FindDesc("crate"), nullptr);
  EXPECT_EQ(Entity::Raw::GetPrototype("crate")->GetLayer(), 2);
  Entity::Raw::eDescs::Clear(true);
  EXPECT_EQ(Entity::Raw::FindDesc("crate"), nullptr);
}

// Descriptions are found by name through an index beside the table: on
// random registrations, clearings and questions (names that are prefixes
// of others, of other case, unknown and empty among them) it answers as the
// table itself, also for a description put into the table directly.
TEST_F(Descriptions, TheNameIndexAnswersAsTheTable) {
  static const char* const kNames[] = {"tank", "tanks", "Tank", "t", "crate", "crate2", "a_b", "zz", "x9", "\xe4ra"};
  std::mt19937 random(85);
  std::uniform_int_distribution<size_t> any(0, std::size(kNames) - 1);
  std::uniform_int_distribution<int> op(0, 99);
  const CoreTests::eWarnings warnings;  // redefinitions
  auto& table = Entity::Raw::eDescs::Table();
  const auto answersAsTheTable = [&](const std::string& name) {
    const auto found = table.find(name);
    return Entity::Raw::FindDesc(name) == (found == table.end() ? nullptr : &found->second);
  };
  for (int step = 0; step < 20000; ++step) {
    const int what = op(random);
    const std::string name = kNames[any(random)];
    if (what < 30) {
      Entity::Raw::AddDesc("/entity/d" + std::to_string(step % 3) + "/" + name + ".def");
    } else if (what < 31) {
      Entity::Raw::eDescs::Clear(true);
    } else {
      for (const std::string& asked : {name, name + "_", name.substr(1), std::string()}) {
        ASSERT_TRUE(answersAsTheTable(asked)) << "step " << step << ", " << asked;
      }
    }
  }
  // One put into the table directly is found all the same.
  table.try_emplace("direct", Entity::Raw::eDesc{"/entity/direct.def", nullptr});
  for (const char* asked : {"direct", "tank", "crate", "none"}) EXPECT_TRUE(answersAsTheTable(asked)) << asked;
}

// The same on many names of every length up to twenty-four, drawn from two
// letters so that they share long heads and tails: the index grows several
// times between clearings and still answers as the table, for names known,
// unknown and one letter off.
TEST_F(Descriptions, TheNameIndexAnswersAsTheTableAcrossGrowth) {
  std::mt19937 random(86);
  std::uniform_int_distribution<size_t> length(0, 24);
  std::uniform_int_distribution<int> letter(0, 1);
  std::uniform_int_distribution<int> op(0, 999);
  const CoreTests::eWarnings warnings;  // redefinitions
  auto& table = Entity::Raw::eDescs::Table();
  const auto anyName = [&] {
    std::string name(length(random), 'a');
    for (char& c : name) c = letter(random) ? 'b' : 'a';
    return name;
  };
  for (int step = 0; step < 40000; ++step) {
    const int what = op(random);
    const std::string name = anyName();
    if (what < 400) {
      Entity::Raw::AddDesc("/entity/" + name + ".def");
    } else if (what < 401) {
      Entity::Raw::eDescs::Clear(true);
    } else {
      std::string flipped = name;
      if (!flipped.empty()) flipped.back() = flipped.back() == 'a' ? 'b' : 'a';
      for (const std::string& asked : {name, flipped, name + "a"}) {
        const auto found = table.find(asked);
        ASSERT_EQ(Entity::Raw::FindDesc(asked), found == table.end() ? nullptr : &found->second)
            << "step " << step << ", " << asked << " among " << table.size();
      }
    }
  }
}

// A description whose model comes from another description, or from
// itself.
TEST_F(Descriptions, ASkeletonSourceLendsItsModelAndNeverItself) {
  Write("entity/hull.def", R"({entity {Skeleton {Bone "turret"}}})");
  Write("entity/tank.def", R"({entity {SkeletonSrc "Hull"}})");
  Write("entity/loop.def", R"({entity {SkeletonSrc "loop"}})");
  Describe();
  const eEntity* tank = Entity::Raw::GetPrototype("tank");
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->GetSkeletonSource(), "hull");
  ASSERT_NE(tank->GetSkeleton(), nullptr);
  EXPECT_NE(tank->GetSkeleton()->FindBone(eTag("turret")), nullptr);
  EXPECT_NE(tank->GetSkeleton(), Entity::Raw::GetPrototype("hull")->GetSkeleton());
  CoreTests::eWarnings warnings;
  EXPECT_NE(Entity::Raw::GetPrototype("loop"), nullptr);
  EXPECT_EQ(warnings.Count("SetSkeleton() failed: entity 'loop'"), 1u);
}

}  // namespace
