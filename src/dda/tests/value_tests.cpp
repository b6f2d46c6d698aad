/*
 * Checks how eValue stores, copies, compares and streams typed bytes, and how the string accessors
 * turn tokens into strings and back. The value tests work on the object directly: bytes go in
 * through Set, PackStr, Reserve or a stream and come out again under a type that has to match. The
 * accessor tests pair a text reader with a writer, so that what one produces the other can take
 * in. The last test joins both halves, sending one string property through a Get request into a
 * value and through Pack into text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/tag.h"
#include "core/tags.h"
#include "dda/dispatcher.h"
#include "dda/operation_record.h"
#include "dda/raw_accessors.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_packing.h"
#include "io/memory_stream.h"
#include "math/vec3.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "testsupport/scripted_message_box.h"

namespace {

using CoreTests::FatalMessage;
using DDA::eValue;
using DDATests::eChecksOff;
using IoTests::eTextReader;
using IoTests::Written;

eValue Float(float number) {
  eValue value;
  value.Set(number);
  return value;
}

// Vec3 holds three floats, 3 * 4 = 12 bytes, which is exactly the in-place limit; the two strings
// below stand on either side of it.
TEST(Value, TwelveBytesStayInPlaceAndLargerValuesMoveToTheHeap) {
  eValue vector;
  vector.Set(Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(vector.IsInPlace());
  EXPECT_EQ(vector.Size(), 12u);
  Vec3 out;
  EXPECT_TRUE(vector.Get(out));
  EXPECT_EQ(out.z, 3.0f);

  eValue text;
  text.PackStr("twelve chars", &typeid(std::string));  // 13 bytes with the terminator
  EXPECT_FALSE(text.IsInPlace());
  EXPECT_EQ(text.Size(), 13u);
  EXPECT_STREQ(text.UnpackStr(&typeid(std::string)), "twelve chars");

  // 11 characters and the terminator make 12 bytes, so this text still fits in place.
  eValue shorter;
  shorter.PackStr("eleven char", &typeid(std::string));
  EXPECT_TRUE(shorter.IsInPlace());
}

TEST(Value, AHeapBlockIsReusedWhileLargeEnoughAndReplacedWithoutItsBytesWhenNot) {
  eValue value;
  void* block = value.Reserve(40);
  std::memset(block, 'x', 40);
  // Once on the heap, even small sizes use the block.
  EXPECT_EQ(value.Reserve(4), block);
  EXPECT_FALSE(value.IsInPlace());
  EXPECT_EQ(value.Size(), 4u);
  // The size has dropped to 4, yet 40 bytes still fit: the block's capacity is kept apart from the
  // size in use.
  EXPECT_EQ(value.Reserve(40), block);

  // 100 bytes exceed the block of 40, so the old pointer in block must not be used after this
  // call.
  void* bigger = value.Reserve(100);
  EXPECT_EQ(value.Size(), 100u);
  std::memset(bigger, 'y', 100);  // the whole new block is ours to fill
  EXPECT_EQ(static_cast<const char*>(value.Data())[99], 'y');
}

TEST(Value, CopiesAndMovesCarryTheBytesTheTypeAndTheHints) {
  eValue original;
  original.PackStr("a text longer than twelve", &typeid(std::string));
  original.hints.SetFlag(DDA::eParamHints::FlagHex, true);

  eValue copy(original);
  // Two addresses mean two blocks, so neither value depends on the lifetime of the other.
  EXPECT_NE(copy.Data(), original.Data());
  EXPECT_TRUE(copy.Equals(original));
  EXPECT_TRUE(copy.hints.GetFlag(DDA::eParamHints::FlagHex));

  eValue moved(std::move(copy));
  EXPECT_STREQ(moved.UnpackStr(&typeid(std::string)), "a text longer than twelve");

  eValue assigned;
  // Starting from an int held in place makes the assignment change storage, type and size
  // together.
  assigned.Set(5);
  assigned = original;
  EXPECT_TRUE(assigned.Equals(original));
  // Both sides are the same object here; an assignment that released its block before copying
  // would lose the text.
  const eValue& same = assigned;
  assigned = same;  // self-assignment keeps the value
  EXPECT_STREQ(assigned.UnpackStr(&typeid(std::string)), "a text longer than twelve");
}

// Near 1 a difference of 0.000008 still counts as equal and one of 0.00002 does not. Zero and
// minus zero have different bits, so a plain byte comparison would fail the third case.
TEST(Value, FloatsCompareWithinATolerance) {
  struct eCase {
    float a, b;
    bool equal;
  };
  for (const eCase& c : {eCase{1.000004f, 1.000012f, true}, eCase{1.0f, 1.00002f, false}, eCase{0.0f, -0.0f, true},
                         eCase{-3.5f, -3.5f, true}}) {
    EXPECT_EQ(Float(c.a).Equals(Float(c.b)), c.equal) << c.a << " " << c.b;
  }
}

TEST(Value, OtherTypesCompareTypeAndBytes) {
  eValue one, otherOne, two, floatOne, text, longerText;
  one.Set(1);
  otherOne.Set(1);
  two.Set(2);
  floatOne.Set(1.0f);
  text.PackStr("ab", &typeid(std::string));
  longerText.PackStr("abc", &typeid(std::string));
  EXPECT_TRUE(one.Equals(otherOne));
  EXPECT_FALSE(one.Equals(two));
  // The number is the same, but int 1 and float 1.0f differ both in type and in bytes.
  EXPECT_FALSE(one.Equals(floatOne));
  EXPECT_FALSE(text.Equals(longerText));
  EXPECT_TRUE(eValue().Equals(eValue()));
}

TEST(Value, UnpackingAnotherTypeRaisesOrWithChecksOffLeavesTheDestination) {
  eValue value;
  value.Set(1.5f);
  int out = 7;
  {
    const CoreTests::eErrorFlagsCleared clearedAfter;
    TestSupport::eScriptedMessageBox boxes;
    EXPECT_THROW(value.Unpack(&out, &typeid(int), sizeof out), Error::eFatal);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open. The stored type is reported as the required one, the type asked
    // for as the other.
    EXPECT_EQ(
        boxes.Shown()[0].text.rfind("Type mismatch when Unpack\nRequired type: 'float'\nEncounted type: 'int'", 0), 0u);
  }
  // Holds to the end of the test: from here a mismatch is answered by a return value instead of a
  // raised error.
  eChecksOff off;
  EXPECT_FALSE(value.Unpack(&out, &typeid(int), sizeof out));
  EXPECT_EQ(out, 7);
  EXPECT_STREQ(value.UnpackStr(&typeid(std::string)), "");
}

TEST(Value, StreamsCarryTheWholeDataInAndOutWithoutACopy) {
  IO::eMemoryStream source(16);
  const char bytes[] = "0123456789abcdefghij";
  source.Write(bytes, 20);
  eValue value;
  // The stream is not rewound after the write, and its 20 bytes are still taken whole. They form
  // no real key list; the type is stored beside the bytes without parsing them.
  value.FromStream(source, &typeid(std::vector<eStringKey>));
  EXPECT_EQ(value.Size(), 20u);
  EXPECT_EQ(value.GetType(), &typeid(std::vector<eStringKey>));

  IO::eBufferStream stream = value.ToStream(&typeid(std::vector<eStringKey>));
  // The stream reads the value's own bytes, so the value has to outlive it and keep its block
  // meanwhile.
  EXPECT_EQ(stream.GetBuffer(), value.Data());
  EXPECT_EQ(stream.GetLength(), 20);
  char read[20];
  stream.Read(read, 20);
  EXPECT_EQ(std::string(read, 20), std::string(bytes, 20));

  eChecksOff off;
  EXPECT_EQ(value.ToStream(&typeid(int)).GetLength(), 0);
}

TEST(Value, StringKeyListsReadBackFromTheirBlob) {
  eValue value;
  value.SetType(&typeid(std::vector<eStringKey>));
  // The double space and the trailing one produce no empty keys, and the keys come out in lower
  // case.
  DDA::FromString(value, "North  south-east ");
  std::vector<eStringKey> keys{eStringKey("stale")};
  DDA::UnpackStringKeys(value, keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].GetText(), "north");
  EXPECT_EQ(keys[1].GetText(), "south-east");
}

TEST(Value, AStringKeyBlobThatPromisesMoreThanItHoldsStopsAtItsEnd) {
  IO::eMemoryStream stream(64);
  // The blob starts with a 32-bit count, followed by the strings. The reader has to stop at the
  // end of the data, because trusting the count would take it far past the one string present.
  const uint32_t count = 1000000;
  stream.Write(&count, sizeof count);
  stream.WriteString("only");
  eValue value;
  value.FromStream(stream, &typeid(std::vector<eStringKey>));
  std::vector<eStringKey> keys;
  DDA::UnpackStringKeys(value, keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].GetText(), "only");

  // keys still holds "only" here, so the empty result shows that a value of the wrong type clears
  // the list.
  eChecksOff off;
  eValue number;
  number.Set(3);
  DDA::UnpackStringKeys(number, keys);
  EXPECT_TRUE(keys.empty());
}

TEST(RawAccessors, StringsReadFromWordsStringsAndIntegers) {
  struct eCase {
    const char* text;
    const char* expected;
  };
  for (const eCase& c :
       {eCase{"north", "north"}, eCase{"\"two words\"", "two words"}, eCase{"42", "42"}, eCase{"\"\"", ""}}) {
    eTextReader reader(c.text);
    // A preset text shows that the accessor replaces the string, also when the token read is an
    // empty one.
    std::string text = "stale";
    DDA::UnpackString(*reader, text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
  EXPECT_EQ(FatalMessage([] {
              eTextReader reader("{x}");
              std::string text;
              DDA::UnpackString(*reader, text);
            }),
            "string/ident/integer expected");
}

TEST(RawAccessors, APackedStringReadsBackUnchanged) {
  // Several of these look like numbers. Reading "0123" back as an integer would drop its leading
  // zero, so the test compares the text read back and leaves the written form open.
  for (const std::string text : {"north", "123456789", "0123", "1234567890", "two words", "", "a\"quote\""}) {
    const std::string written = Written([&](eSDLWriter& writer) { DDA::PackString(writer, text, {}); });
    eTextReader reader(written);
    std::string read = "stale";
    DDA::UnpackString(*reader, read);
    EXPECT_EQ(read, text) << written;
  }
}

TEST(RawAccessors, InternedNamesAreLowerCasedAndWrittenBareWhenTheyAreIdentifiers) {
  // One reader serves the three reads below, which take its tokens in this order.
  eTextReader reader("Hello_World \"Two Words\" \"\"");
  eTag tag;
  DDA::UnpackStringKey(*reader, tag);
  EXPECT_EQ(tag.GetText(), "hello_world");
  EXPECT_EQ(Written([&](eSDLWriter& writer) { DDA::PackStringKey(writer, tag); }), "hello_world");
  DDA::UnpackStringKey(*reader, tag);
  EXPECT_EQ(tag.GetText(), "two words");
  EXPECT_EQ(Written([&](eSDLWriter& writer) { DDA::PackStringKey(writer, tag); }), "\"two words\"");
  DDA::UnpackStringKey(*reader, tag);
  EXPECT_TRUE(tag.IsEmpty());

  // Unlike UnpackString, the interned form does not take an integer.
  EXPECT_EQ(FatalMessage([] {
              eTextReader numbers("42");
              eTag number;
              DDA::UnpackStringKey(*numbers, number);
            }),
            "string or ident expected");
}

// A server with one std::string property served by GetString.
class eNote : public DDA::eServer {
 public:
  // GetString serves both cases: the current operation decides whether the text ends up in a value
  // or in the writer. Packing has to call Resolve on the operation first. Other operations fall
  // through to the default and leave note alone.
  void DDA_Handle() override {
    switch (DDA::DeclareParameter("note", &typeid(std::string), DDA::eParamHints::Default())) {
      case DDA::eOperation::Get:
        DDA::GetString(note);
        break;
      case DDA::eOperation::Pack:
        DDA::CurrentOperation()->Resolve();
        DDA::GetString(note);
        break;
      default:
        break;
    }
  }
  std::string note;
};

TEST(RawAccessors, TheGetSideOfAStringDeliversTheValueOrWritesItsBlock) {
  eNote server;
  server.note = "two words";
  DDA::ePath path;
  path.Assign("note");
  eValue value;
  ASSERT_TRUE(DDA::Get(server, path, value, &typeid(std::string)));
  EXPECT_STREQ(value.UnpackStr(&typeid(std::string)), "two words");
  // 9 characters and the terminator.
  EXPECT_EQ(value.Size(), 10u);

  // The layout around the block is the packer's; the value is ours.
  const std::string packed = Written([&](eSDLWriter& writer) { DDA::Pack(server, writer); });
  EXPECT_NE(packed.find("{note \"two words\"}"), std::string::npos) << packed;
}

}  // namespace
