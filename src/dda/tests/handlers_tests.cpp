/*
 * Drives small property servers through their DDA_Handle and checks both the text they write and
 * the fields they end up with. One handler serves packing, loading, listing, get and set: the test
 * starts a request, the handler names its fields, and each declaration does what that request
 * asks. Packed and Load make the round trip through text, while DDA::Get, DDA::Set and
 * SetFromEditor go through a path and a typed value. Later servers use the forms that hand the
 * assignment back to the handler. The last test covers the text buffer by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tags.h"
#include "dda/handlers.h"
#include "dda/parameter_accessor.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/value.h"
#include "dda/value_buffer.h"
#include "io/resource_name.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::FatalMessage;
using DDA::ePath;
using DDA::eRequest;
using DDATests::Load;
using DDATests::Packed;

// A plain bool, a switch, an enumerated int and a list of texts.
class eSettings : public DDA::eServer {
 public:
  // The order of these calls is the order of the blocks in the packed text, so moving one changes
  // the strings the tests expect.
  void DDA_Handle() override {
    DDA::Parameter<bool>("flag", &flag);
    DDA::SwitchParameter("switch", &switchOn);
    // The hints turn the number into a list entry: level 1 is written as medium, the entry at
    // index 1.
    DDA::Parameter<int>("level", &level, &LevelHints());
    DDA::Parameter<std::vector<eStringKey>>("names", &names);
    DDA::Parameter<eTag>("tag", &tag);
  }

  // Built once, on the first call, and shared by reference from then on. The hints keep the
  // address of the table, not a copy, so the table has to be static too.
  static const DDA::eParamHints& LevelHints() {
    // The null entry ends the table, which leaves 0 to 2 as the valid levels.
    static const char* const kLevels[] = {"low", "medium", "high", nullptr};
    static const DDA::eParamHints hints = [] {
      DDA::eParamHints made;
      made.SetEditor(DDA::eParamHints::EditorCombo)
          .SetListMode(DDA::eParamHints::ListIndex)
          .SetStringTable(kLevels)
          .SetFlag(DDA::eParamHints::FlagBound, true)
          .SetFlag(DDA::eParamHints::FlagFreeText, false);
      return made;
    }();
    return hints;
  }

  bool flag = true;
  bool switchOn = false;
  int level = 1;
  std::vector<eStringKey> names;
  eTag tag;
};

// The display text a listing gives the property at the path.
std::string DisplayText(DDA::eServer& server, const char* path) {
  DDA::eListing listing;
  {
    // DDA_Handle takes no argument, so the request has to be alive around the call. The block ends
    // it before the listing is read.
    eRequest request;
    request.mode = eRequest::List | eRequest::WantText;
    request.listing = &listing;
    server.DDA_Handle();
  }
  for (const DDA::eListEntry& entry : listing) {
    if (entry.path.ToString() == path) return entry.text.c_str();
  }
  // A marker instead of an empty string, because a listed property may have an empty text of its
  // own.
  return "<not listed>";
}

TEST(Handlers, ATrueBoolIsWrittenAsItsNameAloneAndFalseAsZero) {
  eSettings settings;
  settings.flag = true;
  // The switch is false and so absent. The empty list still leaves its bare name, and the empty
  // tag is written as a pair of quotes.
  EXPECT_EQ(Packed(settings), "\r\n{flag}\r\n{level medium}\r\n{names}\r\n{tag \"\"}\r\n");
  settings.flag = false;
  EXPECT_EQ(Packed(settings), "\r\n{flag 0}\r\n{level medium}\r\n{names}\r\n{tag \"\"}\r\n");

  struct eCase {
    const char* text;
    bool before;
    bool after;
  };
  // In the first three cases the field starts at the opposite value, so a load that did nothing
  // would fail. 5 reads as true like any bare name does. The last text does not mention flag,
  // which therefore keeps its false.
  for (const eCase& c : {eCase{"{flag}", false, true}, eCase{"{flag 0}", true, false}, eCase{"{flag 5}", false, true},
                         eCase{"{level 0}", false, false}}) {
    eSettings loaded;
    loaded.flag = c.before;
    Load(loaded, c.text);
    EXPECT_EQ(loaded.flag, c.after) << c.text;
  }
  EXPECT_EQ(DisplayText(settings, "flag"), "0");
}

TEST(Handlers, AFalseSwitchIsNotWrittenSoLoadingKeepsTheCurrentValue) {
  eSettings settings;
  settings.switchOn = true;
  const std::string on = Packed(settings);
  EXPECT_NE(on.find("{switch}"), std::string::npos);
  settings.switchOn = false;
  // Searches for the bare word, so an entry such as {switch 0} would fail here as well.
  EXPECT_EQ(Packed(settings).find("switch"), std::string::npos);

  eSettings loaded;
  loaded.switchOn = true;
  // The packed text has no switch entry, so the load has nothing to change it with. Only an
  // explicit 0, as in the next load, turns it off.
  Load(loaded, Packed(settings));
  EXPECT_TRUE(loaded.switchOn);
  Load(loaded, "{switch 0}");
  EXPECT_FALSE(loaded.switchOn);
  Load(loaded, on);
  EXPECT_TRUE(loaded.switchOn);
}

TEST(Handlers, EnumeratedIntsTravelByEntryNameAndShowInvalidValues) {
  eSettings settings;
  settings.level = 2;
  EXPECT_NE(Packed(settings).find("{level high}"), std::string::npos);
  EXPECT_EQ(DisplayText(settings, "level"), "high");

  // The table ends at index 2, so 5 names no entry. The field keeps the number, and only the text
  // shows that it is invalid.
  settings.level = 5;
  EXPECT_EQ(DisplayText(settings, "level"), "{invalid}");
  EXPECT_NE(Packed(settings).find("{level}"), std::string::npos);  // a value outside the list writes nothing
  settings.level = -1;
  EXPECT_EQ(DisplayText(settings, "level"), "{invalid}");

  struct eCase {
    const char* text;
    int level;
  };
  // The field starts at 1, so a result of -1 shows that an unknown name is stored as -1 and not
  // ignored. Names are matched with their case, hence High fails where high gives 2. A number is
  // taken as the index itself, and a missing value also gives -1, so the {level} packed for 5
  // above would load as -1.
  for (const eCase& c : {eCase{"{level high}", 2}, eCase{"{level \"low\"}", 0}, eCase{"{level \"ultra\"}", -1},
                         eCase{"{level High}", -1}, eCase{"{level 1}", 1}, eCase{"{level}", -1}}) {
    eSettings loaded;
    Load(loaded, c.text);
    EXPECT_EQ(loaded.level, c.level) << c.text;
  }
}

TEST(Handlers, StringKeyListsWriteOneQuotedTextPerLine) {
  eSettings settings;
  settings.flag = false;
  EXPECT_NE(Packed(settings).find("\r\n{names}\r\n"), std::string::npos) << "an empty list writes an empty block";
  settings.names = {eStringKey("alpha"), eStringKey("two words")};
  const std::string text = Packed(settings);
  // Items are quoted even when they are single words, unlike the level names, and each has its own
  // line indented by a tab.
  EXPECT_NE(text.find("\r\n{names\r\n\t\"alpha\"\r\n\t\"two words\"\r\n}\r\n"), std::string::npos) << text;
  // The listing joins the items with spaces, so the boundary inside "two words" is lost there.
  // Only the packed text can be read back into items.
  EXPECT_EQ(DisplayText(settings, "names"), "alpha two words");

  eSettings loaded;
  // A leftover item shows that loading replaces the list: the size must be 2 afterwards, not 3.
  loaded.names = {eStringKey("stale")};
  Load(loaded, text);
  ASSERT_EQ(loaded.names.size(), 2u);
  EXPECT_EQ(loaded.names[1].GetText(), "two words");

  // Through a value: the blob of the list type.
  DDA::eValue value;
  ASSERT_TRUE(DDA::Get(settings, ePath("names"), value, &typeid(std::vector<eStringKey>)));
  std::vector<eStringKey> keys;
  DDA::UnpackStringKeys(value, keys);
  EXPECT_EQ(keys, settings.names);
  // Now one item shorter than the list in loaded, so the set must also drop the surplus item.
  keys.pop_back();
  DDA::PackStringKeys(keys, value);
  ASSERT_TRUE(DDA::Set(loaded, ePath("names"), value, &typeid(std::vector<eStringKey>)));
  EXPECT_EQ(loaded.names, keys);
}

TEST(Handlers, TheEchoBitReturnsTheValueAsItIsNowHeld) {
  eSettings settings;
  DDA::eListEntry entry;
  entry.path.Assign("tag");
  // A tag holds its text in lower case, so what is stored differs from what was sent. That
  // difference makes the echo visible in the entry's value.
  entry.value.PackStr("MiXed Case", &typeid(eTag));
  ASSERT_TRUE(DDA::SetFromEditor(settings, entry));
  EXPECT_EQ(settings.tag.GetText(), "mixed case");
  EXPECT_STREQ(entry.value.UnpackStr(&typeid(eTag)), "mixed case");

  // Without the echo bit the value stays as the caller made it.
  DDA::eValue value;
  value.PackStr("Other", &typeid(eTag));
  ASSERT_TRUE(DDA::Set(settings, ePath("tag"), value, &typeid(eTag)));
  EXPECT_EQ(settings.tag.GetText(), "other");
  EXPECT_STREQ(value.UnpackStr(&typeid(eTag)), "Other");

  // A set reports the change to the declaring code.
  struct eWatcher : DDA::eServer {
    void DDA_Handle() override {
      // Parameter returns true when a set has changed the field, which lets a handler react after
      // the value is already in place. A load stores the value without this report.
      if (DDA::Parameter<int>("count", &count)) ++changes;
    }
    int count = 0, changes = 0;
  } watcher;
  DDA::eListEntry countEntry;
  countEntry.path.Assign("count");
  countEntry.value.Set(12);
  ASSERT_TRUE(DDA::SetFromEditor(watcher, countEntry));
  EXPECT_EQ(watcher.count, 12);
  EXPECT_EQ(watcher.changes, 1);
  DDATests::Load(watcher, "{count 3}");
  EXPECT_EQ(watcher.changes, 1) << "reading from a file is not a set";
}

TEST(Handlers, TheAccessorRaisesForAMissingPropertyOnFirstUseOnly) {
  eSettings settings;
  DDA::eParameter<int> missing(&settings, "video/full_screen");  // nothing raised here
  // The lookup happens here and not in the constructor. The class name in the message is what a
  // server reports when it does not override GetServerName.
  EXPECT_EQ(FatalMessage([&] { missing.Get(); }), "Property \"video/full_screen\" not found in class \"DDA server\"");
  EXPECT_EQ(FatalMessage([&] { missing.Set(1); }), "Property \"video/full_screen\" not found in class \"DDA server\"");

  DDA::eParameter<int> level(&settings, "level");
  // This first read fills the accessor's cache with 1, which is why the direct write on the next
  // line goes unnoticed.
  EXPECT_EQ(level.Get(), 1);
  settings.level = 0;
  EXPECT_EQ(level.Get(), 1) << "the cache does not see changes made by other means";
  // Setting through the accessor updates both sides: the field goes from 0 to 2 and the cache from
  // 1 to 2.
  level.Set(2);
  EXPECT_EQ(settings.level, 2);
  EXPECT_EQ(level.Get(), 2);

  DDA::eParameter<bool> flag(&settings, "flag");
  flag.Set(false);
  EXPECT_FALSE(settings.flag);
}

// Query forms leave the assignment to the caller, which reacts to it.
class eQueried : public DDA::eServer {
 public:
  // The queries return true only when a value is coming in, and they answer get and pack on their
  // own. Unlike the result of Parameter, a load counts as an incoming value here too.
  void DDA_Handle() override {
    if (DDA::SwitchParameterQuery("visible", &visible)) {
      bool value = visible;
      // Despite its name this fills the local variable from the incoming value. The field stays
      // untouched until the comparison below has seen both.
      DDA::SetBool(value);
      if (value != visible) {
        visible = value;
        ++visibilityChanges;
      }
    }
    if (DDA::StringParameterQuery("title", &title)) {
      std::string value = title;
      DDA::SetString(value);
      // There is no comparison here, so each incoming text gains brackets: setting "[a]" would
      // give "[[a]]".
      title = "[" + value + "]";
    }
  }
  bool visible = false;
  int visibilityChanges = 0;
  std::string title = "none";
};

TEST(Handlers, QueryFormsServeGetAndPackAndHandTheSetToTheCaller) {
  eQueried queried;
  queried.visible = true;
  // The title comes out without brackets, which shows that packing did not enter the assignment
  // branch.
  EXPECT_EQ(Packed(queried), "\r\n{visible}\r\n{title none}\r\n");

  eQueried loaded;
  Load(loaded, "{visible}{title \"two words\"}");
  EXPECT_TRUE(loaded.visible);
  EXPECT_EQ(loaded.visibilityChanges, 1);
  EXPECT_EQ(loaded.title, "[two words]");

  DDA::eValue value;
  value.Set(false);
  ASSERT_TRUE(DDA::Set(loaded, ePath("visible"), value, &typeid(bool)));
  EXPECT_FALSE(loaded.visible);
  EXPECT_EQ(loaded.visibilityChanges, 2);
  ASSERT_TRUE(DDA::Get(loaded, ePath("title"), value, &typeid(std::string)));
  EXPECT_STREQ(value.UnpackStr(&typeid(std::string)), "[two words]");
}

TEST(Handlers, AValueOfAnotherTypeLeavesFieldsAloneOrEmptiesTexts) {
  // Has to stay alive for both mismatched sets below.
  DDATests::eChecksOff off;
  eSettings settings;
  settings.tag = eTag("kept");
  DDA::eValue number;
  number.Set(3.5f);
  // The set reports success because the property was found, even though a float cannot go into the
  // int, which keeps its 1. The tag below reacts differently and loses its text.
  EXPECT_TRUE(DDA::Set(settings, ePath("level"), number, nullptr));
  EXPECT_EQ(settings.level, 1);
  EXPECT_TRUE(DDA::Set(settings, ePath("tag"), number, nullptr));
  EXPECT_TRUE(settings.tag.IsEmpty());
}

// A resource name kept in a plain string, set through the split form.
class eModelHolder : public DDA::eServer {
 public:
  void DDA_Handle() override {
    // None means that the current request wants nothing from this property, so there is no
    // operation to look up.
    if (DDA::DeclareParameter("model", &typeid(eResourceName), DDA::eParamHints()) == DDA::eOperation::None) return;
    DDA::eOperation* operation = DDA::CurrentOperation();
    // Must come before the code is read. The field is handed over only in the Set branch, so the
    // load in the test below arrives there as well.
    operation->Resolve();
    if (operation->code == DDA::eOperation::Set) DDA::HandleResourceNameParameter(model);
  }
  std::string model = "unset";
};

TEST(Handlers, AResourceNameInAStringIsReadAsWrittenAndSetInLowerCase) {
  eModelHolder holder;
  Load(holder, "{model \"/Models/Tank.MDL\"}");
  EXPECT_EQ(holder.model, "/Models/Tank.MDL");

  DDA::eValue value;
  value.PackStr("/Models/Tank.MDL", &typeid(eResourceName));
  ASSERT_TRUE(DDA::Set(holder, ePath("model"), value, &typeid(eResourceName)));
  EXPECT_EQ(holder.model, "/models/tank.mdl");

  DDATests::eChecksOff off;
  // The text is packed as a plain string, not as a resource name. As with the tag above, the
  // mismatch empties the field and does not keep the old name.
  value.PackStr("/other.mdl", &typeid(std::string));
  ASSERT_TRUE(DDA::Set(holder, ePath("model"), value, nullptr));
  EXPECT_EQ(holder.model, "");
}

// Texts and tags holding letters of the code page that the reader does not
// take into names are quoted, so the saved file loads with the same bytes.
TEST(Handlers, TextsAndTagsWithUpperHalfLettersReadBackAsWritten) {
  class eWords : public DDA::eServer {
   public:
    void DDA_Handle() override {
      DDA::Parameter<std::string>("text", &text);
      DDA::Parameter<eTag>("tag", &tag);
    }
    std::string text;
    eTag tag;
  };
  // The literal with \xAA is split because the b after it is a hex digit and would otherwise
  // become part of the escape.
  for (const char* word : {"caf\x8A", "\x9F" "x", "a\xAA" "b", "\xE9t\xE9"}) {
    SCOPED_TRACE(word);
    eWords words;
    words.text = word;
    words.tag = eTag(word);
    eWords loaded;
    Load(loaded, Packed(words));
    EXPECT_EQ(loaded.text, word);
    // Compared with the packed tag and not with word, since a tag may change the case of its text.
    EXPECT_EQ(loaded.tag.GetText(), words.tag.GetText());
  }
}

TEST(ValueBuffer, ShortTextsStayInPlaceAndLongOnesMoveToTheHeap) {
  DDA::eValueBuffer buffer("twenty-six characters long");  // 26 + terminator
  EXPECT_TRUE(buffer.IsInPlace());
  EXPECT_EQ(buffer.Size(), 27u);
  // This text needs 29 bytes with its terminator, more than the 27 that still fitted in place.
  buffer.Assign("twenty-seven characters long");
  EXPECT_FALSE(buffer.IsInPlace());
  EXPECT_STREQ(buffer.c_str(), "twenty-seven characters long");
  buffer.Assign("short");  // the heap block is large enough and kept
  EXPECT_FALSE(buffer.IsInPlace());
  EXPECT_STREQ(buffer.c_str(), "short");
  // Unlike Assign, AssignString gives up the heap block when the text fits in place.
  buffer.AssignString("short");
  EXPECT_TRUE(buffer.IsInPlace());
  // Source and target overlap, so the buffer must not drop or overwrite its text before reading
  // it. Skipping two characters of "short" leaves "ort".
  buffer.Assign(buffer.c_str() + 2);  // a text from the buffer itself
  EXPECT_STREQ(buffer.c_str(), "ort");

  DDA::eValueBuffer copy(DDA::eValueBuffer("a long text that lives on the heap"));
  DDA::eValueBuffer assigned;
  assigned = copy;
  EXPECT_STREQ(assigned.c_str(), "a long text that lives on the heap");
  // Releasing one buffer must leave the other's text intact, so the assignment has to copy the
  // characters. A released buffer still gives an empty string, not null.
  copy.Release();
  EXPECT_STREQ(copy.c_str(), "");
  EXPECT_STREQ(assigned.c_str(), "a long text that lives on the heap");
}

}  // namespace
