/*
 * Exercises a set of bits whose text form is the names of its set bits, first on its own and then
 * as a property of a server. The property tests go through the block text, through CopyProperties
 * and through Get and Set by path. Two enumerations supply the names, one used with a one-byte set
 * and one with a 32-bit set, so the upper limits of both are covered.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dda/bitset_with_names.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::FatalMessage;
using DDA::ePath;
using DDATests::Load;
using DDATests::Packed;

// The values are bit positions, not masks: Knife = 5 stands for 0x20. Far = 40 has no bit in a
// one-byte set.
enum eStroke : int32_t { Fist = 0, Leg = 1, Butt = 2, Knife = 5, Basic = 6, Far = 40 };
enum eSignal : int32_t { Sound = 7, Top = 31 };

}  // namespace

// The specialization has to stand before the first use that needs the names, which is why the
// unnamed namespace is closed and reopened around it.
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
  // 0x40 is bit 6, Basic.
  eStrokes strokes{0x40};
};

TEST(BitsetWithNames, TheTextIsTheNamesOfTheSetBitsAndReplacesTheWholeSet) {
  struct eCase {
    const char* text;
    unsigned bits;
    const char* back;
  };
  // "FIST  Knife" gives bit 0 and bit 5, 0x01 + 0x20 = 0x21. Case, order, repeats and extra blanks
  // or tabs make no difference, and an unknown name is passed over while the names beside it still
  // count.
  const eCase cases[] = {
      {"basic", 0x40, "basic"},
      {"FIST  Knife", 0x21, "fist knife"},
      {"\tknife fist knife ", 0x21, "fist knife"},
      {"fist bogus", 0x01, "fist"},
      {"far", 0x00, ""},  // bit 40 does not fit a byte
      {"", 0x00, ""},
  };
  for (const eCase& c : cases) {
    // Starts with basic set, so a parse that only added bits would leave 0x40 behind and fail.
    eStrokes strokes(0x40);
    strokes.FromText(c.text);
    EXPECT_EQ(strokes.Get(), c.bits) << c.text;
    EXPECT_EQ(strokes.ToText(), c.back) << c.text;
  }
  eStrokes strokes;
  strokes.Set(Knife, true);
  strokes.Set(Far, true);
  EXPECT_TRUE(strokes.Test(Knife));
  EXPECT_FALSE(strokes.Test(Far));
  EXPECT_EQ(strokes.Get(), 0x20);

  eBitsetWithNames<uint32_t, eSignal> signals;
  signals.FromText("top sound");
  // Bit 31 and bit 7: 0x80000000 + 0x80. The text comes back in ascending order of bits, not in
  // the order it was given.
  EXPECT_EQ(signals.Get(), 0x80000080u);
  EXPECT_EQ(signals.ToText(), "sound top");
}

TEST(BitsetWithNames, APropertyIsWrittenAndReadAsNames) {
  eMelee melee;
  EXPECT_NE(Packed(melee).find("{strokes basic}"), std::string::npos) << Packed(melee);
  melee.strokes.Set(0x21);
  // Two names are quoted because the blank between them would otherwise split the value into two
  // tokens.
  EXPECT_NE(Packed(melee).find("{strokes \"fist knife\"}"), std::string::npos) << Packed(melee);

  struct eCase {
    const char* text;
    unsigned bits;
  };
  // The unquoted form arrives as two tokens; both must be consumed, or the second would raise the
  // unread data warning that the loop rules out.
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

  value.PackStr("leg butt", &typeid(eStrokes));
  ASSERT_TRUE(DDA::Set(melee, ePath("strokes"), value, &typeid(eStrokes)));
  // Leg is 0x02 and Butt 0x04; the default 0x40 is gone because a set replaces all bits.
  EXPECT_EQ(melee.strokes.Get(), 0x06);

  DDA::eValue text;
  text.PackStr("fist", &typeid(std::string));
  EXPECT_NE(FatalMessage([&] { DDA::Set(melee, ePath("strokes"), text, &typeid(std::string)); }).find("set property"),
            std::string::npos);
  {
    DDATests::eChecksOff off;
    DDA::eListEntry entry;
    entry.path.Assign("strokes");
    entry.value.PackStr("fist", &typeid(std::string));
    DDA::SetFromEditor(melee, entry);
    EXPECT_EQ(melee.strokes.Get(), 0x06) << "a value of another type leaves the set as it was";
  }
}

}  // namespace
