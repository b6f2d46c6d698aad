/*
 * Tests the services built on top of servers, one section each: item requests sent to named
 * vectors, presentation objects named by hints, object identifiers and named bit sets as property
 * types, and vectors kept in a folder. The sections share a pattern: a small server declares the
 * property, then a request, a text or a set by path works on it, and the fields or the packed text
 * are compared. The enumeration tables of the bit sets stand between the two halves of the unnamed
 * namespace, since DDA::eEnumTraits cannot be specialised inside it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_id.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/log_capture.h"
#include "dda/bitset_with_names.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/item_presentation.h"
#include "dda/item_request.h"
#include "dda/named_vector.h"
#include "dda/object_id_type.h"
#include "dda/parameter_accessor.h"
#include "dda/path.h"
#include "dda/repository_vector.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "dda/vector_requests.h"
#include "io/repository.h"
#include "testsupport/io/game_folder.h"

namespace {

using CoreTests::FatalMessage;
using DDA::eItemRequest;
using DDA::ePath;
using DDATests::Load;
using DDATests::Packed;

using ePlayer = eObjectId<unsigned char, 255, 0>;

// ---------------------------------------------------------------------------
// Item requests

class eTrigger : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  // Only the delay is a property. The name is not declared here; the tests see it filled in by
  // adding or renaming through the vector.
  void DDA_Handle() override { DDA::Parameter<int>("delay", &delay); }
  std::string name;
  int delay = 0;
};

class eTriggers : public DDA::eNamedVector<eTrigger> {
 public:
  // Duplicating and moving are opted into here; the request test below uses both.
  eTriggers() { SetOptions(OptDuplicate | OptMove); }
  // Clears while the object is still an eTriggers. By the time a base destructor runs, virtual
  // calls no longer reach the overrides of this class.
  ~eTriggers() override { Clear(); }
  // Offers every candidate name, taken or not. The test below expects "alarm" to be missing from
  // the answer once it exists, so the filtering happens after this call.
  void ListNewItemNames(DDA::eBrowseItems& names) override {
    names.Add("alarm");
    names.Add("siren");
  }
};

// A mission that shows its triggers in the group "triggers".
class eMission : public DDA::eServer {
 public:
  void DDA_Handle() override {
    if (DDA::BeginGroup("triggers")) {
      // Handled inside the group, the vector's items are reached as "triggers/" followed by their
      // name.
      triggers.DDA_Handle();
      DDA::EndGroup();
    }
  }
  eTriggers triggers;
};

std::vector<std::string> Names(eTriggers& triggers) {
  std::vector<std::string> names;
  for (eTrigger* item : triggers) names.push_back(item->name);
  return names;
}

TEST(ItemRequest, TheEditorsListCommandsReachTheVectorBelowTheirPath) {
  eMission mission;
  {
    // The request has to exist before DDA_Handle is called, as the call takes no argument and
    // answers the request alive at the time. Each block ends its request before the next begins.
    eItemRequest request(DDA::VectorAdd, ePath("triggers/alarm"));
    mission.DDA_Handle();
    EXPECT_TRUE(request.IsHandled());
    EXPECT_EQ(request.target.Back().index, 0) << "the answer path addresses the new item";
  }
  {
    eItemRequest again(DDA::VectorAdd, ePath("triggers/alarm"));
    mission.DDA_Handle();
    EXPECT_FALSE(again.IsHandled()) << "a taken name is not added twice";
  }
  {
    // The flag turns the rename into a copy: alarm stays and bell is added beside it.
    eItemRequest copy(DDA::VectorRename, ePath("triggers/alarm"), true);
    copy.text.Assign("bell");
    mission.DDA_Handle();
    EXPECT_TRUE(copy.IsHandled());
    EXPECT_EQ(copy.target.ToString(), "triggers/bell");
  }
  {
    eItemRequest down(DDA::VectorMove, ePath("triggers/alarm"), true);
    mission.DDA_Handle();
    EXPECT_TRUE(down.IsHandled());
  }
  // Both names are present because the rename copied, and alarm is last because the move took it
  // down.
  EXPECT_EQ(Names(mission.triggers), (std::vector<std::string>{"bell", "alarm"}));
  {
    eItemRequest vector(DDA::VectorCapabilities, ePath("triggers/"));
    mission.DDA_Handle();
    EXPECT_TRUE(vector.IsHandled());
    // This bit tells an answer about an item from one about the vector itself.
    EXPECT_EQ(vector.GetAnswer() & DDA::eGenericVector::kItemReply, 0u);
    EXPECT_EQ(vector.GetAnswer() & DDA::eGenericVector::CapDelete, 0u) << "the vector itself is not deleted";
    EXPECT_STREQ(vector.text.c_str(), "input");
    // Made while the first request still exists; the next DDA_Handle call answers this newer one.
    eItemRequest item(DDA::VectorCapabilities, ePath("triggers/bell"));
    mission.DDA_Handle();
    EXPECT_NE(item.GetAnswer() & DDA::eGenericVector::kItemReply, 0u);
    EXPECT_NE(item.GetAnswer() & DDA::eGenericVector::CapDelete, 0u);
  }
  {
    eItemRequest request(DDA::VectorNewNames, ePath("triggers/"));
    mission.DDA_Handle();
    EXPECT_TRUE(request.IsHandled());
    ASSERT_EQ(request.names.Size(), 1u) << "the taken name is not offered";
    EXPECT_STREQ(request.names.Text(0), "siren");
  }
  {
    eItemRequest request(DDA::VectorItemPaths, ePath("triggers/"));
    mission.DDA_Handle();
    ASSERT_EQ(request.paths.size(), 2u);
    EXPECT_EQ(request.paths[1].ToString(), "triggers/alarm");
    // The second component of the second path is alarm, and its index 1 is its position in the
    // vector.
    EXPECT_EQ(request.paths[1][1].index, 1);
  }
  {
    // The mission declares no group of this name, so nothing takes the request and it stays
    // unhandled.
    eItemRequest missing(DDA::VectorDelete, ePath("tasks/alarm"));
    mission.DDA_Handle();
    EXPECT_FALSE(missing.IsHandled()) << "no collection on the path";
  }
}

// ---------------------------------------------------------------------------
// Presentation objects

class eRecordingPresentation : public DDA::eItemPresentationExtended {
 public:
  // Records its arguments and opens no dialog. It is const, hence the mutable fields below.
  GUI::eDialog* Open(const DDA::eParamHints& hints, intptr_t argument) const override {
    opened = &hints;
    openedArgument = argument;
    return nullptr;
  }
  mutable const DDA::eParamHints* opened = nullptr;
  mutable intptr_t openedArgument = 0;
};

TEST(ItemPresentation, HintsOfSourceKindFiveNameThePresentationAndOfferNoValues) {
  eRecordingPresentation presentation;
  DDA::eParamHints hints;
  // The source kind is stored from bit 3 up, above the editor: kind five contributes 5 << 3 = 40.
  hints.packed = static_cast<uint8_t>(DDA::eParamHints::EditorInput | (DDA::eParamHints::SourcePresenter << 3));
  hints.sourceData = &presentation;
  hints.sourceArgument = 7;

  EXPECT_TRUE(DDA::GetValueList(hints, 0).Empty());
  const DDA::eItemPresentationExtended* named = hints.GetPresenter();
  ASSERT_EQ(named, &presentation);
  named->Open(hints, hints.sourceArgument);
  // Compares addresses, so Open must have been given this very hints object and not a copy.
  EXPECT_EQ(presentation.opened, &hints);
  EXPECT_EQ(presentation.openedArgument, 7);
  named->Accept(nullptr, "text");  // the base takes nothing into the editor
}

// ---------------------------------------------------------------------------
// Object identifiers as reflected values

// A mine: the player who laid it, shown and written one-based, written only
// while a player is set.
class eMine : public DDA::eServer {
 public:
  // Appears in error messages, as in the one for a missing property below.
  const char* GetServerName() const override { return "mine entity"; }
  void DDA_Handle() override {
    if (DDA::BeginGroup("mine")) {
      DDA::eParamHints hints;
      // Worked out anew on each call, so it follows the present state of miner. It governs writing
      // only: the test below loads "{miner 3}" into a mine that has no player yet.
      hints.SetFlag(DDA::eParamHints::FlagWrite, !miner.IsNone());
      DDA::Parameter<ePlayer>("miner", &miner, &hints);
      DDA::SwitchParameter("mined", &mined);
      DDA::EndGroup();
    }
  }
  ePlayer miner;
  bool mined = false;
};

TEST(ObjectIdType, ThePlayerIdentifierConvertsThroughTheTypeRegistryAsAOneBasedNumber) {
  ASSERT_NE(DDA::FindTypeConverters(&typeid(ePlayer)), nullptr);
  struct eCase {
    const char* text;
    const char* back;
    int id;  // the identifier the number names, 255 none
  };
  // A number n names the identifier n - 1, so 0x12, which is 18, gives 17. Zero means none. 256
  // would give 255, the very value of none, and 300 and -3 also become none instead of wrapping
  // into a byte, where 300 would turn into 44.
  const eCase cases[] = {
      {"1", "1", 0}, {"0x12", "18", 17}, {"0", "0", 255}, {"256", "0", 255}, {"300", "0", 255}, {"-3", "0", 255},
  };
  for (const eCase& c : cases) {
    DDA::eValue value;
    value.SetType(&typeid(ePlayer));
    DDA::FromString(value, c.text);
    EXPECT_EQ(value.GetType(), &typeid(ePlayer));
    EXPECT_STREQ(DDA::ToString(value), c.back) << c.text;
    // Starts at 7, which no case expects, so an identifier that Take left untouched would be
    // noticed.
    ePlayer id(7);
    DDA::eValueTraits<ePlayer>::Take(value, id);
    EXPECT_EQ(id.Get(), c.id) << c.text;
  }
}

TEST(ObjectIdType, AListBoundIdentifierShowsItsEntry) {
  static const char* const kPlayers[] = {"none", "red", "blue", nullptr};
  DDA::eValue value;
  value.hints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListMode(DDA::eParamHints::ListIndex)
      .SetStringTable(kPlayers)
      .SetFlag(DDA::eParamHints::FlagBound, true)
      .SetFlag(DDA::eParamHints::FlagFreeText, false);
  // The one-based number is the index into the table: identifier 1 counts as 2, and entry 2 is
  // "blue". Entry 0 is left for none.
  DDA::eValueTraits<ePlayer>::Store(value, ePlayer(1));
  EXPECT_STREQ(DDA::ToString(value), "blue");
}

TEST(ObjectIdType, APropertyIsWrittenReadAndReachedByPathOneBased) {
  eMine mine;
  EXPECT_EQ(Packed(mine), "") << "no player, nothing written";
  mine.miner.Set(0);
  EXPECT_NE(Packed(mine).find("{miner 1}"), std::string::npos) << Packed(mine);

  eMine loaded;
  Load(loaded, "{mine {miner 3} {mined}}");
  EXPECT_EQ(loaded.miner.Get(), 2);
  EXPECT_TRUE(loaded.mined);
  Load(loaded, "{mine {miner 0}}");
  EXPECT_TRUE(loaded.miner.IsNone());

  // Binds a server and a path once for later reads and writes. The identifiers passing through it
  // are the raw ones: Set(ePlayer(4)) stores 4, which would be written as 5.
  DDA::eParameter<ePlayer> miner(&mine, "mine/miner");
  EXPECT_EQ(miner.Get().GetOneBased(), 1);
  miner.Set(ePlayer(4));
  EXPECT_EQ(mine.miner.Get(), 4);

  DDA::eValue number;
  // Asking for the property as an int is a fatal error, not a conversion, even though the
  // identifier reads like a number.
  EXPECT_NE(FatalMessage([&] {
              DDA::Get(mine, ePath("mine/miner"), number, &typeid(int));
            }).find("Required type: 'eObjectId<unsigned char"),
            std::string::npos);
  // Making an accessor for a path that does not exist raises nothing; the error comes with the
  // first Get.
  DDA::eParameter<ePlayer> missing(&mine, "mine/owner");
  EXPECT_EQ(FatalMessage([&] { missing.Get(); }), "Property \"mine/owner\" not found in class \"mine entity\"");
}

// ---------------------------------------------------------------------------
// Bit sets with names

enum eStroke : int32_t { Fist = 0, Leg = 1, Butt = 2, Knife = 5, Basic = 6, Far = 40 };
// Bit numbers, not masks: 7 stands for 0x80 and 31 for 0x80000000, the top bit of a 32-bit set.
enum eSignal : int32_t { Sound = 7, Top = 31 };

}  // namespace

// Ties each stroke name to its bit number, so "knife" at 5 is the mask 0x20. The entry with a null
// name ends the table. The specialisation must come before the first use of the bit set that needs
// it.
template <>
struct DDA::eEnumTraits<eStroke> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumEntry kTable[] = {{"fist", Fist},   {"leg", Leg}, {"butt", Butt}, {"knife", Knife},
                                             {"basic", Basic}, {"far", Far}, {nullptr, 0}};
    static const DDA::eEnumeration enumeration{kTable, nullptr};
    return enumeration;
  }
};

template <>
struct DDA::eEnumTraits<eSignal> {
  static const DDA::eEnumeration& Get() {
    // Static like the enumeration that refers to it, so the returned reference stays valid.
    static const DDA::eEnumEntry kTable[] = {{"sound", Sound}, {"top", Top}, {nullptr, 0}};
    static const DDA::eEnumeration enumeration{kTable, nullptr};
    return enumeration;
  }
};

namespace {

using eStrokes = eBitsetWithNames<unsigned char, eStroke>;

// A melee level: the strokes it can deal, "basic" only when made.
class eMelee : public DDA::eServer {
 public:
  void DDA_Handle() override { DDA::Parameter<eStrokes>("strokes", &strokes); }
  // The mask 0x40 is bit 6, the number of Basic.
  eStrokes strokes{0x40};
};

TEST(BitsetWithNames, TheTextIsTheNamesOfTheSetBitsAndReplacesTheWholeSet) {
  struct eCase {
    const char* text;
    unsigned bits;
    const char* back;
  };
  // Case, extra blanks, tabs, order and repeats in the text do not matter: "FIST  Knife" is bit 0
  // and bit 5, 0x01 + 0x20 = 0x21, and comes back as "fist knife". Unknown names are passed over,
  // and the names beside them still count.
  const eCase cases[] = {
      {"basic", 0x40, "basic"},
      {"FIST  Knife", 0x21, "fist knife"},
      {"\tknife fist knife ", 0x21, "fist knife"},
      {"fist bogus", 0x01, "fist"},
      {"far", 0x00, ""},  // bit 40 does not fit a byte
      {"", 0x00, ""},
  };
  for (const eCase& c : cases) {
    // Starts with basic set, so a FromText that added to the set instead of replacing it would
    // leave 0x40 in the result.
    eStrokes strokes(0x40);
    strokes.FromText(c.text);
    EXPECT_EQ(strokes.Get(), c.bits) << c.text;
    EXPECT_EQ(strokes.ToText(), c.back) << c.text;
  }
  eStrokes strokes;
  strokes.Set(Knife, true);
  // Bit 40 lies beyond the eight bits of the set, so this changes nothing and 0x20 stays alone.
  strokes.Set(Far, true);
  EXPECT_TRUE(strokes.Test(Knife));
  EXPECT_FALSE(strokes.Test(Far));
  EXPECT_EQ(strokes.Get(), 0x20);

  eBitsetWithNames<uint32_t, eSignal> signals;
  signals.FromText("top sound");
  // Bit 31 and bit 7 together: 0x80000000 + 0x80. The highest bit of the wider set has to work
  // too.
  EXPECT_EQ(signals.Get(), 0x80000080u);
  EXPECT_EQ(signals.ToText(), "sound top");
}

TEST(BitsetWithNames, APropertyIsWrittenAndReadAsNames) {
  eMelee melee;
  EXPECT_NE(Packed(melee).find("{strokes basic}"), std::string::npos) << Packed(melee);
  melee.strokes.Set(0x21);
  // Two names contain a space between them, so the text is quoted; a single name is written bare.
  EXPECT_NE(Packed(melee).find("{strokes \"fist knife\"}"), std::string::npos) << Packed(melee);

  struct eCase {
    const char* text;
    unsigned bits;
  };
  // The names may come as one quoted text or as separate words, and both forms give the same set.
  const eCase cases[] = {
      {"{strokes \"FIST  KNIFE\"}", 0x21},  // no longer basic
      {"{strokes fist knife}", 0x21},
      {"{strokes \"\"}", 0x00},
  };
  for (const eCase& c : cases) {
    CoreTests::eWarnings warnings;
    eMelee loaded;
    Load(loaded, c.text);
    EXPECT_EQ(loaded.strokes.Get(), c.bits) << c.text;
    EXPECT_TRUE(warnings.Lines().empty()) << c.text;
  }

  // The copy starts as basic, so a result of 0 proves that the empty set was carried over.
  eMelee empty, copy;
  empty.strokes.Set(0);
  DDA::CopyProperties(copy, empty);
  EXPECT_EQ(copy.strokes.Get(), 0) << "an empty set is written, so it stays empty";
}

TEST(BitsetWithNames, ByPathTheValueIsTheTextTypedAsTheSet) {
  eMelee melee;
  DDA::eValue value;
  ASSERT_TRUE(DDA::Get(melee, ePath("strokes"), value, &typeid(eStrokes)));
  EXPECT_STREQ(value.UnpackStr(&typeid(eStrokes)), "basic");

  // Leg is bit 1 and butt is bit 2, so the set becomes 0x02 + 0x04 = 0x06 and basic is dropped.
  value.PackStr("leg butt", &typeid(eStrokes));
  ASSERT_TRUE(DDA::Set(melee, ePath("strokes"), value, &typeid(eStrokes)));
  EXPECT_EQ(melee.strokes.Get(), 0x06);

  DDA::eValue text;
  // The same kind of text, but typed as a plain string: with the type checks on, the set is
  // refused with a fatal error.
  text.PackStr("fist", &typeid(std::string));
  EXPECT_NE(FatalMessage([&] { DDA::Set(melee, ePath("strokes"), text, &typeid(std::string)); }).find("set property"),
            std::string::npos);
  {
    // Turns the type checks off until the end of this block, so the mistyped value gets past the
    // fatal error and reaches the property.
    DDATests::eChecksOff off;
    DDA::eListEntry entry;
    entry.path.Assign("strokes");
    entry.value.PackStr("fist", &typeid(std::string));
    DDA::SetFromEditor(melee, entry);
    EXPECT_EQ(melee.strokes.Get(), 0x06) << "a value of another type leaves the set as it was";
  }
}

// ---------------------------------------------------------------------------
// Repository vectors

class eBreed : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  // Only the speed is a property of the breed; the name comes from the file's place in the folder.
  void DDA_Handle() override { DDA::Parameter<int>("speed", &speed); }
  std::string name;
  int speed = 0;
};

class eBreeds : public DDA::eRepositoryVector<eBreed> {
 public:
  eBreeds() : eRepositoryVector("/set/breed/", "breed") {}
  // Gives the items in the vector's own order, so the comparisons below check the order as well as
  // the content.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (eBreed* item : *this) names.push_back(item->name + "=" + std::to_string(item->speed));
    return names;
  }
};

// A game folder made by the test, mounted as the game tree while it runs.
class RepositoryVector : public IoTests::GameFolderTest {
 protected:
  void Mount() {
    IO::Repository::Clear();
    IO::MountResources("", -1);
  }
};

TEST_F(RepositoryVector, ResetReadsTheFolderAgainAfterItChanged) {
  Write("set/breed/alpha.set", "{breed {speed 1}}");
  Write("set/breed/sub/beta.set", "{breed {speed 2}}");
  Mount();
  eBreeds breeds;
  breeds.Reset();
  EXPECT_EQ(breeds.Names(), (std::vector<std::string>{"alpha=1", "sub/beta=2"}));

  Remove("set/breed/alpha.set");
  Write("set/breed/sub/beta.set", "{breed {speed 5}}");
  Write("set/breed/gamma.set", "{breed {speed 3}}");
  // The changed files are mounted anew before Reset is called.
  Mount();
  breeds.Reset();
  // Alpha is gone with its file, beta has its new speed, and gamma takes its place by name
  // although it was written last.
  EXPECT_EQ(breeds.Names(), (std::vector<std::string>{"gamma=3", "sub/beta=5"}));
  // Filling the vector from the folder does not count as an edit.
  EXPECT_FALSE(DDA::IsModified(breeds));
}

TEST_F(RepositoryVector, SavingOnlyTheChangedItemsWritesWhatTheEditorChanged) {
  const std::string untouched = "{breed {speed 2}}";
  Write("set/breed/alpha.set", "{breed {speed 1}}");
  Write("set/breed/beta.set", untouched);
  Write("set/breed/gone.set", "{breed}");
  Mount();
  eBreeds breeds;
  breeds.Reset();

  DDA::eValue speed;
  speed.Set(7);
  // The first part of the path picks the item and the rest the property inside it.
  ASSERT_TRUE(DDA::Set(breeds, ePath("alpha/speed"), speed, &typeid(int)));
  ePath added("gamma");
  ASSERT_TRUE(DDA::AddVectorItem(breeds, added));
  ePath gone("gone");
  ASSERT_TRUE(DDA::DeleteVectorItem(breeds, gone));
  EXPECT_TRUE(DDA::IsModified(breeds));

  // With true, only changed items are written; the checks below look for a changed, an added, an
  // untouched and a deleted one.
  EXPECT_TRUE(breeds.Save(true));
  EXPECT_NE(Read("set/breed/alpha.set").find("{speed 7}"), std::string::npos) << Read("set/breed/alpha.set");
  EXPECT_TRUE(Exists("set/breed/gamma.set"));
  EXPECT_EQ(Read("set/breed/beta.set"), untouched) << "an unchanged item is not rewritten";
  EXPECT_FALSE(Exists("set/breed/gone.set"));
  // Saving clears the mark that the edits had set.
  EXPECT_FALSE(DDA::IsModified(breeds));

  Mount();
  breeds.Reset();
  EXPECT_EQ(breeds.Names(), (std::vector<std::string>{"alpha=7", "beta=2", "gamma=0"}));
}

}  // namespace
