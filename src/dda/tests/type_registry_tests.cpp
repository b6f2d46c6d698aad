/*
 * These tests pin down how the DDA layer moves values between typed storage, display text and
 * property blocks. Most of them push a text through FromString into an eValue and read it back
 * with ToString, or call one pack, unpack or text function directly and compare the exact output.
 * The converters are looked up in one process-wide registry by the value's type, so type names and
 * the type-check switch that a test changes stay changed for the tests after it. Texts returned by
 * ToString live in reused per-thread slots, so a test that needs one after a later conversion
 * copies it first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "core/error.h"
#include "core/rect.h"
#include "core/rgba_color.h"
#include "core/shared_buffer.h"
#include "core/tag.h"
#include "core/tags.h"
#include "dda/server.h"
#include "dda/server_value.h"
#include "dda/shared_string.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_packing.h"
#include "dda/value_text.h"
#include "io/resource_name.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "reflection_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"
#include "testsupport/scripted_message_box.h"

namespace {

using CoreTests::FatalMessage;
using DDA::eParamHints;
using DDA::eValue;
using IoTests::eTextReader;
using IoTests::Written;

// No converter is ever registered for this type, so it stands for the failing lookup; registering
// it anywhere would break the tests that use it.
struct eUnregisteredThing {
  int x;
};

// The type has to be set before the text is converted, because FromString picks its converter by
// the type the value already carries.
eValue Typed(const std::type_info& type, const char* text) {
  eValue value;
  value.SetType(&type);
  DDA::FromString(value, text);
  return value;
}

// The enumerated int of the tests: three words, shown, written and read by
// name.
using DDATests::kQualities;
// The stored int is a position in the word table, so 2 reads as "high". Free text is switched off
// here because the word is shown only then; IntTextsFollowTheValuesHints turns it on and gets the
// number instead.
eParamHints QualityHints() {
  eParamHints hints;
  hints.SetStringTable(kQualities)
      .SetListMode(eParamHints::ListIndex)
      .SetFlag(eParamHints::FlagBound, true)
      .SetFlag(eParamHints::FlagFreeText, false);
  return hints;
}

// Writes one property block the way packing does: "{name", the value, "}".
std::string PropertyBlock(const std::function<void(eSDLWriter&)>& value) {
  return Written([&](eSDLWriter& writer) {
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.Stream().WriteIdent("level", -1);
    value(writer);
    writer << eSDLWriter::EndBlock;
  });
}

TEST(TypeRegistry, TheTwelveBuiltInTypesComeFirstInOrder) {
  const std::vector<const std::type_info*> expected = {
      &typeid(bool), &typeid(int),     &typeid(float),         &typeid(std::string),
      &typeid(eTag), &typeid(eString), &typeid(eResourceName), &typeid(tPoint2<int>),
      &typeid(Vec2), &typeid(Vec3),    &typeid(eRGBAColor),    &typeid(std::vector<eStringKey>)};
  const std::vector<DDA::eTypeConverters>& registered = DDA::GetRegisteredTypes();
  // More types than these twelve may be registered, so only the start of the list is checked. The
  // assertion stops the test before a short list would be indexed past its end.
  ASSERT_GE(registered.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(*registered[i].type == *expected[i]) << "entry " << i;
    // Comparing addresses shows that the lookup answers with the registry's own entry and not with
    // a copy.
    EXPECT_EQ(DDA::FindTypeConverters(expected[i]), &registered[i]);
  }
  EXPECT_EQ(DDA::FindTypeConverters(&typeid(eUnregisteredThing)), nullptr);
  EXPECT_EQ(DDA::FindTypeConverters(nullptr), nullptr);
}

TEST(TypeRegistry, RegisteringATypeTwiceIsFatal) {
  const size_t before = DDA::GetRegisteredTypes().size();
  // The duplicate is refused by type alone, even though the converters passed are null, and the
  // unchanged count proves that no second entry was left behind.
  EXPECT_EQ(FatalMessage([] { DDA::RegisterType(&typeid(int), nullptr, nullptr); }), "Type already registered");
  EXPECT_EQ(DDA::GetRegisteredTypes().size(), before);
}

TEST(TypeRegistry, EveryBuiltInTypeConvertsFromTextAndBack) {
  struct eCase {
    const std::type_info& type;
    const char* text;
    const char* expected;
  };
  // Several rows do not come back as they went in. A bool text that is no number counts as true,
  // so even "no" gives 1, while "0.5" and the empty text give 0. Tags and resource names are
  // lowercased, backslashes become slashes, missing vector components become 0, and a color given
  // as "0x12345678" loses its prefix unless it has a name such as "red".
  const eCase cases[] = {
      {typeid(bool), "1", "1"},
      {typeid(bool), "0.5", "0"},
      {typeid(bool), "no", "1"},
      {typeid(bool), "", "0"},
      {typeid(int), "0X1f", "31"},
      {typeid(int), "-12", "-12"},
      {typeid(float), "0.123456", "0.1235"},
      {typeid(float), "2", "2"},
      {typeid(std::string), "Some Text", "Some Text"},
      {typeid(std::string), "", ""},
      {typeid(eTag), "Hello_World", "hello_world"},
      {typeid(eString), "Portrait", "Portrait"},
      {typeid(eString), "", ""},
      {typeid(eResourceName), "Set\\Breed\\A.SET", "set/breed/a.set"},
      {typeid(tPoint2<int>), "3 -4", "3 -4"},
      {typeid(tPoint2<int>), "7", "7 0"},
      {typeid(Vec2), "1.5 2", "1.5 2"},
      {typeid(Vec3), "1 2.5 -3", "1 2.5 -3"},
      {typeid(Vec3), "0.25", "0.25 0 0"},
      {typeid(eRGBAColor), "red", "red"},
      {typeid(eRGBAColor), "0x12345678", "12345678"},
      {typeid(std::vector<eStringKey>), " North  east ", "north east"},
      {typeid(std::vector<eStringKey>), "", ""},
  };
  for (const eCase& c : cases) {
    const eValue value = Typed(c.type, c.text);
    EXPECT_TRUE(*value.GetType() == c.type);
    EXPECT_STREQ(DDA::ToString(value), c.expected) << DDA::TypeName(&c.type) << " from \"" << c.text << "\"";
  }
}

// A text whose number is no finite float (past the float range, an
// infinity, not a number) is refused: the value keeps what it held, and one
// warning quotes the text under the name of the value being converted. A
// number that is finite, however small, still converts.
TEST(TypeRegistry, ATextPastTheFloatRangeIsRefusedAndTheValueKept) {
  // Exactly one of the last two fields is set in a row. The loop tests `kept` only for null, to
  // choose the branch, and compares the refused value with the text taken just before the
  // conversion.
  struct eCase {
    const std::type_info& type;
    const char* text;
    const char* kept;  // null: converted, to `converted`
    const char* converted;
  };
  // The largest float is about 3.4e38, so 3e38 converts and 1e39 does not, while 1e-50 is too
  // small for a float and becomes 0. One bad component refuses the whole vector: "1 2 1e40" must
  // not leave 1 and 2 behind.
  const eCase cases[] = {
      {typeid(float), "1e39", "2.5", nullptr},         {typeid(float), "-1e39", "2.5", nullptr},
      {typeid(float), "inf", "2.5", nullptr},          {typeid(float), "-INFINITY", "2.5", nullptr},
      {typeid(float), "nan", "2.5", nullptr},          {typeid(float), "1e-50", nullptr, "0"},
      {typeid(float), "3e38", nullptr, "3e+38"},       {typeid(Vec2), "1 inf", "2.5 1", nullptr},
      {typeid(Vec2), "nan 0", "2.5 1", nullptr},       {typeid(Vec3), "1 2 1e40", "2.5 1 0", nullptr},
      {typeid(Vec3), "-7 0.5 2", nullptr, "-7 0.5 2"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(std::string(DDA::TypeName(&c.type)) + " from \"" + c.text + "\"");
    eValue value = Typed(c.type, c.type == typeid(float) ? "2.5" : "2.5 1 0");
    // A copy is needed, since the later ToString call for the same type reuses the slot the
    // returned pointer refers to.
    const std::string before = DDA::ToString(value);
    // Capturing starts after the seed value is converted, so the count below covers the tested
    // conversion alone.
    CoreTests::eWarnings warnings;
    DDA::FromString(value, c.text, "limits/altitude");
    if (c.kept) {
      EXPECT_EQ(DDA::ToString(value), before);
      // This one is an assertion because the next line reads the first warning.
      ASSERT_EQ(warnings.Lines().size(), 1u);
      const std::string& line = warnings.Lines()[0];
      EXPECT_NE(line.find("Number out of range!"), std::string::npos) << line;
      EXPECT_NE(line.find(c.text), std::string::npos) << line;
      EXPECT_NE(line.find("limits/altitude"), std::string::npos) << line;
    } else {
      EXPECT_STREQ(DDA::ToString(value), c.converted);
      EXPECT_TRUE(warnings.Lines().empty());
    }
  }
}

TEST(TypeRegistry, ValuesHoldTheirPlainBytes) {
  bool flag = false;
  EXPECT_TRUE(Typed(typeid(bool), "yes").Get(flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(Typed(typeid(bool), "yes").Size(), 1u);
  int number = 0;
  EXPECT_TRUE(Typed(typeid(int), "0x10").Get(number));
  EXPECT_EQ(number, 16);
  EXPECT_EQ(Typed(typeid(Vec3), "1 2 3").Size(), 12u);
  // The text is read from a temporary value, which lives until the end of the whole statement, so
  // the comparison is done before its storage goes away.
  EXPECT_STREQ(Typed(typeid(eTag), "MiXed").UnpackStr(&typeid(eTag)), "mixed");
  EXPECT_STREQ(Typed(typeid(eResourceName), "A\\B.txt").UnpackStr(&typeid(eResourceName)), "a/b.txt");
}

TEST(TypeRegistry, IntTextsFollowTheValuesHints) {
  eValue value;
  value.Set(31);
  value.hints.SetFlag(eParamHints::FlagHex, true);
  EXPECT_STREQ(DDA::ToString(value), "0x1f");

  // Assigning a fresh set of hints drops the hex flag set above, so the words are not mixed with
  // hex output.
  value.hints = QualityHints();
  value.Set(2);
  EXPECT_STREQ(DDA::ToString(value), "high");
  // The table has positions 0 to 2. A number past the end and a negative one must both give the
  // marker text instead of reading outside the table.
  value.Set(5);
  EXPECT_STREQ(DDA::ToString(value), "{invalid}");
  value.Set(-1);
  EXPECT_STREQ(DDA::ToString(value), "{invalid}");

  // List mode 2 alone writes names but shows numbers.
  value.hints.SetFlag(eParamHints::FlagFreeText, true);
  value.Set(2);
  EXPECT_STREQ(DDA::ToString(value), "2");
}

TEST(TypeRegistry, EachConverterKeepsItsLastTextPerThread) {
  eValue one, two, half;
  one.Set(1);
  two.Set(2);
  half.Set(0.5f);
  // The raw pointer is kept on purpose across the int conversions below, to show that they write
  // to a different slot.
  const char* floatText = DDA::ToString(half);
  DDA::ToString(one);
  const char* second = DDA::ToString(two);
  EXPECT_STREQ(second, "2");
  EXPECT_STREQ(floatText, "0.5");  // another converter's slot is untouched

  std::string other;
  std::thread([&] {
    eValue seven;
    seven.Set(7);
    // The text is copied inside the thread, as a per-thread slot cannot be relied on once its
    // thread has ended. The join makes the copy visible before it is checked.
    other = DDA::ToString(seven);
  }).join();
  EXPECT_EQ(other, "7");
  EXPECT_STREQ(second, "2");  // another thread's call has its own slot
}

TEST(TypeRegistry, ConvertingAnUnregisteredTypeIsFatalAndNamesTheType) {
  eValue value;
  value.Set(eUnregisteredThing{1});
  const std::string toText = FatalMessage([&] { DDA::ToString(value); });
  // Finding the text at position 0 makes this a prefix check. What follows is the platform's
  // spelling of the type, which differs between compilers, so only the bare name is searched for
  // in it.
  EXPECT_EQ(toText.rfind("DDA::ToString() failed: unregistered type ", 0), 0u) << toText;
  EXPECT_NE(toText.find("eUnregisteredThing"), std::string::npos) << toText;

  const std::string fromText = FatalMessage([&] { DDA::FromString(value, "1"); });
  EXPECT_EQ(fromText.rfind("DDA::FromString() failed: unregistered type ", 0), 0u) << fromText;

  // A default-constructed value has no type at all, which is reported as "unknown" and is just as
  // fatal.
  EXPECT_EQ(FatalMessage([] { DDA::ToString(eValue()); }), "DDA::ToString() failed: unregistered type unknown");
}

TEST(TypeRegistry, TypeNamesUseTheNameListThenThePlatformsName) {
  EXPECT_EQ(DDA::TypeName(nullptr), "unknown");
  EXPECT_EQ(DDA::TypeName(&typeid(std::string)), "string");
  EXPECT_EQ(DDA::TypeName(&typeid(int)), "int");
  EXPECT_EQ(DDA::TypeName(&typeid(Vec3)), "Vec3");
  EXPECT_EQ(DDA::TypeName(&typeid(tPoint2<int>)), "tPoint2<int>");
}

TEST(TypeRegistry, ARegisteredDisplayNameIsAnsweredAndTheFirstNameOfATypeStays) {
  // A type local to this test cannot have been given a name elsewhere, so the first registration
  // here really is its first.
  struct eNamedThing {};
  DDA::RegisterTypeName("eNamedThing", &typeid(eNamedThing));
  DDA::RegisterTypeName("eOtherName", &typeid(eNamedThing));
  // The built-in name is already in place, so this attempt changes nothing and other tests can
  // still expect "string".
  DDA::RegisterTypeName("text", &typeid(std::string));
  EXPECT_EQ(DDA::TypeName(&typeid(eNamedThing)), "eNamedThing");
  EXPECT_EQ(DDA::TypeName(&typeid(std::string)), "string");
}

TEST(TypeRegistry, TypeChecksRaiseTheMismatchOrAnswerFalseWhenSwitchedOff) {
  EXPECT_TRUE(DDA::CheckType("Unpack", &typeid(int), &typeid(int)));
  EXPECT_EQ(FatalMessage([] { DDA::CheckType("UnpackStr", &typeid(std::string), nullptr); }),
            "Type mismatch when UnpackStr\nRequired type: 'string'\nEncounted type: 'unknown'");
  EXPECT_EQ(
      FatalMessage([] { DDA::CheckPropertyType("get property", "video/full_screen", &typeid(bool), &typeid(int)); }),
      "Type mismatch when get property \"video/full_screen\"\nRequired type: 'bool'\nEncounted type: 'int'");

  // The switch is global and must be turned on again below. The checks in between are
  // expectations, not assertions, so a failure among them does not skip that step.
  DDA::SetTypeChecks(false);
  // The scripted boxes record whatever would be shown, so the last check can prove that a mismatch
  // stays silent while checks are off.
  TestSupport::eScriptedMessageBox boxes;
  EXPECT_FALSE(DDA::CheckType("Unpack", &typeid(int), &typeid(float)));
  EXPECT_FALSE(DDA::CheckType("Unpack", nullptr, nullptr));  // both types must be given
  EXPECT_FALSE(DDA::CheckPropertyType("set property", "x", &typeid(int), nullptr));
  DDA::SetTypeChecks(true);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(TypeRegistry, TheNotFoundTextNamesWhatTheNameAndTheClass) {
  DDA::eServer server;
  EXPECT_EQ(DDA::FormatNotFound("Property", server, "video/full_screen"),
            "Property \"video/full_screen\" not found in class \"DDA server\"");
}

TEST(ValueText, StringsAndNumbersFillTheSlot) {
  SharedBuffer slot;
  DDA::StringToText("text", &slot, eParamHints::Default());
  EXPECT_STREQ(slot.c_str(), "text");
  // An empty text replaces "text" from the step before, and the tests here recognise such an
  // emptied slot by IsShared.
  DDA::StringToText("", &slot, eParamHints::Default());
  EXPECT_TRUE(slot.IsShared());
  DDA::IntToText(-5, &slot, eParamHints::Default());
  EXPECT_STREQ(slot.c_str(), "-5");
  // Hex output shows the 32 bits as an unsigned number, so -1 appears as eight f digits and not
  // with a minus sign.
  DDA::IntToText(-1, &slot, eParamHints(eParamHints::FlagHex, true));
  EXPECT_STREQ(slot.c_str(), "0xffffffff");
  DDA::IntToText(1, nullptr, eParamHints::Default());  // no slot: nothing to fill
}

// A nested object with a one-line summary.
class eSummarised : public DDA::eServer {
 public:
  // ServerToText gets its text through this override; a plain eServer supplies none and leaves the
  // slot empty.
  void GetText(SharedBuffer& text, DDA::eOperation*) override { text.Assign("3 soldiers"); }
};

TEST(ValueText, NestedObjectsShowTheirSummaryAndNullShowsNothing) {
  SharedBuffer slot("stale");
  eSummarised summarised;
  DDA::ServerToText(&summarised, &slot, eParamHints::Default());
  EXPECT_STREQ(slot.c_str(), "3 soldiers");
  DDA::eServer plain;
  DDA::ServerToText(&plain, &slot, eParamHints::Default());
  EXPECT_TRUE(slot.IsShared());
  // The slot is filled again so that the null case has to clear it itself and cannot pass on the
  // result of the step before.
  slot.Assign("stale");
  DDA::ServerToText(nullptr, &slot, eParamHints::Default());
  EXPECT_TRUE(slot.IsShared());
}

TEST(ValuePacking, AnUnsetNestedObjectReadsNothing) {
  // The input holds just the closing brace, so the check for it succeeds only if neither unpack
  // call has consumed a token.
  eTextReader reader("}");
  DDA::eServer* none = nullptr;
  DDA::UnpackServerIfSet(*reader, &none, eParamHints::Default());
  DDA::UnpackServer(*reader, nullptr, eParamHints::Default());
  reader->ExpectBlockEnd();
  EXPECT_EQ(Written([](eSDLWriter& writer) { DDA::PackServer(writer, nullptr, eParamHints::Default()); }), "");
}

TEST(ValuePacking, ATrueSwitchIsItsNameAloneAndFalseIsWrittenAsZero) {
  const std::string on = PropertyBlock([](eSDLWriter& writer) { DDA::PackBool(writer, true, eParamHints::Default()); });
  const std::string off =
      PropertyBlock([](eSDLWriter& writer) { DDA::PackBool(writer, false, eParamHints::Default()); });
  EXPECT_EQ(on, "{level}");
  EXPECT_EQ(off, "{level 0}");

  // A missing number means true, matching the bare name that packing writes for true, and any
  // number other than 0, such as 3, is true as well.
  for (const auto& [text, expected] : {std::pair{"}", true}, {"0}", false}, {"3}", true}}) {
    eTextReader reader(text);
    // Starting from the opposite of the expected result makes a call that leaves the value alone
    // fail.
    bool value = !expected;
    DDA::UnpackBool(*reader, value, eParamHints::Default());
    EXPECT_EQ(value, expected) << text;
    reader->ExpectBlockEnd();  // a missing number reads nothing
  }
}

TEST(ValuePacking, EnumeratedIntsAreWrittenAndReadByName) {
  const eParamHints hints = QualityHints();
  EXPECT_EQ(PropertyBlock([&](eSDLWriter& writer) { DDA::PackInt(writer, 2, hints); }), "{level high}");
  // A number without a word is written as no value at all. Reading such an empty block gives -1,
  // so 5 does not survive being written and read back.
  EXPECT_EQ(PropertyBlock([&](eSDLWriter& writer) { DDA::PackInt(writer, 5, hints); }), "{level}");
  EXPECT_EQ(PropertyBlock([&](eSDLWriter& writer) { DDA::PackInt(writer, -1, hints); }), "{level}");
  EXPECT_EQ(PropertyBlock([&](eSDLWriter& writer) { DDA::PackInt(writer, 2, eParamHints::Default()); }), "{level 2}");

  struct eCase {
    const char* text;
    int expected;
  };
  // Words match by exact case, quoted or bare, so "High" gives -1. A plain number is taken as the
  // position itself, which keeps "1" readable as "medium".
  for (const eCase& c : {eCase{"high}", 2}, eCase{"\"medium\"}", 1}, eCase{"\"ultra\"}", -1}, eCase{"High}", -1},
                         eCase{"1}", 1}, eCase{"}", -1}}) {
    eTextReader reader(c.text);
    // No row expects 99, so a result that was never assigned shows up.
    int value = 99;
    DDA::UnpackInt(*reader, value, hints);
    EXPECT_EQ(value, c.expected) << c.text;
    reader->ExpectBlockEnd();  // a token that is no word is left for the caller
  }
}

TEST(ValuePacking, AListEntryThatIsNoIdentifierIsQuoted) {
  static const char* const kRates[] = {"11_khz", "22 khz", nullptr};
  eParamHints hints;
  hints.SetStringTable(kRates).SetListMode(eParamHints::ListIndex);
  // The first entry starts with a digit and the second contains a space, so neither could be read
  // back as one bare word.
  EXPECT_EQ(PropertyBlock([&](eSDLWriter& writer) { DDA::PackInt(writer, 0, hints); }), "{level \"11_khz\"}");
  EXPECT_EQ(PropertyBlock([&](eSDLWriter& writer) { DDA::PackInt(writer, 1, hints); }), "{level \"22 khz\"}");
}

TEST(ValuePacking, StringsAreBareWhenTheyReadBackAsTheSameWord) {
  struct eCase {
    std::string text;
    const char* block;
  };
  // Nine digits stay bare and ten are quoted. The empty string needs its quotes too, since without
  // them the block would look as if it had no value.
  for (const eCase& c : {eCase{"north", "{level north}"}, eCase{"123456789", "{level 123456789}"},
                         eCase{"1234567890", "{level \"1234567890\"}"}, eCase{"two words", "{level \"two words\"}"},
                         eCase{"", "{level \"\"}"}, eCase{"9lives", "{level \"9lives\"}"}}) {
    EXPECT_EQ(PropertyBlock([&](eSDLWriter& writer) { DDA::PackString(writer, c.text, eParamHints::Default()); }),
              c.block);
  }
}

}  // namespace
