// Enumerators: the groups' free numbers (checked against a plain list on
// random work), "/set/enumerator.set", the extender's number and the digits
// it paints on the "enumerator" bones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/eventable.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/files/enumerators.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "render/material/material.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"
#include "view/mesh/mesh_materials.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace EnumeratorTests {

namespace {

using Entity::eEnumeratorExtender;
using Entity::eEnumeratorGroup;
using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

// The groups of a settings text, refilled as a new scene refills them.
void LoadGroups(const std::string& body) {
  // The steps depend on each other: the settings file must exist before Load reads the ranges, and
  // the new-world event then fills the groups' free numbers from those ranges.
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/set/enumerator.set", "{enumerator_groups " + body + "}");
  // The digit pictures the tests paint with (found, not drawn).
  for (const char* folder : {"", "white/", "red/"}) {
    // Three folders of ten digits: the root, "white/" and "red/". Another folder name has no
    // pictures here.
    for (char digit = '0'; digit <= '9'; ++digit) {
      IoTests::PutMemoryFile(std::string("resource/texture/common/model/enumerator/") + folder + digit + ".dds",
                             "DDS ");
    }
  }
  Entity::eEnumeratorGroups::Load();
  eEvent created{.id = Entity::eEnumeratorGroups::kEventNewWorld};
  eEvent::Send(created);
}

// A poly view whose mesh has `slots` sub-meshes, each with a simple material.
tRef<ePolyView> DigitView(int slots) {
  tRef<eMultiMesh> mesh(new eMultiMesh(), kAdoptRef);
  for (int i = 0; i < slots; ++i) {
    eMultiMesh::eSubMesh sub;
    // Every sub-mesh gets a material of its own, so each slot can show a different digit.
    sub.material = tRef<Render::eMaterial>(new Render::eMaterial(), kAdoptRef);
    mesh->subMeshes.push_back(std::move(sub));
  }
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(mesh);
  return view;
}

std::vector<std::string> Painted(eBone& bone) {
  std::vector<std::string> names;
  const auto* view = dynamic_cast<const ePolyView*>(bone.GetViews().front().view.Get());
  for (const eMultiMesh::eSubMesh& sub : view->GetMesh()->subMeshes) {
    const eBitmap* bitmap = sub.material->GetBitmap(0);
    names.push_back(bitmap ? MeshTextureName(*bitmap) : "<none>");
  }
  return names;
}

// Builds units with digit bones and keeps the last prototype for reuse. The members are destroyed
// in reverse order, so the prototype goes while the scene and service doubles are still bound.
class Enumerators : public testing::Test {
 protected:
  void TearDown() override {
    Entity::eEnumeratorGroups::Clear();
    IO::Repository::Clear();
  }

  // A unit whose hull carries two digit bones (three slots and one), with
  // the description's extender keys and those of its scene file (the number
  // is the unit's own: a copy starts without one).
  tRef<eGameEntity> Unit(const std::string& keys, int32_t number = -1) {
    // Parses only when the keys differ from the last call; units with equal keys are copies of one
    // prototype.
    if (!prototype_ || keys != keys_) {
      keys_ = keys;
      // The bone names are written in mixed case and looked up in lower case below. One bone hangs
      // from the hull and the other from the turret, so the digit bones are found at different
      // depths.
      prototype_ = ParseGameEntity(R"({game_entity {Skeleton {Bone "hull" {Bone "Enumerator_a"} {Bone "turret")"
                                   R"( {Bone "enumeratorB"}}}} {Extender "enumerator" )" +
                                   keys + "}}");
    }
    // A negative number means no scene-file keys at all; 7 gives {Extender "enumerator" {number
    // 7}}.
    tRef<eGameEntity> unit =
        GameCopyOf(*prototype_, number < 0 ? "" : "{Extender \"enumerator\" {number " + std::to_string(number) + "}}");
    eSkeleton& skeleton = *unit->GetSkeleton();
    // The views are attached to the copy, with new meshes for each unit, so painting one unit
    // leaves the digits of another alone. They must be in place before Refresh, which paints them.
    skeleton.FindBone(eTag("enumerator_a"))->AttachView(DigitView(3).Get(), 0, true);
    skeleton.FindBone(eTag("enumeratorb"))->AttachView(DigitView(1).Get(), 0, true);
    return unit;
  }
  static eEnumeratorExtender& Of(eGameEntity& unit) {
    return *dynamic_cast<eEnumeratorExtender*>(unit.FindExtender(eTag("enumerator")));
  }
  // This is the step that settles the group and the number and paints the digits, so when two
  // units want the same number, the order of these calls decides who gets it.
  static void Refresh(eGameEntity& unit) { Of(unit).HandleEvent({Entity::eExtender::EventRefresh, 0}); }
  static eBone& DigitBone(eGameEntity& unit, const char* name) { return *unit.GetSkeleton()->FindBone(eTag(name)); }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  CoreTests::eRandomState random_;
  tRef<eGameEntity> prototype_;
  std::string keys_;
};

// Runs the group and a plain vector side by side through the same random work and compares
// results, contents and order after each step. The vector is the definition of correct behaviour,
// so a change to how the group stores its runs must still pass unchanged.
TEST(EnumeratorGroup, RunsOfFreeNumbersGiveWhatAPlainListGives) {
  CoreTests::eRandomState random;
  CoreTests::eWarnings warnings;
  // The list as written: the range in order, a taken number removed where it
  // stands, a released one appended unless free.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    eEnumeratorGroup group;
    // Ranges start at 0 to 6 and hold 1 to 23 numbers. Seed 10 gives 3 to 13; seed 23 gives the
    // single number 2.
    group.minimum = static_cast<int32_t>(seed % 7);
    group.maximum = group.minimum + static_cast<int32_t>(seed % 23);
    group.Reset();
    std::vector<int32_t> list;
    for (int32_t n = group.minimum; n <= group.maximum; ++n) list.push_back(n);
    eRandom work;
    work.SetSeed(seed * 7919u);
    for (int step = 0; step < 400; ++step) {
      const uint32_t pick = work.Next();
      // Reaches two below the minimum and two above the maximum, so numbers outside the range are
      // tried too. For 3 to 13 the remainder runs from 0 to 14 and the number from 1 to 15.
      const int32_t number =
          group.minimum - 2 + static_cast<int32_t>(pick % static_cast<uint32_t>(group.maximum - group.minimum + 5));
      // The same draw also chooses the action: 20 / 7 is 2, and 2 % 3 is 2, which releases.
      switch (pick / 7 % 3) {
        case 0: {
          // The draw the group makes, made on a copy of the generator.
          Core::g_CurrentRandom->SetSeed(pick);
          eRandom reference = *Core::g_CurrentRandom;
          const uint32_t draw = reference.Next();
          int32_t want = -1;
          if (!list.empty()) {
            want = list[draw % list.size()];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(draw % list.size()));
          }
          ASSERT_EQ(group.Allocate(), want) << "seed " << seed << " step " << step;
          break;
        }
        case 1: {
          // Taking needs a number that is both in the range and free. The range is checked
          // separately because a release can put a number from outside it on the list.
          const auto found = std::find(list.begin(), list.end(), number);
          const bool inRange = number >= group.minimum && number <= group.maximum;
          const bool want = inRange && found != list.end();
          if (want) list.erase(found);
          ASSERT_EQ(group.Take(number), want) << "seed " << seed << " step " << step;
          break;
        }
        default:
          if (std::find(list.begin(), list.end(), number) == list.end()) list.push_back(number);
          group.Release(number);
          break;
      }
      // The order is compared and not just the set, since it decides which number a later draw
      // picks.
      ASSERT_EQ(group.FreeNumbers(), list) << "seed " << seed << " step " << step;
      ASSERT_EQ(group.FreeCount(), static_cast<int64_t>(list.size()));
    }
  }
}

TEST(EnumeratorGroup, AHugeRangeIsOneRunAndAnEmptyOneGivesNothing) {
  CoreTests::eWarnings warnings;
  eEnumeratorGroup group;
  // The range holds 2147483647 numbers, which would need about 8 GB as a list of 32-bit values.
  // The count is 64-bit, and the upper end is taken and released to exercise the edge where adding
  // one would overflow.
  group.minimum = 1;
  group.maximum = INT32_MAX;
  group.Reset();
  EXPECT_EQ(group.FreeCount(), int64_t{INT32_MAX});
  EXPECT_TRUE(group.Take(INT32_MAX));
  EXPECT_FALSE(group.Take(INT32_MAX));
  group.Release(INT32_MAX);
  group.Release(INT32_MAX);  // already free: nothing changes
  EXPECT_EQ(group.FreeCount(), int64_t{INT32_MAX});
  // A minimum above the maximum is an empty range: drawing from it warns once and returns -1.
  group.minimum = 5;
  group.maximum = 4;
  group.Reset();
  EXPECT_EQ(group.Allocate(), -1);
  EXPECT_EQ(warnings.Count("Can't allocate number in entity enumerator"), 1u);
}

TEST_F(Enumerators, SettingsFileGroupsAndTheUnnamedDefault) {
  // Two groups are written but three exist, as the unnamed one is put first. The fractional bound
  // 10.7 is cut to 10, not rounded to 11.
  LoadGroups(R"({"Tanks" {range 5 5}} {"guns" {range 10.7 12}})");
  Entity::eEnumeratorGroups& groups = Entity::EnumeratorGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0]->GetName(), "");
  EXPECT_EQ(groups[0]->maximum, 999);
  // Group names are kept in lower case and the search ignores case.
  eEnumeratorGroup* tanks = groups.FindGroup("TANKS");
  ASSERT_NE(tanks, nullptr);
  EXPECT_EQ(tanks->GetName(), "tanks");
  EXPECT_EQ(tanks->FreeNumbers(), std::vector<int32_t>{5});
  EXPECT_EQ(groups.FindGroup("guns")->FreeNumbers(), (std::vector<int32_t>{10, 11, 12}));
  // A scene cleared refills every group.
  EXPECT_TRUE(tanks->Take(5));
  eEvent cleared{.id = Entity::eEnumeratorGroups::kEventWorldCleared};
  eEvent::Send(cleared);
  EXPECT_EQ(tanks->FreeCount(), 1);
}

TEST_F(Enumerators, ARangeOfOneGivesItsNumberOnceThenMinusOneAndHidesTheDigits) {
  CoreTests::eWarnings warnings;
  LoadGroups(R"({"tanks" {range 5 5}})");
  // Both units are copies of one prototype and neither holds a number yet. The first refresh takes
  // 5, the only one, and leaves the second with nothing.
  const tRef<eGameEntity> first = Unit(R"({group "tanks"})");
  const tRef<eGameEntity> second = Unit(R"({group "tanks"})");
  Refresh(*first);
  Refresh(*second);
  EXPECT_EQ(Of(*first).GetNumber(), 5);
  EXPECT_EQ(Of(*second).GetNumber(), -1);
  EXPECT_EQ(warnings.Count("Can't allocate number in entity enumerator"), 1u);
  // A unit without a number has its digit bones disabled, so it does not show pictures left from
  // before.
  EXPECT_TRUE(DigitBone(*first, "enumeratorb").HasFlag(eBone::FlagEnabled));
  EXPECT_FALSE(DigitBone(*second, "enumerator_a").HasFlag(eBone::FlagEnabled));
  EXPECT_FALSE(DigitBone(*second, "enumeratorb").HasFlag(eBone::FlagEnabled));
}

TEST_F(Enumerators, DigitsArePaintedUnitsFirstWithZerosOnceTheyRunOut) {
  // With no groups written, the unnamed group still exists and supplies this unit, whose keys name
  // none.
  LoadGroups("");
  const tRef<eGameEntity> unit = Unit(R"({digit_folder "White/"})", 7);
  Refresh(*unit);
  ASSERT_EQ(Of(*unit).GetNumber(), 7);
  const std::string root = "/texture/common/model/enumerator/white/";
  // Slot 0 gets the units digit, so 7 on three slots is 7, 0, 0, and a single slot shows just the
  // 7. The folder "White/" arrives in lower case.
  EXPECT_EQ(Painted(DigitBone(*unit, "enumerator_a")), (std::vector<std::string>{root + "7", root + "0", root + "0"}));
  EXPECT_EQ(Painted(DigitBone(*unit, "enumeratorb")), std::vector<std::string>{root + "7"});
  // The folder may come with or without its closing slash; the path has exactly one either way.
  EXPECT_EQ(eEnumeratorExtender::DigitTexture("blue", '3'), "/texture/common/model/enumerator/blue/3");
  EXPECT_EQ(eEnumeratorExtender::DigitTexture("blue/", '3'), "/texture/common/model/enumerator/blue/3");
  // Clearing the switch hides the bones; setting it shows the same number.
  DDA::eValue value;
  // The empty path addresses the extender's own value, a bool that shows or hides the digits. It
  // is separate from the number, which stays 7 throughout.
  DDA::eValueTraits<bool>::Store(value, false);
  Entity::eExtender& extender = Of(*unit);
  ASSERT_TRUE(DDA::Set(extender, DDA::ePath(""), value, &typeid(bool)));
  EXPECT_FALSE(DigitBone(*unit, "enumerator_a").HasFlag(eBone::FlagEnabled));
  DDA::eValueTraits<bool>::Store(value, true);
  ASSERT_TRUE(DDA::Set(extender, DDA::ePath(""), value, &typeid(bool)));
  EXPECT_TRUE(DigitBone(*unit, "enumerator_a").HasFlag(eBone::FlagEnabled));
  EXPECT_EQ(Of(*unit).GetNumber(), 7);
}

TEST_F(Enumerators, AnUnknownGroupFallsBackAndATakenNumberIsDrawnAgain) {
  CoreTests::eWarnings warnings;
  LoadGroups(R"({"guns" {range 1 3}})");
  // Number 2 comes from the scene keys while the group is unknown: the unit moves to the unnamed
  // group, its group name becomes empty, and the number is then taken there.
  const tRef<eGameEntity> first = Unit(R"({group "Howitzers"})", 2);
  Refresh(*first);
  EXPECT_EQ(warnings.Count("Enumerator : group \"Howitzers\" not found for "), 1u);
  EXPECT_EQ(Of(*first).GetGroupName(), "");
  EXPECT_EQ(Of(*first).GetNumber(), 2) << "the unnamed group had it free";
  EXPECT_FALSE(Entity::EnumeratorGroups().FindGroup("")->IsFree(2));

  // Both copies ask for 2. The one refreshed first keeps it; the other is warned about and draws
  // from what is left, 1 or 3.
  const tRef<eGameEntity> second = Unit(R"({group "guns"})", 2);
  const tRef<eGameEntity> third = Unit(R"({group "guns"})", 2);
  Refresh(*second);
  Refresh(*third);
  EXPECT_EQ(Of(*second).GetNumber(), 2);
  EXPECT_EQ(warnings.Count("Enumerator : invalid number 2, reallocating for "), 1u);
  EXPECT_NE(Of(*third).GetNumber(), 2);
  EXPECT_NE(Of(*third).GetNumber(), -1);
  // Changing the number gives the old one back and takes the new one.
  const int32_t old = Of(*third).GetNumber();
  // With 2 held by the second unit, this is the one number still free: an old 1 gives 3 and an old
  // 3 gives 1.
  const int32_t other = 1 + 3 - old;
  DDA::eValue value;
  DDA::eValueTraits<int>::Store(value, other);
  ASSERT_TRUE(DDA::Set(Of(*third), DDA::ePath("number"), value, &typeid(int)));
  EXPECT_EQ(Of(*third).GetNumber(), other);
  eEnumeratorGroup& guns = *Entity::EnumeratorGroups().FindGroup("guns");
  EXPECT_TRUE(guns.IsFree(old));
  EXPECT_FALSE(guns.IsFree(other));
  // Still the single warning from the refresh: moving to a free number is no clash.
  EXPECT_EQ(warnings.Count("reallocating"), 1u);
}

TEST_F(Enumerators, ACloneLeavingTheWorldGivesItsNumberBack) {
  LoadGroups(R"({"guns" {range 1 1}})");
  const tRef<eGameEntity> unit = Unit(R"({group "guns"})");
  Refresh(*unit);
  ASSERT_EQ(Of(*unit).GetNumber(), 1);
  // The range has one number, so IsFree(1) tells directly whether the event gave it back. For this
  // unit, which is not an actor, it stays taken.
  Of(*unit).HandleEvent({Entity::eExtender::EventShutdown, 0});
  EXPECT_FALSE(Entity::EnumeratorGroups().FindGroup("guns")->IsFree(1)) << "not an actor";
}

TEST_F(Enumerators, TheSavedFormReadsBackAndACopyHoldsNoNumber) {
  LoadGroups(R"({"guns" {range 1 9}})");
  const tRef<eGameEntity> unit = Unit(R"({group "guns"} {digit_folder "Red"})", 4);
  Refresh(*unit);
  // With no reference to compare against, the group, number and folder are all written, the folder
  // in lower case.
  const std::string saved = IoTests::Written([&](eSDLWriter& writer) { Of(*unit).Write(writer, nullptr); });
  EXPECT_NE(saved.find("{group guns}"), std::string::npos) << saved;
  EXPECT_NE(saved.find("{number 4}"), std::string::npos) << saved;
  EXPECT_NE(saved.find("{digit_folder \"red\"}"), std::string::npos) << saved;
  // The folder is copied from the unit but the number is not, since two units of one group must
  // not hold the same one.
  const tRef<eGameEntity> copy = GameCopyOf(*unit);
  EXPECT_EQ(Of(*copy).GetNumber(), -1);
  EXPECT_EQ(Of(*copy).GetDigitFolder(), "red");
  IoTests::eTextReader reader(saved);
  // Loading sets the number without asking the group, so the copy reads 4 although the first unit
  // still holds it. A clash would only be settled by a refresh, which this test does not send to
  // the copy.
  Of(*copy).Load(*reader);
  reader->Close();
  EXPECT_EQ(Of(*copy).GetNumber(), 4);
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { Of(*copy).Write(writer, nullptr); }), saved);
  // A hidden number stays hidden through a save.
  DDA::eValue value;
  DDA::eValueTraits<bool>::Store(value, false);
  ASSERT_TRUE(DDA::Set(Of(*copy), DDA::ePath(""), value, &typeid(bool)));
  const std::string hidden = IoTests::Written([&](eSDLWriter& writer) { Of(*copy).Write(writer, nullptr); });
  // Copied from the unit that is still shown, so the hidden state can only come from the text read
  // next.
  const tRef<eGameEntity> loaded = GameCopyOf(*unit);
  IoTests::eTextReader again(hidden);
  Of(*loaded).Load(*again);
  again->Close();
  EXPECT_FALSE(Of(*loaded).IsShown()) << hidden;
}

}  // namespace

}  // namespace EnumeratorTests
