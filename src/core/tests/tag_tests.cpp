/*
 * Exercises interned names and the lists built from them. A tag is a handle to a shared, counted
 * record found by its lower-cased text, so names that differ only in case compare equal. A record
 * that loses its last handle stays registered until the registry is purged, and a lookup before
 * that revives it. Lists hold each tag once and keep their order, while their text form uses a
 * leading minus for removal. The registry outlives a single test, so the tests that expect a name
 * to be missing use names starting with tagtest_.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tag.h"
#include "core/tags.h"

namespace {

eTags List(const std::string& text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

TEST(Tags, NamesAreInternedOnceInLowerCase) {
  const eTag tank("Tank");
  const eTag upper("TANK");
  EXPECT_EQ(tank, upper);
  EXPECT_EQ(tank.GetText(), "tank");
  // One record with two handles, tank and upper; another live handle to this name elsewhere in the
  // process would raise the count.
  EXPECT_EQ(tank.UseCount(), 2);
  EXPECT_FALSE(tank == eTag("tanks"));
  EXPECT_EQ(eTag(std::string("TaNk")), tank);

  eTag reused;
  reused.InitFromCString("tAnK");
  EXPECT_EQ(reused, tank);
  // Letters of the data files' single-byte code page lower-case too.
  EXPECT_EQ(eTag("\xC4rger"), eTag("\xE4rger"));
}

TEST(Tags, NullAndEmptyTextsGiveTheEmptyName) {
  // Starts with a real name, so the null text has to replace it rather than leave the tag as it
  // was.
  eTag fromNull("x");
  fromNull.InitFromCString(nullptr);
  eTag fromEmpty("y");
  fromEmpty.InitFromString("");
  EXPECT_EQ(fromNull, eTag());
  EXPECT_EQ(fromEmpty, eTag::Empty());
  EXPECT_TRUE(fromEmpty.IsEmpty());
  EXPECT_EQ(fromEmpty.GetText(), "");
  EXPECT_EQ(eTag(""), eTag());
}

TEST(Tags, CopiesAndAssignmentsKeepTheCounts) {
  eTag a("tagtest_count_a");
  eTag b("tagtest_count_b");
  {
    const eTag copy = a;
    EXPECT_EQ(a.UseCount(), 2);
  }
  EXPECT_EQ(a.UseCount(), 1);
  b = a;
  EXPECT_EQ(a.UseCount(), 2);
  EXPECT_EQ(eTag::Find("tagtest_count_b")->UseCount(), 1);  // only the lookup's own handle
  const eTag& same = b;
  b = same;  // self-assignment
  EXPECT_EQ(a.UseCount(), 2);
  b.InitFromCString("tagtest_count_b");
  EXPECT_EQ(a.UseCount(), 1);
  EXPECT_EQ(b.UseCount(), 1);
}

TEST(Tags, AnUnusedRecordStaysUntilThePurgeAndIsFoundAgainBeforeIt) {
  const eTag kept("tagtest_kept");
  { const eTag gone("TagTest_Gone"); }
  std::optional<eTag> found = eTag::Find("tagtest_gone");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->UseCount(), 1);  // nobody but the lookup
  EXPECT_EQ(eTag("TAGTEST_GONE"), *found);
  // The lookup's handle has to go first: while it lives, the record counts as used and would
  // survive the purge.
  found.reset();

  eTags::PurgeRegistry();
  EXPECT_FALSE(eTag::Find("tagtest_gone").has_value());
  EXPECT_EQ(eTag::Find("tagtest_kept"), kept);
  EXPECT_TRUE(eTag::Find("").has_value());  // the empty name is never purged
  EXPECT_EQ(eTag::Empty().GetText(), "");
  EXPECT_EQ(eTag("tagtest_gone").GetText(), "tagtest_gone");  // interned afresh
}

TEST(Tags, StringKeysAreTheSameHandles) {
  static_assert(sizeof(eStringKey) == sizeof(void*) && sizeof(eTag) == sizeof(void*));
  const eStringKey key("Mods");
  EXPECT_EQ(key.GetText(), "mods");
  EXPECT_EQ(key, eTag("MODS"));
  // An eTag stands in this list without a cast, so it has to be usable as a key implicitly.
  std::vector<eStringKey> keys{eTag("a"), eStringKey("B")};
  EXPECT_EQ(keys[1].GetText(), "b");
}

TEST(TagLists, AddNameAddsOnceRemovesWithMinusAndIgnoresEmptyNames) {
  struct Case {
    const char* start;
    const char* name;
    const char* result;
  };
  // The minus form ignores case as well, so "-B" takes b out of "a b". A lone minus names nothing
  // and changes nothing. "Two Words" goes in as one tag, because adding a name does not split it
  // at spaces.
  const Case cases[] = {
      {"", "a", "a"},
      {"a", "a", "a"},
      {"a", "A", "a"},
      {"a b", "-a", "b"},
      {"b", "-a", "b"},
      {"a b", "-B", "a"},
      {"a", "", "a"},
      {"a", "-", "a"},
      {"a", "-tagtest_never_interned", "a"},
      {"a b c", "-b", "a c"},
      {"a", "Two Words", "a two words"},
  };
  for (const Case& c : cases) {
    eTags tags = List(c.start);
    tags.AddName(c.name);
    EXPECT_EQ(tags.ToString(' '), c.result) << "'" << c.start << "' + '" << c.name << "'";
  }
  EXPECT_FALSE(eTag::Find("tagtest_never_interned").has_value());  // removal doesn't intern
}

TEST(TagLists, FromStringSplitsAtTheSeparatorAndToStringJoins) {
  eTags tags;
  // Five pieces, two of them empty, give three tags.
  tags.FromString("a,B,,c,", ',');
  EXPECT_EQ(tags.Size(), 3u);
  EXPECT_EQ(tags.ToString(','), "a,b,c");
  EXPECT_EQ(tags.ToString(' '), "a b c");

  // With a comma as separator "x a" is a single tag, so "-x" finds no tag x to remove.
  tags.FromString("x a,-x", ',');  // replaces the old content
  EXPECT_EQ(tags.ToString('|'), "x a");
  tags.FromString("", ',');
  EXPECT_TRUE(tags.IsEmpty());
  EXPECT_EQ(tags.ToString(' '), "");
  tags.FromString("solo", ',');
  EXPECT_EQ(tags.ToString(','), "solo");
}

TEST(TagLists, SetOperationsCompareTagsAndKeepOrder) {
  eTags tags = List("a b c");
  // The b already present keeps its place; d and e are appended in their own order.
  tags.Merge(List("d b e"));
  EXPECT_EQ(tags.ToString(' '), "a b c d e");
  tags.RemoveAll(List("B x e"));
  EXPECT_EQ(tags.ToString(' '), "a c d");

  struct Case {
    const char* other;
    bool all;
    bool any;
  };
  // An empty list is contained in full by definition, yet it has no tag that could match, hence
  // true and false.
  const Case cases[] = {
      {"", true, false}, {"a", true, true}, {"D A", true, true}, {"a x", false, true}, {"x y", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tags.ContainsAll(List(c.other)), c.all) << c.other;
    EXPECT_EQ(tags.ContainsAny(List(c.other)), c.any) << c.other;
  }
  EXPECT_TRUE(tags.Contains(eTag("C")));
  EXPECT_TRUE(eTags::Empty().IsEmpty());
}

TEST(TagLists, EraseRemovesARangeAndReleasesItsTags) {
  eTags tags = List("tagtest_e1 tagtest_e2 tagtest_e3 tagtest_e4");
  const eTag second("tagtest_e2");
  EXPECT_EQ(second.UseCount(), 2);
  // The end is exclusive: positions 1 and 2 go, position 3 stays.
  tags.Erase(1, 3);
  EXPECT_EQ(tags.ToString(' '), "tagtest_e1 tagtest_e4");
  EXPECT_EQ(second.UseCount(), 1);
  tags.Erase(1, 99);  // stops at the end
  EXPECT_EQ(tags.ToString(' '), "tagtest_e1");
  tags.Erase(1, 0);  // an empty range changes nothing
  EXPECT_EQ(tags.Size(), 1u);
  // This handle keeps the record countable after the list lets go: two uses before the clear, one
  // after.
  const eTag first = tags[0];
  tags.Clear();
  EXPECT_EQ(first.UseCount(), 1);
}

std::string Renamed(const std::string& name) { return name == "old" ? "new" : name; }

TEST(TagLists, NamesTranslateToThemselvesUntilTheSceneRegistersItsTable) {
  EXPECT_EQ(eTags::TranslateName("old"), "old");
  eTags::SetNameTranslator(&Renamed);
  EXPECT_EQ(eTags::TranslateName("old"), "new");
  EXPECT_EQ(eTags::TranslateName("other"), "other");
  // The translator is shared state, so it has to be reset here or later tests would see renamed
  // names.
  eTags::SetNameTranslator(nullptr);
  EXPECT_EQ(eTags::TranslateName("old"), "old");
}

}  // namespace
