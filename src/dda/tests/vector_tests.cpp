/*
 * Tests the lists that hold reflected items: finding, adding, deleting, renaming, moving, listing
 * and reading or writing them. Most requests start at an owner or at the list itself with a path;
 * DDA_Handle declares the properties, and the request acts where a declaration matches its path.
 * Successful edits leave modified marks on the item or the list and write the item's new place
 * back into the path. Text tests pack a list and load the result into a fresh one. The last tests
 * compare the name index with a plain walk, including changes made behind the list's back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/object_id.h"
#include "dda/bitset_with_names.h"
#include "dda/enumeration.h"
#include "dda/function.h"
#include "dda/generic_vector.h"
#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "dda/object_id_type.h"
#include "dda/option_enumerations.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/templated_vector.h"
#include "dda/tests/breed_fixture.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/vector_requests.h"
#include "platform/char_table.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::FatalMessage;
using DDA::eGenericVector;
using DDA::ePath;
using DDATests::eBreed;
using DDATests::Load;
using DDATests::Packed;
using testing::ElementsAre;

// Names interned the way most lists keep them: in lower case.
class eLowerBreed : public eBreed {
 public:
  // A list of this class stores "alpha" when given "Alpha". Look-ups do not lower their argument,
  // so callers have to ask for the stored spelling.
  void SetName(const char* text) {
    name = text;
    Platform::ToLowerInPlace(name);
  }
};

// Keeps the enabled, marked and modified switches in the items themselves, so they follow an item
// through moves. T needs these fields besides speed and name.
template <class T>
class eBreedList : public DDA::eNamedVector<T> {
 public:
  // Has to empty the list here: the base class ends the process when it is destroyed still holding
  // items.
  ~eBreedList() override { this->Clear(); }
  void SetItemEnabled(DDA::eServer* item, bool value) override { Of(item)->enabled = value; }
  bool IsItemEnabled(DDA::eServer* item) override { return Of(item)->enabled; }
  void SetItemMarked(DDA::eServer* item, bool value) override { Of(item)->marked = value; }
  bool IsItemMarked(DDA::eServer* item) override { return Of(item)->marked; }
  void SetItemModified(DDA::eServer* item, bool value) override { Of(item)->modified = value; }
  bool IsItemModified(DDA::eServer* item) override { return Of(item)->modified; }

  // CreateItem and AppendItem are reached through this-> because the base class depends on T, and
  // unqualified names are not looked up there. No name check or modified mark comes with this way
  // of adding.
  void Add(const char* name, int speed = 0) {
    auto* item = static_cast<T*>(this->CreateItem(name));
    item->speed = speed;
    this->AppendItem(item);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (T* item : *this) names.push_back(item->name);
    return names;
  }

 private:
  // The cast holds because the list creates T items and its storage takes T pointers.
  static T* Of(DDA::eServer* item) { return static_cast<T*>(item); }
};

using eBreeds = eBreedList<eBreed>;

// The list as an owner shows it: inside the group "breeds", after a property
// of the owner's own.
class eOwner : public DDA::eServer {
 public:
  // The order of declaration is the order in the packed text: quality comes before the group.
  // EndGroup belongs to a BeginGroup that returned true and must not run otherwise.
  void DDA_Handle() override {
    DDA::Parameter<int>("quality", &quality);
    if (DDA::BeginGroup("breeds")) {
      breeds.DDA_Handle();
      DDA::EndGroup();
    }
  }
  int quality = 0;
  eBreeds breeds;
};

// The path of an item as the editor holds it: one component per item, even
// when the item's name has slashes.
ePath ItemPath(const char* name, int32_t index = -1) {
  // The trailing slash makes "breeds/" the path of the group, and Push then adds the item to it.
  // With an index of -1 the item is found by name alone. SetGroup(false) turns the result into the
  // path of an item.
  ePath path("breeds/");
  path.Push(name, index);
  path.SetGroup(false);
  return path;
}

// Names clash when one is a whole leading part of the other up to a slash. "a" and "a/b" clash in
// either order, while "a" and "ab" share a letter but no path step.
TEST(NamedVector, NamesThatWouldMakeOneItemAFolderOfAnotherAreRefusedBothWays) {
  struct eCase {
    const char* existing;
    const char* added;
    bool accepted;
  };
  const eCase cases[] = {
      {"a", "a/b", false},  {"a/b", "a", false},     {"a", "ab", true},
      {"a/b", "a/c", true}, {"a/b", "a/b/c", false}, {"ab", "a/b", true},
  };
  for (const eCase& c : cases) {
    eOwner owner;
    owner.breeds.Add(c.existing);
    ePath path = ItemPath(c.added);
    EXPECT_EQ(DDA::AddVectorItem(owner, path), c.accepted) << c.existing << " + " << c.added;
    EXPECT_EQ(owner.breeds.size(), c.accepted ? 2u : 1u);
    // Preset to true, so FindOrCreate has to write false both when it finds the item just added
    // and when it refuses the name and returns null.
    bool created = true;
    EXPECT_EQ(owner.breeds.FindOrCreate(c.added, &created) != nullptr, c.accepted) << "found, or refused";
    EXPECT_FALSE(created) << c.added;

    // Renaming and duplicating follow the same rule.
    eOwner other;
    other.breeds.Add(c.existing);
    other.breeds.Add("x");
    ePath x = ItemPath("x");
    EXPECT_EQ(DDA::RenameVectorItem(other, x, c.added, false), c.accepted) << c.existing << " / " << c.added;
    // After an accepted rename the item x goes by the new name, otherwise it is still x. Either
    // way the path names an existing item, and the duplicate fails because of its name.
    ePath again = ItemPath(c.accepted ? c.added : "x");
    EXPECT_EQ(DDA::RenameVectorItem(other, again, c.added, true), false) << "the name is taken or refused";
  }
  // Loading a file's blocks is not an edit: both names come back.
  eBreeds loaded;
  // The conflict rule is for edits. Refusing here would lose an item that is already in the file.
  Load(loaded, "{\"a\"} {\"a/b\"}");
  EXPECT_THAT(loaded.Names(), ElementsAre("a", "a/b"));
}

TEST(NamedVector, LookupIsByteExactAlsoWhereNamesAreStoredLowerCase) {
  eBreeds plain;
  plain.Add("alpha");
  plain.Add("Beta");
  EXPECT_EQ(plain.FindByName("alpha"), 0);
  EXPECT_EQ(plain.FindByName("Alpha"), -1);
  EXPECT_EQ(plain.FindByName("Beta"), 1);
  EXPECT_EQ(plain.FindByName("beta"), -1);

  // "Alpha" goes in and is stored as "alpha", so even the spelling that was passed to Add is not
  // found afterwards.
  eBreedList<eLowerBreed> lower;
  lower.Add("Alpha");
  EXPECT_THAT(lower.Names(), ElementsAre("alpha"));
  EXPECT_EQ(lower.FindByName("Alpha"), -1);
  EXPECT_EQ(lower.FindByName("alpha"), 0);

  eOwner owner;
  owner.breeds.Add("alpha", 4);
  DDA::eValue value;
  // Paths compare names exactly too, so the capital letter makes the item unknown.
  EXPECT_FALSE(DDA::Get(owner, ePath("breeds/Alpha/speed"), value, &typeid(int)));
  ASSERT_TRUE(DDA::Get(owner, ePath("breeds/alpha/speed"), value, &typeid(int)));
  int speed = 0;
  value.Get(speed);
  EXPECT_EQ(speed, 4);
}

TEST(NamedVector, GetAndSetByPathReachTheItemAndMarkItModified) {
  eOwner owner;
  owner.breeds.Add("alpha", 1);
  owner.breeds.Add("beta", 2);
  EXPECT_FALSE(DDA::IsModified(owner));

  DDA::eValue value;
  value.Set(7);
  EXPECT_TRUE(DDA::Set(owner, ePath("breeds/beta/speed"), value, &typeid(int)));
  EXPECT_EQ(owner.breeds[1]->speed, 7);
  EXPECT_TRUE(owner.breeds[1]->modified);
  EXPECT_FALSE(owner.breeds[0]->modified);
  EXPECT_FALSE(owner.breeds.IsModifiedBit()) << "the list keeps marks of its own";
  // IsModified looks at the items as well as at the list's own bit, which is still clear here.
  EXPECT_TRUE(DDA::IsModified(owner));

  // Clears the mark on the item too, so the failed sets below start from an unmodified owner and
  // must leave it that way.
  DDA::ClearModified(owner);
  EXPECT_FALSE(owner.breeds[1]->modified);
  EXPECT_FALSE(DDA::IsModified(owner));

  // A path that names no item, or no property of it, is not found.
  EXPECT_FALSE(DDA::Set(owner, ePath("breeds/gamma/speed"), value, &typeid(int)));
  EXPECT_FALSE(DDA::Set(owner, ePath("breeds/beta/weight"), value, &typeid(int)));
  EXPECT_FALSE(DDA::IsModified(owner));
}

TEST(NamedVector, AddDeleteAndEnableChangeTheListAndMarkItModified) {
  eOwner owner;
  owner.breeds.Add("alpha");
  ePath path = ItemPath("beta");
  ASSERT_TRUE(DDA::AddVectorItem(owner, path));
  EXPECT_EQ(path.Back().index, 1) << "the path names the new item";
  EXPECT_TRUE(owner.breeds[1]->modified);
  EXPECT_TRUE(owner.breeds.IsModifiedBit());

  // Cleared by hand, so that the next check shows whether the refused addition sets it again.
  owner.breeds.SetModifiedBit(false);
  ePath existing = ItemPath("alpha");
  EXPECT_FALSE(DDA::AddVectorItem(owner, existing)) << "adding a name that exists does nothing";
  EXPECT_EQ(owner.breeds.size(), 2u);
  EXPECT_FALSE(owner.breeds.IsModifiedBit());

  ePath beta = ItemPath("beta");
  EXPECT_TRUE(DDA::EnableVectorItem(owner, beta, false));
  EXPECT_FALSE(owner.breeds[1]->enabled);
  EXPECT_TRUE(owner.breeds.IsModifiedBit());
  owner.breeds.SetModifiedBit(false);
  // The mark does change on the item; it is the modified bit of the list that stays clear.
  EXPECT_TRUE(DDA::MarkVectorItem(owner, beta, true));
  EXPECT_TRUE(owner.breeds[1]->marked);
  EXPECT_FALSE(owner.breeds.IsModifiedBit()) << "marking is no change";

  ePath alpha = ItemPath("alpha");
  EXPECT_TRUE(DDA::DeleteVectorItem(owner, alpha));
  EXPECT_THAT(owner.breeds.Names(), ElementsAre("beta"));
  EXPECT_TRUE(owner.breeds.IsModifiedBit());
  ePath gone = ItemPath("alpha");
  EXPECT_FALSE(DDA::DeleteVectorItem(owner, gone));
  ePath vector("breeds/");
  EXPECT_FALSE(DDA::DeleteVectorItem(owner, vector)) << "the vector itself is not an item";
}

TEST(NamedVector, DuplicateKeepsTheOriginalAndAppendsACopyWithItsSwitches) {
  eOwner owner;
  owner.breeds.Add("alpha", 3);
  owner.breeds.Add("beta", 5);
  owner.breeds[0]->note = "fast";
  owner.breeds[0]->enabled = false;
  owner.breeds[0]->marked = true;

  ePath path = ItemPath("alpha");
  // With true the request duplicates. The copy takes the properties and also the enabled and
  // marked switches, goes to the end, and is the one marked as modified.
  ASSERT_TRUE(DDA::RenameVectorItem(owner, path, "gamma", true));
  ASSERT_THAT(owner.breeds.Names(), ElementsAre("alpha", "beta", "gamma"));
  const eBreed* copy = owner.breeds[2];
  EXPECT_EQ(copy->speed, 3);
  EXPECT_EQ(copy->note, "fast");
  EXPECT_FALSE(copy->enabled);
  EXPECT_TRUE(copy->marked);
  EXPECT_TRUE(copy->modified);
  EXPECT_FALSE(owner.breeds[0]->modified);
  // The path now leads to the copy, not to the item it named before the call.
  EXPECT_EQ(path.Back().Name(), "gamma");
  EXPECT_EQ(path.Back().index, 2);

  // A plain rename keeps the place and the properties.
  ePath beta = ItemPath("beta");
  ASSERT_TRUE(DDA::RenameVectorItem(owner, beta, "delta", false));
  EXPECT_THAT(owner.breeds.Names(), ElementsAre("alpha", "delta", "gamma"));
  EXPECT_EQ(owner.breeds[1]->speed, 5);
  EXPECT_EQ(beta.Back().Name(), "delta");
  EXPECT_EQ(beta.Back().index, 1);
}

// A list whose class supports neither names nor renaming.
class eUnnamed : public DDA::eVector<eBreed> {
 public:
  // Renaming is left out of the capabilities on purpose of the test below; adding, deleting and
  // expanding remain.
  eUnnamed() { SetCapabilities(CapExpanded | CapAdd | CapDelete); }
  ~eUnnamed() override { Clear(); }
  // Gives the same text for every item, so it can head a block but cannot tell two items apart.
  void GetItemName(DDA::eValueBuffer& name, DDA::eServer*) override { name.Assign("breed"); }
};

TEST(Vector, RenamingWhereTheClassDoesNotSupportItIsNotFound) {
  eUnnamed list;
  list.AppendItem(new eBreed);
  ePath path;
  // The index 0 is what identifies the item; the text "breed" beside it does not.
  path.Push("breed", 0);
  path.SetGroup(false);
  EXPECT_FALSE(DDA::RenameVectorItem(list, path, "other", false));
  // A refused rename leaves no mark behind.
  EXPECT_FALSE(list.IsModifiedBit());
  // Without names an item is found by its index only.
  ePath byName("breed");
  EXPECT_FALSE(DDA::DeleteVectorItem(list, byName));
  EXPECT_TRUE(DDA::DeleteVectorItem(list, path));
  EXPECT_EQ(list.size(), 0u);
}

TEST(Vector, UnnamedItemsRoundTripThroughTheirBlocks) {
  eUnnamed list;
  Load(list, "{breed {speed 1}} {breed {speed 2}}");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->speed, 1);
  EXPECT_EQ(list[1]->speed, 2);
  eUnnamed copy;
  // Feeds the packed text straight back in, so both directions have to agree on blocks that share
  // one heading.
  Load(copy, Packed(list));
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[1]->speed, 2);
}

TEST(NamedVector, MovesAtTheEndsAreRefusedAndOthersFollowTheItem) {
  eOwner owner;
  owner.breeds.Add("a");
  owner.breeds.Add("b");
  owner.breeds.Add("c");
  // The last argument gives the direction: false moves towards the start, true towards the end.
  // The first item cannot go further up, nor the last further down.
  ePath first = ItemPath("a");
  EXPECT_FALSE(DDA::MoveVectorItem(owner, first, false));
  ePath last = ItemPath("c");
  EXPECT_FALSE(DDA::MoveVectorItem(owner, last, true));
  EXPECT_THAT(owner.breeds.Names(), ElementsAre("a", "b", "c"));
  EXPECT_FALSE(owner.breeds.IsModifiedBit());

  // One path is used for the moves that follow, because each success updates its index: a goes
  // from 0 to 1, then to 2, and back to 1.
  ePath path = ItemPath("a");
  ASSERT_TRUE(DDA::MoveVectorItem(owner, path, true));
  EXPECT_THAT(owner.breeds.Names(), ElementsAre("b", "a", "c"));
  EXPECT_EQ(path.Back().index, 1);
  ASSERT_TRUE(DDA::MoveVectorItem(owner, path, true));
  EXPECT_THAT(owner.breeds.Names(), ElementsAre("b", "c", "a"));
  EXPECT_FALSE(DDA::MoveVectorItem(owner, path, true)) << "now last";
  ASSERT_TRUE(DDA::MoveVectorItem(owner, path, false));
  EXPECT_THAT(owner.breeds.Names(), ElementsAre("b", "a", "c"));
  EXPECT_EQ(path.Back().index, 1);
  EXPECT_TRUE(owner.breeds.IsModifiedBit());
}

TEST(NamedVector, DisabledItemsAreTaggedSkippedByPlainReadersAndRestoredByUnpack) {
  eBreeds breeds;
  breeds.Add("alpha", 1);
  breeds.Add("beta", 2);
  breeds.Add("gamma", 3);
  breeds[1]->enabled = false;
  breeds[2]->marked = true;
  const std::string text = Packed(breeds);
  // The tag stands before the name: "##" for a disabled item, "#+" for a marked one. An enabled,
  // unmarked item has none.
  EXPECT_EQ(text,
            "\r\n{\"alpha\"\r\n\t{speed 1}\r\n}\r\n"
            "{## \"beta\"\r\n\t{speed 2}\r\n}\r\n"
            "{#+ \"gamma\"\r\n\t{speed 3}\r\n}\r\n");

  // A reader that does not keep tags never sees the disabled block.
  IoTests::eTextReader plain(text);
  std::vector<std::string> seen;
  // Peek passes over the "##" block and stops at the "#+" one, so a mark does not hide an item.
  // SkipBlock has to consume the rest of each block, or the next Peek would look inside it.
  while (plain->Peek(eSDLToken::BlockStart)) {
    plain->ExpectBlockStart();
    seen.push_back(plain->GetString());
    plain->SkipBlock(false);
  }
  EXPECT_THAT(seen, ElementsAre("alpha", "gamma"));

  eBreeds loaded;
  // Load keeps the tags, so the disabled item returns with its properties and its switch turned
  // off.
  Load(loaded, text);
  ASSERT_THAT(loaded.Names(), ElementsAre("alpha", "beta", "gamma"));
  EXPECT_TRUE(loaded[0]->enabled);
  EXPECT_FALSE(loaded[1]->enabled);
  EXPECT_EQ(loaded[1]->speed, 2);
  EXPECT_TRUE(loaded[2]->enabled);
  EXPECT_TRUE(loaded[2]->marked);
  EXPECT_FALSE(loaded[0]->marked);
}

TEST(NamedVector, AnEmptyVectorWritesNothingAndEmptyItemsWriteEmptyBlocks) {
  eOwner owner;
  owner.quality = 1;
  // The group disappears along with its empty list; no empty breeds block is written.
  EXPECT_EQ(Packed(owner), "\r\n{quality 1}\r\n");
  owner.breeds.Add("alpha");
  // The slash stays inside the quoted name, so "beta/x" is one block and not a block nested in
  // another.
  owner.breeds.Add("beta/x", 2);
  const std::string text = Packed(owner);
  EXPECT_EQ(text,
            "\r\n{quality 1}\r\n"
            "{breeds\r\n"
            "\t{\"alpha\"\r\n\t\t{speed 0}\r\n\t}\r\n"
            "\t{\"beta/x\"\r\n\t\t{speed 2}\r\n\t}\r\n"
            "}\r\n");
  eOwner loaded;
  Load(loaded, text);
  EXPECT_EQ(loaded.quality, 1);
  ASSERT_THAT(loaded.breeds.Names(), ElementsAre("alpha", "beta/x"));
  EXPECT_EQ(loaded.breeds[1]->speed, 2);
}

// Items whose properties are never written.
class eSilent : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  std::string name;
};

// Names are written without quotes where the option and the characters allow it; a name with a
// space still gets them.
class eSilentList : public DDA::eNamedVector<eSilent> {
 public:
  eSilentList() { SetOptions(OptBareNames); }
  ~eSilentList() override { Clear(); }
};

TEST(NamedVector, ItemsWithoutWrittenPropertiesWriteOneBlockEachWithBareNamesByOption) {
  eSilentList list;
  EXPECT_EQ(Packed(list), "");
  list.AppendItem(list.CreateItem("alpha"));
  list.AppendItem(list.CreateItem("two words"));
  EXPECT_EQ(Packed(list), "\r\n{alpha}\r\n{\"two words\"}\r\n");
}

// A name is written bare only when the reader gives it back whole: letters of
// the code page between 0x80 and 0xBF end a name, so such names are quoted.
// An item without a name is refused where it is read.
TEST(NamedVector, ItemNamesReadBackAsWrittenAndEmptyNamesAreRefused) {
  eSilentList list;
  // The literals are split after \x8A because a hex escape takes as many hex digits as follow, and
  // b is one of them. In "\xC0l\x8A" the last letter alone is enough to force quotes.
  for (const char* name : {"\xC0l\x8A", "\x8A" "b", "a\xB5", "plain"}) list.AppendItem(list.CreateItem(name));
  const std::string text = Packed(list);
  EXPECT_EQ(text, "\r\n{\"\xC0l\x8A\"}\r\n{\"\x8A" "b\"}\r\n{\"a\xB5\"}\r\n{plain}\r\n");
  eSilentList loaded;
  Load(loaded, text);
  std::vector<std::string> names;
  for (eSilent* item : loaded) names.push_back(item->name);
  EXPECT_THAT(names, ElementsAre("\xC0l\x8A", "\x8A" "b", "a\xB5", "plain"));

  // The block with the empty name comes first, so reading stops with the error there.
  eOwner owner;
  EXPECT_THAT(CoreTests::RaisedMessage([&] { Load(owner, "{breeds {\"\" {speed 1}} {\"b\" {speed 2}}}"); }),
              testing::HasSubstr("Vector item without a name"));
}

using ePlayerId = eObjectId<unsigned char, 255, 0>;

// A function object for the layout test below.
struct eTurnFunction : DDA::eFunction {
  using eFunction::eFunction;
  // Declares the arguments the way a server declares its properties, so angle is packed and read
  // with the function.
  void DeclareArguments() { DDA::Parameter<int>("angle", &angle); }
  int angle = 0;
};
// Function objects are built with the address of this registration, so it has to outlive them. It
// also lets the loaded text lead back to an eTurnFunction.
DDA::tFunctionRegistration<eTurnFunction> gTurn("test/Turn");

// A vector declared first in its group, with properties of every kind after
// it in the same group.
class eLayout : public DDA::eServer {
 public:
  // The vector comes first on purpose of the layout: while reading, it sees the blocks of its
  // group before the others do. If it took a block such as count for an item, that property would
  // be lost.
  void DDA_Handle() override {
    if (DDA::BeginGroup("army")) {
      breeds.DDA_Handle();
      DDA::Parameter<int>("count", &count);
      DDA::EnumParameter("shadow", &shadow);
      DDA::FunctionParameter("order", &order);
      DDA::Parameter<eBitsetWithNames<unsigned char, User::eShadowType>>("shadows", &shadows);
      DDA::Parameter<ePlayerId>("owner", &owner);
      DDA::EndGroup();
    }
  }
  eBreeds breeds;
  int count = 0;
  User::eShadowType shadow = User::ShadowNone;
  DDA::eFunctionHolder order;
  eBitsetWithNames<unsigned char, User::eShadowType> shadows{0};
  ePlayerId owner;
};

TEST(Vector, PropertiesDeclaredAfterAVectorInItsGroupKeepTheirBlocks) {
  eLayout saved;
  saved.breeds.Add("alpha", 1);
  saved.breeds.Add("beta", 2);
  saved.count = 5;
  saved.shadow = User::ShadowCrossShadowmap;
  // Ownership passes to the holder two lines below, so angle has to be set before that and turn is
  // null afterwards.
  auto turn = std::make_unique<eTurnFunction>(&gTurn);
  turn->angle = 90;
  saved.order = std::move(turn);
  saved.shadows = eBitsetWithNames<unsigned char, User::eShadowType>(0x06);
  saved.owner = ePlayerId(static_cast<unsigned char>(3));
  const std::string text = Packed(saved);

  // Starts capturing before the load, since a block that nobody claims or that is misread would
  // show up as a warning.
  CoreTests::eWarnings warnings;
  eLayout loaded;
  Load(loaded, text);
  EXPECT_TRUE(warnings.Lines().empty());
  // Packing again and comparing the text covers every written property at once; the checks below
  // then name the ones that matter.
  EXPECT_EQ(Packed(loaded), text);
  EXPECT_THAT(loaded.breeds.Names(), ElementsAre("alpha", "beta"));
  EXPECT_EQ(loaded.count, 5);
  EXPECT_EQ(loaded.shadow, User::ShadowCrossShadowmap);
  ASSERT_NE(loaded.order, nullptr);
  // The cast relies on the function having been made again from the same registered type.
  EXPECT_EQ(static_cast<eTurnFunction&>(*loaded.order).angle, 90);
  EXPECT_EQ(loaded.shadows, saved.shadows);
  EXPECT_EQ(loaded.owner, saved.owner);
}

TEST(Vector, AnIndexOutsideTheVectorIsAnInvalidSubscript) {
  eBreeds breeds;
  breeds.Add("alpha");
  EXPECT_EQ(breeds.GetItem(0), breeds[0]);
  // With one item, index 1 equals the size and is already outside. GetItem and Item both check the
  // range.
  EXPECT_EQ(FatalMessage([&] { breeds.GetItem(1); }), "invalid vector<T> subscript");
  EXPECT_EQ(FatalMessage([&] { breeds.Item(7); }), "invalid vector<T> subscript");
}

// A list class that forgets to clear itself.
class eForgetfulBreeds : public DDA::eNamedVector<eBreed> {};

TEST(VectorDeathTest, AListDestroyedStillHoldingItemsEndsATestRun) {
  // The statement runs in a child process, so its exit does not end the test program. The list is
  // destroyed at the closing brace of the block, with the item still in it.
  EXPECT_EXIT(
      {
        eForgetfulBreeds breeds;
        breeds.AppendItem(breeds.CreateItem("alpha"));
      },
      testing::ExitedWithCode(1), "destroyed still holding 1 item");
}

// Item flags that take the rename and delete capabilities away from the
// first item and expand none.
class eFlagged : public eBreeds {
 public:
  // Turns moving on by an option; the other capabilities are those the list has by default.
  eFlagged() { SetOptions(OptMove); }
  // Each field in flags is two bits wide, hence the mask 3 shifted to its place. The enable field
  // is cleared before 1 is written, so that no bit of the old setting survives. Items after the
  // first keep what they were given.
  void GetItemFlags(DDA::eServer* item, int32_t& flags) override {
    if (item != (*this)[0]) return;
    flags &= ~((3 << FieldRename) | (3 << FieldDelete) | (3 << FieldExpand));
    flags = (flags & ~(3 << FieldEnable)) | (1 << FieldEnable);
  }
  const char* GetNameBrowser() override { return "breed_browser"; }
};

TEST(Vector, CapabilityRepliesForTheVectorAndForItems) {
  eFlagged list;
  list.Add("alpha");
  list.Add("beta");
  uint32_t word = 0;
  std::string browser;
  ePath vector;
  ASSERT_TRUE(DDA::QueryVectorCapabilities(list, vector, word, &browser));
  EXPECT_EQ(browser, "breed_browser");
  // An item's reply adds to this word: the low byte becomes 0xB7 = 0x87 | 0x30, with 0x100 and the
  // item bit above it.
  EXPECT_EQ(word, 0x87u) << "the vector itself is neither renamed, deleted nor moved";

  ePath beta("beta");
  ASSERT_TRUE(DDA::QueryVectorCapabilities(list, beta, word));
  EXPECT_EQ(word, eGenericVector::kItemReply | 0x100u | 0xB7u);
  EXPECT_EQ(beta.Back().index, 1) << "the name was looked up";

  ePath alpha("alpha");
  ASSERT_TRUE(DDA::QueryVectorCapabilities(list, alpha, word));
  // GetItemFlags changes the low byte for alpha: 0xB7 without 0x31 is 0x86, and with 0x40 it is
  // 0xC6.
  EXPECT_EQ(word, eGenericVector::kItemReply | 0x100u | ((0xB7u & ~0x31u) | 0x40u));

  ePath missing("gamma");
  EXPECT_FALSE(DDA::QueryVectorCapabilities(list, missing, word));
}

TEST(Vector, ListingShowsExpandedItemsByPropertyAndOthersAsOneValue) {
  eFlagged list;
  list.Add("alpha", 1);
  list.Add("beta", 2);
  DDA::eListing listing;
  {
    // Nothing hands the request to DDA_Handle, which finds it as the current one. It therefore has
    // to exist during the call, and the inner block ends it before the next request begins.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List;
    request.listing = &listing;
    list.DDA_Handle();
  }
  // One entry for alpha and two for beta, its speed and its note.
  ASSERT_EQ(listing.size(), 3u);
  // alpha is not expanded: one entry holding the item, with browser hints.
  EXPECT_EQ(listing[0].path.ToString(), "alpha");
  EXPECT_EQ(listing[0].path[0].index, 0);
  DDA::eServer* pointer = nullptr;
  // The entry holds a pointer to the item itself, not a copy of it.
  ASSERT_TRUE(listing[0].value.Get(pointer));
  EXPECT_EQ(pointer, list[0]);
  EXPECT_EQ(listing[0].value.hints.GetEditor(), DDA::eParamHints::EditorInput);
  EXPECT_EQ(listing[0].value.hints.GetSource(), DDA::eParamHints::SourceBrowser);
  EXPECT_TRUE(listing[0].value.hints.IsSet(DDA::eParamHints::MaskEditor));
  // beta lists its own properties under its path (the empty note is listed too).
  EXPECT_EQ(listing[1].path.ToString(), "beta/speed");
  EXPECT_EQ(listing[1].path[0].index, 1);
  EXPECT_EQ(listing[2].path.ToString(), "beta/note");
  // Every entry is a property, not a group; these items cannot be switched.
  for (const DDA::eListEntry& entry : listing) EXPECT_EQ(entry.path.GetFlags(), 0) << entry.path.ToString();

  // Applying a listing reaches the expanded items and marks the vector.
  listing[1].value.Set(9);
  {
    DDA::eRequest request;
    request.mode = DDA::eRequest::Apply;
    request.listing = &listing;
    list.DDA_Handle();
  }
  EXPECT_EQ(list[1]->speed, 9);
  EXPECT_TRUE(list.IsModifiedBit());
}

// Items that can be switched on and off.
class eSwitchable : public eBreeds {
 public:
  // The | promotes the operands to int, so the result is cast back to the byte that
  // SetCapabilities takes.
  eSwitchable() { SetCapabilities(static_cast<uint8_t>(GetCapabilities() | CapEnable)); }
};

TEST(Vector, ListedPropertiesOfSwitchableItemsCarryTheSwitchInTheirPaths) {
  // The tree view shows the switch of an entry from its path's flags.
  eSwitchable list;
  list.Add("alpha", 1);
  list.Add("beta", 2);
  DDA::eListing listing;
  {
    DDA::eRequest request;
    // WantText also fills the text of the entries, which the last check of the test reads.
    request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
    request.listing = &listing;
    // The position becomes the front of the listed paths, so the item is component 1 here instead
    // of 0.
    request.position.Push("outer");
    list.DDA_Handle();
  }
  ASSERT_EQ(listing.size(), 4u);
  const char* paths[] = {"outer/alpha/speed", "outer/alpha/note", "outer/beta/speed", "outer/beta/note"};
  for (size_t i = 0; i < listing.size(); ++i) {
    EXPECT_EQ(listing[i].path.ToString(), paths[i]);
    EXPECT_EQ(listing[i].path.GetFlags(), 0x02) << paths[i];
    // Two properties per item: entries 0 and 1 belong to item 0, entries 2 and 3 to item 1.
    EXPECT_EQ(listing[i].path[1].index, static_cast<int32_t>(i / 2));
  }
  EXPECT_STREQ(listing[2].text.c_str(), "2");
}

// Offers kinds of new items.
class eOffering : public eBreeds {
 public:
  // Offers its names without looking at the list; the request is what takes out those already
  // used.
  void ListNewItemNames(DDA::eBrowseItems& names) override {
    for (const char* name : {"alpha", "beta", "gamma"}) names.Add(name);
  }
};

TEST(Vector, NewNamesLeaveOutTheNamesTaken) {
  eOffering list;
  list.Add("beta");
  DDA::eBrowseItems names;
  ePath vector;
  ASSERT_TRUE(DDA::ListNewVectorItemNames(list, vector, names));
  ASSERT_EQ(names.Size(), 2u);
  EXPECT_STREQ(names.Text(0), "alpha");
  EXPECT_STREQ(names.Text(1), "gamma");
}

// An item that is a list itself.
class eGroupItem : public eBreeds {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  std::string name;
};

// Overrides none of the switch methods, so the groups themselves carry no marks while their nested
// items do.
class eGroups : public DDA::eNamedVector<eGroupItem> {
 public:
  ~eGroups() override { Clear(); }
};

TEST(Vector, MarksAndDisabledItemsAreFoundThroughNestedLists) {
  eGroups groups;
  groups.AppendItem(groups.CreateItem("north"));
  groups.AppendItem(groups.CreateItem("south"));
  groups[0]->Add("a");
  groups[0]->Add("b");
  groups[1]->Add("c");
  (*groups[0])[1]->enabled = false;
  (*groups[1])[0]->enabled = false;

  std::vector<ePath> paths;
  DDA::ListDisabledItemPaths(groups, paths);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].ToString(), "north/b");
  // Component 0 is the group and component 1 the item within it; b is second in "north".
  EXPECT_EQ(paths[0][1].index, 1);
  EXPECT_EQ(paths[1].ToString(), "south/c");

  DDA::MarkAllVectorItems(groups, true);
  // Cleared before each listing, so the count comes from that call alone.
  paths.clear();
  DDA::ListMarkedItemPaths(groups, paths);
  EXPECT_EQ(paths.size(), 3u) << "the nested items; the groups keep no marks";
  DDA::MarkAllVectorItems(groups, false);
  paths.clear();
  DDA::ListMarkedItemPaths(groups, paths);
  EXPECT_TRUE(paths.empty());

  paths.clear();
  // The items beside the one the path names; the path enters the list
  // "north" by index.
  ePath north("north/a");
  north[0].index = 0;
  ASSERT_TRUE(DDA::ListVectorItemPaths(groups, north, paths));
  // The item the path names is among the results, followed by its neighbour b.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1].ToString(), "north/b");
  EXPECT_EQ(paths[1][1].index, 1);

  // A change inside a nested list shows through the outer one.
  EXPECT_FALSE(DDA::IsModified(groups));
  groups[1]->SetModifiedBit(true);
  EXPECT_TRUE(DDA::IsModified(groups));
  // Reaches down into the nested list, whose own bit was the one set.
  DDA::ClearModified(groups);
  EXPECT_FALSE(groups[1]->IsModifiedBit());
}

// The one kind of list with editor actions.
class ePlayers : public eBreeds {
 public:
  // The action is declared after the items have been handled. DeclareEditorAction returns true
  // when this action is being run, and only then is the path recorded. While actions are being
  // listed the declaration alone is enough.
  void DDA_Handle() override {
    eBreeds::DDA_Handle();
    if (DDA::DeclareEditorAction("Set For All Players", "")) ran = DDA::EditorActionPath().ToString();
  }
  std::string ran;
};

TEST(Vector, EditorActionsAreListedAndRunForTheirPath) {
  ePlayers players;
  players.Add("one");
  std::vector<DDA::eEditorAction> actions;
  DDA::ListEditorActions(players, ePath("one/speed"), actions);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].name, "Set For All Players");
  // An action name that was not declared is reported as not run.
  EXPECT_FALSE(DDA::RunEditorAction(players, ePath("one/speed"), "Other"));
  EXPECT_TRUE(DDA::RunEditorAction(players, ePath("one/speed"), "Set For All Players"));
  EXPECT_EQ(players.ran, "one/speed");
}

// Holds a nested object that cannot be replaced.
class eHolder : public DDA::eServer {
 public:
  // The operation has to be resolved before the object is passed on. Get receives a pointer to
  // inner as a value. The other operations get inner itself, so they work on its properties and
  // cannot put another object in its place.
  void DDA_Handle() override {
    if (DDA::DeclareParameter("inner", &typeid(DDA::eServer*), DDA::eParamHints()) == DDA::eOperation::None) return;
    DDA::eOperation* operation = DDA::CurrentOperation();
    operation->Resolve();
    DDA::eServer* pointer = &inner;
    if (operation->code == DDA::eOperation::Get) {
      DDA::PackParameter(pointer);
    } else {
      DDA::SetEmbeddedServer(&inner);
    }
  }
  eBreed inner;
};

TEST(Vector, AnEmbeddedObjectIsReadInPlaceAndNeverReplaced) {
  eHolder holder;
  Load(holder, "{inner {speed 6}}");
  // The value arrived in the member itself; no new object was created by reading.
  EXPECT_EQ(holder.inner.speed, 6);
  EXPECT_EQ(Packed(holder), "\r\n{inner\r\n\t{speed 6}\r\n}\r\n");

  DDA::eListEntry entry;
  entry.path.Assign("inner");
  eBreed other;
  // Offers another object for "inner". The request succeeds, but the entry comes back with the
  // address of holder.inner, so the caller learns what is really in place.
  entry.value.Set<DDA::eServer*>(&other);
  EXPECT_TRUE(DDA::SetFromEditor(holder, entry));
  DDA::eServer* echoed = nullptr;
  ASSERT_TRUE(entry.value.Get(echoed));
  EXPECT_EQ(echoed, &holder.inner);
}

// An item that declares its own name as a property, so that a set or a read
// can rename it without the vector's rename.
class eTitledBreed : public eBreed {
 public:
  // The vector has already chosen the item by the name heading its block when this property is
  // read, so a read can change the name the item was found under.
  void DDA_Handle() override {
    DDA::Parameter<std::string>("name", &name);
    eBreed::DDA_Handle();
  }
};

class eTitledOwner : public DDA::eServer {
 public:
  void DDA_Handle() override {
    if (DDA::BeginGroup("breeds")) {
      breeds.DDA_Handle();
      DDA::EndGroup();
    }
  }
  eBreedList<eTitledBreed> breeds;
};

// What a look-up must answer: the first item of the name, by a walk.
int FirstByWalk(const std::vector<std::string>& names, const std::string& wanted) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}

TEST(NamedVector, LookUpsAnswerAsAWalkOverTheItemsThroughEveryKindOfChange) {
  // Names enough that a renamed item's new name is mostly new, few enough
  // that names come back after a delete and clash; every way a
  // list changes: the editor's requests, reading, the item's own property,
  // and the standard vector and the items used directly.
  std::vector<std::string> pool = {"a/x"};
  for (char c = 'a'; c <= 'x'; ++c) pool.emplace_back(1, c);
  // The fixed seed repeats the same run on one standard library. std::shuffle may draw differently
  // on another, so a failing round and step need not match there.
  std::mt19937 random(85);
  for (int round = 0; round < 40; ++round) {
    eTitledOwner owner;
    eBreedList<eTitledBreed>& breeds = owner.breeds;
    for (int step = 0; step < 60; ++step) {
      const std::string name = pool[random() % pool.size()];
      const std::string other = pool[random() % pool.size()];
      const size_t count = breeds.size();
      // The test for an empty list avoids a remainder by zero; the cases that need an item check
      // count again.
      const size_t at = count ? random() % count : 0;
      // Ten equally likely changes, with 9 going to the default. Results of the editor requests
      // are ignored because a refusal is a valid outcome: the list is compared with the walk
      // either way.
      switch (random() % 10) {
        case 0: {
          ePath path = ItemPath(name.c_str());
          (void)DDA::AddVectorItem(owner, path);
          break;
        }
        case 1:
          breeds.FindOrCreate(name.c_str(), nullptr);
          break;
        case 2:
          if (count) {
            ePath path = ItemPath(breeds[at]->name.c_str(), static_cast<int32_t>(at));
            (void)DDA::DeleteVectorItem(owner, path);
          }
          break;
        case 3:
          if (count) {
            ePath path = ItemPath(breeds[at]->name.c_str(), static_cast<int32_t>(at));
            (void)DDA::RenameVectorItem(owner, path, other.c_str(), random() % 2 == 0);
          }
          break;
        case 4:
          if (count) {
            ePath path = ItemPath(breeds[at]->name.c_str(), static_cast<int32_t>(at));
            (void)DDA::MoveVectorItem(owner, path, random() % 2 == 0);
          }
          break;
        case 5:
          // Renames through the item's own property, without the vector's rename and its conflict
          // check, so duplicates can arise here.
          if (count) {
            DDA::eValue value;
            value.PackStr(other.c_str(), &typeid(std::string));
            (void)DDA::Set(owner, ePath(("breeds/" + breeds[at]->name + "/name").c_str()), value,
                           &typeid(std::string));
          }
          break;
        case 6:
          // Finds or creates the item called name, and the property inside the block then renames
          // it to other during the same read.
          Load(owner, "{breeds {\"" + name + "\" {name \"" + other + "\"} {speed 2}}}");
          break;
        case 7: {
          // Straight into the standard vector, duplicates included.
          auto* item = new eTitledBreed;
          item->name = name;
          breeds.push_back(item);
          break;
        }
        // Frees the item first, since erasing from the standard vector drops just the pointer. The
        // list is not told, so the next look-up has to notice by itself.
        case 8:
          if (count) {
            delete breeds[at];
            breeds.erase(breeds.begin() + static_cast<std::ptrdiff_t>(at));
          }
          break;
        default:
          if (count) {
            // A rename behind the vector's back, which the class reports.
            breeds[at]->name = other;
            breeds.NamesChanged();
          }
          break;
      }
      // In an order of its own each time: a look-up that meets a stale entry
      // rebuilds the index, which must not hide a change from the others.
      const std::vector<std::string> names = breeds.Names();
      std::vector<std::string> probes = pool;
      std::shuffle(probes.begin(), probes.end(), random);
      for (const std::string& wanted : probes) {
        // Names from the pool that are not in the list are asked for too, so a stale entry
        // answering for a removed item would fail as well.
        ASSERT_EQ(breeds.FindByName(wanted.c_str()), FirstByWalk(names, wanted))
            << "round " << round << " step " << step << " name " << wanted;
      }
    }
  }
}

TEST(NamedVector, ItemsOfTheSameCountSwappedOrRenamedDirectlyAreStillFound) {
  eBreeds breeds;
  breeds.Add("a");
  breeds.Add("b");
  // Looking up before the swap gives the index entries that can go stale.
  ASSERT_EQ(breeds.FindByName("b"), 1);
  // The count stays 2 and no method of the list is called, so an index that watched the size alone
  // would still answer 1 for b.
  std::swap(breeds[0], breeds[1]);
  EXPECT_EQ(breeds.FindByName("b"), 0) << "the index is checked against the item it names";
  EXPECT_EQ(breeds.FindByName("a"), 1);
  breeds[0]->name = "c";
  breeds.NamesChanged();
  EXPECT_EQ(breeds.FindByName("c"), 0);
  EXPECT_EQ(breeds.FindByName("b"), -1);
  const uint64_t version = breeds.GetNamesVersion();
  breeds.Add("d");
  EXPECT_GT(breeds.GetNamesVersion(), version) << "an append is a change of the names";
}

TEST(NamedVector, AnItemRenamedThroughItsOwnPropertyIsFoundUnderItsNewName) {
  eTitledOwner owner;
  owner.breeds.FindOrCreate("a", nullptr);
  owner.breeds.FindOrCreate("b", nullptr);
  ASSERT_EQ(owner.breeds.FindByName("b"), 1);
  DDA::eValue value;
  value.PackStr("c", &typeid(std::string));
  // Set goes through the item's property, with no call to the vector's rename, and the list still
  // has to learn of it.
  ASSERT_TRUE(DDA::Set(owner, ePath("breeds/a/name"), value, &typeid(std::string)));
  EXPECT_EQ(owner.breeds.FindByName("c"), 0);
  // The block is headed by the existing name b, so that item is read in place and renamed; d is
  // found at index 1, not behind it.
  Load(owner, R"({breeds {"b" {name "d"}}})");
  EXPECT_EQ(owner.breeds.FindByName("d"), 1);
  EXPECT_EQ(owner.breeds.FindByName("b"), -1);
}

}  // namespace
