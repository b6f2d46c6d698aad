/*
 * Checks how a tree of definition files becomes the global list of stuffs: identity from file
 * names, lookup by tags, inheritance, fillings, fsm records, descriptions and the errors that stop
 * a load. Most tests read the common fixture, while the fault tests load small trees of their own.
 * The list, the repository and the written files outlast a single load, so tests that load
 * repeatedly clear all three between cases.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "io/localised_text.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "items/tests/items_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using ItemsTests::StuffTest;

class Stuffs : public StuffTest {};

eTags Tags(const std::string& text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

TEST_F(Stuffs, AFileNameGivesIdentityTagsFoundInAnyOrderAndTheFirstHolderWins) {
  LoadFixture();
  const eStuff* abc = S("a b c");
  EXPECT_EQ(abc->GetIdentityTags().ToString(' '), "a b c");
  for (const char* asked : {"a", "c b", "b a c"}) EXPECT_EQ(Stuff::Get(Tags(asked)), abc) << asked;
  // a.x stands after a.b.c in the walk; b.a is held whole by a.b.c and is
  // never read (its Mass 9 would show).
  EXPECT_LT(IndexOf(abc), IndexOf(S("a x")));
  EXPECT_EQ(Stuff::Find(Tags("b a")), abc);
  EXPECT_EQ(abc->GetMass(), 0.0f);
  // An empty set of tags is contained in every stuff's tags, so it needs its own answer, null,
  // instead of the first stuff of the list.
  EXPECT_EQ(Stuff::Find(Tags("")), nullptr);
}

TEST_F(Stuffs, ABaseLaterInTheWalkLoadsFirstAndAPatternIsNeverGot) {
  LoadFixture();
  const eStuff* pattern = S("rifle pattern");
  const eStuff* carbine = S("carbine");
  EXPECT_LT(IndexOf(pattern), IndexOf(carbine)) << "the base stands before what derives from it";
  // The second argument lets patterns be found; without it the search skips them, as the next
  // check shows.
  EXPECT_EQ(Stuff::Find(Tags("pattern"), true), pattern);
  EXPECT_EQ(Stuff::Find(Tags("rifle pattern")), nullptr) << "the pattern is passed over";
  EXPECT_EQ(Stuff::Find(Tags("rifle")), S("ammo rifle")) << "the first of the list";
  EXPECT_EQ(carbine->GetKind().GetText(), "weapon_bullet") << "inherited";
  EXPECT_EQ(carbine->GetMass(), 4.0f);
  EXPECT_EQ(carbine->GetInventoryParams().width, 4);
  EXPECT_EQ(carbine->GetInventoryParams().linkBone.GetText(), "back");

  const CoreTests::eWarnings warnings;
  const eStuff* got = Stuff::Get(Tags("rifle pattern"));
  // Get does not hand out the pattern even when its exact tags are asked for; it warns and answers
  // as for an unknown stuff.
  EXPECT_NE(got, pattern);
  EXPECT_EQ(warnings.Count("Stuff 'rifle pattern' not found"), 1u);
}

TEST_F(Stuffs, TagClearDropsInheritedTagsButNotIdentityTagsAndDamageReplacesByType) {
  LoadFixture();
  const eStuff* carbine = S("carbine");
  // The tags inherited from the pattern are gone and only the carbine's own "short" is left.
  // "carbine" comes from the file name, is kept apart from this list and so survives the clear.
  EXPECT_EQ(carbine->GetTagList().ToString(' '), "short");
  EXPECT_EQ(carbine->GetAllTags().ToString(' '), "carbine short");
  EXPECT_EQ(S("rifle kar")->GetAllTags().ToString(' '), "rifle kar weapon long");

  // The base has a blast wave; the carbine's replaces it, fire is added after.
  std::vector<std::string> types;
  for (const auto& desc : carbine->GetDamageEffects()) types.push_back(desc->ToString());
  EXPECT_EQ(types, (std::vector<std::string>{"blastwave [c4 = 0, r0 = 0, r1 = 40]", "fire [r = 20]"}));
  // The pattern still has its single effect, so the replacement and the added fire went into the
  // carbine's own list.
  EXPECT_EQ(S("rifle pattern")->GetDamageEffects().size(), 1u);
}

TEST_F(Stuffs, FillingsPresetsAndTheFsmKindsOfTwoFilesOfOneName) {
  LoadFixture();
  const struct {
    const char* stuff;
    int capacity;
    bool preloaded;
  } cases[] = {
      {"grenade", 1, false},     // Filling without a number
      {"ammo rifle", 0, false},  // no Filling
      {"rifle kar", 5, true},    // inherited; ".presets" of its folder makes it preloaded
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(c.stuff)->GetFillingCapacity(), c.capacity) << c.stuff;
    EXPECT_EQ(S(c.stuff)->IsPreloaded(), c.preloaded) << c.stuff;
  }
  // fsm2/rifle.fsm comes first in the walk, rifle.fsm then updates the
  // same record slot by slot.
  const Stuff::eFsmKind* rifle = Stuff::FindFsmKind(eTag("rifle"));
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->forPick.GetText(), "pick-rifle");
  EXPECT_EQ(rifle->forHold.GetText(), "hold-rifle");
  EXPECT_EQ(rifle->forMount.GetText(), "mount-rifle");
  // Stuffs point at the shared record, so the addresses are compared. The update from the second
  // file changed that record in place instead of making another.
  EXPECT_EQ(S("rifle kar")->GetInventoryParams().fsm, rifle);
  // Without an fsm the pointer leads to one common empty record and is not null.
  EXPECT_EQ(S("ammo rifle")->GetInventoryParams().fsm, &Stuff::EmptyFsmKind());
  EXPECT_EQ(S("grenade")->GetEntityName(), "items/grenade");
}

TEST_F(Stuffs, AMissingStuffIsWarnedOnceAndTheSameCloneStandsIn) {
  LoadFixture();
  // The capture must stand before the first request, because the warning comes only then.
  const CoreTests::eWarnings warnings;
  const eStuff* first = Stuff::Get(Tags("laser"));
  const eStuff* second = Stuff::Get(Tags("laser"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetNames(), "laser");
  EXPECT_EQ(warnings.Count("Stuff 'laser' not found"), 1u) << "warned once";
}

TEST_F(Stuffs, DescriptionKeysAreBuiltWithoutTheKindTagsAndReplacedByTheirText) {
  LoadFixture();
  const struct {
    const char* stuff;
    const char* desc;
  } cases[] = {
      {"rifle kar", "desc/kar"},               // its own Desc
      {"ammo rifle", "desc/ammo/rifle"},       // ammo: the kind word, left out of the tags
      {"rifle pattern", "desc/weapon/rifle"},  // weapon through its Tag; pattern left out
      {"grenade", "desc/stuff/"},              // grenade left out
      {"a b c", "desc/stuff/a b c"},
  };
  // The key is "desc/", the kind word, then the tags that are left. For "ammo rifle" the kind
  // takes "ammo" and leaves "rifle"; for the grenade nothing is left, so the key ends in a slash.
  for (const auto& c : cases) EXPECT_EQ(S(c.stuff)->GetDesc(), c.desc) << c.stuff;
}

TEST_F(Stuffs, FaultsInTheDefinitionsAreFatal) {
  const struct {
    std::map<std::string, std::string> files;
    // False loads the tree without the dummy_checker stuff, which a load requires; the last case
    // relies on that.
    bool checker;
    const char* message;
  } cases[] = {
      {{{"gadget", "{gizmo}"}}, true, "Unknown stuff type"},
      {{{"gadget", R"({from "nothing here"})"}}, true, "pattern not found"},
      {{{"gadget", R"({item {Inventory {Fsm "nope"}}})"}}, true, "Unknown fsm state"},
      {{{"gadget", R"({item {Inventory {Angles 1}}})"}}, true, "unexpected token"},
      {{{"gadget", R"({item {Tag other "x"}})"}}, true, "unexpected token"},
      {{{"odd.fsm", R"({state {forjump "x"}})"}}, true, "unexpected token"},
      {{{"a", R"({from "b"})"}, {"b", R"({from "a"})"}}, true, "pattern cycle: a"},
      {{{"self", R"({from "self"})"}}, true, "pattern cycle: self"},
      {{{"gadget", "{item}"}}, false, "Stuff 'dummy_checker' missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    IO::Repository::Clear();
    EXPECT_EQ(CoreTests::FatalMessage([&] { LoadTree(c.files, c.checker); }), c.message);
    // A fatal error leaves the load unfinished, so the list is dropped before the next case
    // starts.
    Stuff::Deinit();
    // Files left on disk would be read by the next case too: "a" and "b" would bring their cycle
    // into the tree that tests "self".
    for (const auto& file : c.files) Remove("set/stuff/" + file.first);
    if (c.checker) Remove("set/stuff/dummy_checker");
  }
}

TEST_F(Stuffs, AnInventorySideOutsideOneTo255IsRefusedNamingTheFileAndLine) {
  // A side is kept in a byte: 0 or 256 would leave an item of no cells,
  // which a box then looks for past its own cells.
  const struct {
    const char* size;
    const char* message;
  } refused[] = {
      {"1 0", "inventory size 1 x 0 out of range (1..255)"},
      {"0 0", "inventory size 0 x 0 out of range (1..255)"},
      {"256 1", "inventory size 256 x 1 out of range (1..255)"},
      {"2 -1", "inventory size 2 x -1 out of range (1..255)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.size);
    IO::Repository::Clear();
    const std::string text = std::string("{item\n {Inventory {Size ") + c.size + "}}}";
    const std::string message = CoreTests::RaisedMessage([&] { LoadTree({{"gadget", text}}); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find("file \"/set/stuff/gadget\""), std::string::npos) << "the file is named: " << message;
    EXPECT_NE(message.find("\n2:"), std::string::npos) << "and its line: " << message;
    Stuff::Deinit();
    Remove("set/stuff/gadget");
    Remove("set/stuff/dummy_checker");
  }
  // 255 is the largest side a byte holds and 1 the smallest allowed, so both ends of the range are
  // accepted.
  LoadTree({{"gadget", "{item {Inventory {Size 255 1}}}"}});
  EXPECT_EQ(S("gadget")->GetInventoryParams().width, 255);
  EXPECT_EQ(S("gadget")->GetInventoryParams().height, 1);
}

TEST_F(Stuffs, AWordAfterItemDataIsFatal) {
  LoadFixture();
  // After the amount only a filling may follow, and "bogus" is neither "filled" nor "filling".
  IoTests::eTextReader reader(R"("grenade" 2 bogus)");
  eStuffObject data;
  EXPECT_EQ(CoreTests::FatalMessage([&] { data.Read(*reader); }), "unexpected token");
}

}  // namespace

namespace {

class StuffTexts : public ItemsTests::StuffTest {
 protected:
  // The loaded texts are global, so they are reset here; otherwise later tests would see "Carbine
  // 98" where they expect the key.
  void TearDown() override {
    Core::ResetTextsForTests();
    StuffTest::TearDown();
  }
};

TEST_F(StuffTexts, TheLocalisedTextReplacesTheKeyOnFirstUse) {
  Write("interface/text/desc.lng", R"({tags {"kar" "Carbine 98"}})");
  LoadFixture();
  // The texts must be loaded before the first GetDesc, since that call looks the key up and keeps
  // the result. The key "desc/kar" is found as the tag "kar" in desc.lng.
  Core::LoadTexts();
  const eStuff* kar = S("rifle kar");
  EXPECT_EQ(kar->GetDesc(), "Carbine 98");
  // Comparing addresses shows that both calls return the same stored string, not a fresh copy.
  EXPECT_EQ(&kar->GetDesc(), &kar->GetDesc()) << "kept";
  EXPECT_EQ(S("fuse")->GetDesc(), "desc/stuff/fuse") << "no text: the key";
}

}  // namespace
