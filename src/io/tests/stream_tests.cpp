/*
 * Exercises the fixed buffer stream and the growing memory stream at the edges of their data, then
 * the integer, string, line and copy operations built on them. Most tests wrap a local array or
 * fill a memory stream, move the cursor, and compare bytes, position and flags afterwards. A
 * buffer stream is lenient until SetStrict is called: it sets PastEnd where a strict one raises.
 * The memory streams here raise without that call. Errors are checked by the text RaisedMessage
 * returns, and encodings by comparing Contents with literal Bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/stream.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::RaisedMessage;
using IO::eBufferStream;
using IO::eMemoryStream;
using IO::eStream;
using testing::HasSubstr;

// A byte string from numbers, for expected encodings.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string result;
  // The list holds ints so that values above 0x7F, such as 0xC0, can be written plainly; the cast
  // narrows each to one char.
  for (int b : bytes) result.push_back(static_cast<char>(b));
  return result;
}

// Everything written so far, as a string.
std::string Contents(const eStream& stream) {
  // The explicit length keeps zero bytes, which a string built from the pointer alone would stop
  // at. The cursor is not moved, so this can be called between writes.
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
}

TEST(StreamRead, PastTheEndCopiesWhatIsThereAndFlagsOrRaises) {
  char data[] = "0123456789abcdef";
  eBufferStream lenient(data, 16);
  lenient.Seek(12, 0);
  char target[10];
  std::memset(target, 'x', sizeof target);
  lenient.Read(target, 10);
  // From 12 only four of the 16 bytes remain, so "cdef" is copied and the other six target bytes
  // keep their 'x'.
  EXPECT_EQ(std::string(target, 10), "cdefxxxxxx");
  EXPECT_TRUE(lenient.HasFlags(eStream::PastEnd));
  EXPECT_EQ(lenient.GetPosition(), 16);

  eBufferStream strict(data, 16);
  strict.SetStrict();
  // An exact comparison: ModeWrite is already set by the constructor, and SetStrict adds its bit
  // without replacing it.
  EXPECT_EQ(strict.GetFlags(), eStream::ModeWrite | eStream::Strict);
  strict.Seek(12, 0);
  EXPECT_THAT(RaisedMessage([&] { strict.Read(target, 10); }), HasSubstr("Attempt to read beyond the stream!"));

  eMemoryStream memory(8);
  memory.Write("abcd", 4);
  memory.Seek(0, 0);
  // Four bytes were written into a buffer of eight, so a read of five is measured against the data
  // length, not the buffer size.
  EXPECT_THAT(RaisedMessage([&] { memory.Read(target, 5); }), HasSubstr("Attempt to read beyond the stream!"));
}

TEST(BufferStream, WritePastTheBufferDropsTheRestOrRaises) {
  char data[8] = {};
  // The third argument is the initial data length. Without it the whole buffer counts as data, as
  // the read tests rely on.
  eBufferStream lenient(data, 8, 0);
  EXPECT_EQ(lenient.GetLength(), 0);
  lenient.Write("0123456789ab", 12);
  EXPECT_EQ(std::string(data, 8), "01234567");
  EXPECT_EQ(lenient.GetLength(), 8);
  EXPECT_TRUE(lenient.HasFlags(eStream::PastEnd));

  char other[8] = {};
  eBufferStream strict(other, 8, 0);
  strict.SetStrict();
  EXPECT_THAT(RaisedMessage([&] { strict.Write("0123456789ab", 12); }),
              HasSubstr("Attempt to write beyond the stream!"));
  // The strict stream raises only after storing the part that fits.
  EXPECT_EQ(std::string(other, 8), "01234567");
}

TEST(StreamDirect, FieldAtTheBufferEndMovesTheWindowFirstAndNothingOutsideIsTouched) {
  // The field ends exactly at the buffer end: the memory stream is asked for
  // room first, which it answers by growing.
  eMemoryStream memory(16);
  memory.Write("0123456789abcdef", 16);
  memory.Seek(0, 0);
  const uint8_t* field = memory.ReadDirect(16);
  // Reading alone made the buffer grow from 16 to 32, although all 16 bytes were already present.
  EXPECT_EQ(memory.GetBufferSize(), 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), 16), "0123456789abcdef");
  EXPECT_EQ(memory.GetPosition(), 16);

  // A fixed buffer serves its last bytes without complaint.
  char data[] = "0123456789";
  // The stream gets eight of the ten digits, so '8' and '9' lie just behind its end and reveal any
  // access that strays.
  eBufferStream strict(data, 8);
  strict.SetStrict();
  strict.Seek(4, 0);
  // Peek leaves the cursor at 4, which is why ReadDirect then returns the same four bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(strict.Peek(4)), 4), "4567");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(strict.ReadDirect(4)), 4), "4567");
  EXPECT_FALSE(strict.HasFlags(eStream::PastEnd));

  // Past it: lenient gets a scratch field and a flag, strict an error.
  eBufferStream lenient(data, 8);
  lenient.Seek(6, 0);
  uint8_t* scratch = lenient.WriteDirect(4);
  std::memset(scratch, 'Z', 4);
  EXPECT_TRUE(lenient.HasFlags(eStream::PastEnd));
  // Four 'Z' written in place at 6 would have covered "6789"; the unchanged array proves the field
  // lay elsewhere.
  EXPECT_EQ(std::string(data, 10), "0123456789");
  lenient.ReadDirect(4);
  // Neither failed direct call advances the cursor, not even over the two bytes that were left.
  EXPECT_EQ(lenient.GetPosition(), 6);

  strict.Seek(6, 0);
  EXPECT_THAT(RaisedMessage([&] { strict.ReadDirect(4); }), HasSubstr("Attempt to read beyond the stream!"));
  EXPECT_THAT(RaisedMessage([&] { strict.WriteDirect(4); }), HasSubstr("Attempt to write beyond the stream!"));
}

// Records the buffer size after every growth.
class eRecordingMemoryStream : public eMemoryStream {
 public:
  using eMemoryStream::eMemoryStream;
  void Overflow() override {
    // The base grows first, so the size recorded is the new one.
    eMemoryStream::Overflow();
    sizes.push_back(GetBufferSize());
  }
  void GrowFor(int32_t n) override {
    // If growth in one go went through the virtual Overflow, those steps would be recorded too,
    // and the test expecting a single size would fail.
    eMemoryStream::GrowFor(n);
    sizes.push_back(GetBufferSize());
  }
  std::vector<int32_t> sizes;
};

// Each Overflow grows one step; a write that does not fit grows at once to
// the size those steps would reach, copying what it holds only once.
TEST(MemoryStream, GrowsOneStepPerOverflowAndAWriteToTheSizeTheStepsReach) {
  struct eCase {
    int32_t initial, step, written;
    std::vector<int32_t> steps;
  };
  // A step of 0 doubles the size, with an empty buffer starting at 1; any other step is added. So
  // 300 bytes need 512 from 16 by doubling, but 316 in steps of 100. The last case fills its
  // buffer exactly and must not grow.
  const eCase cases[] = {
      {16, 0, 300, {32, 64, 128, 256, 512}},
      {16, 100, 300, {116, 216, 316}},
      {0, 0, 3, {1, 2, 4}},
      {64, 0, 64, {}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << "+" << c.step << " <- " << c.written);
    eRecordingMemoryStream stepped(c.initial, c.step);
    for (size_t i = 0; i < c.steps.size(); ++i) stepped.Overflow();
    EXPECT_EQ(stepped.sizes, c.steps);

    eRecordingMemoryStream memory(c.initial, c.step);
    std::string text;
    // A running alphabet shows bytes lost or shifted while the buffer is copied, which a uniform
    // fill would hide.
    for (int i = 0; i < c.written; ++i) text.push_back(static_cast<char>('a' + i % 26));
    memory.Write(text.data(), c.written);
    // One entry at most: for the first case {512}, not the five sizes that lead there.
    EXPECT_EQ(memory.sizes, c.steps.empty() ? std::vector<int32_t>{} : std::vector<int32_t>{c.steps.back()});
    EXPECT_EQ(memory.GetBufferSize(), c.steps.empty() ? c.initial : c.steps.back());
    EXPECT_EQ(Contents(memory), text);
  }
}

TEST(MemoryStream, WideDirectFieldGrowsAsOftenAsNeeded) {
  eMemoryStream memory(4);
  uint8_t* field = memory.WriteDirect(100);
  std::memset(field, 'q', 100);
  EXPECT_GE(memory.GetBufferSize(), 100);
  // The length already covers the field once WriteDirect returns; the bytes are filled in
  // afterwards through the pointer.
  EXPECT_EQ(Contents(memory), std::string(100, 'q'));
}

TEST(StreamInt, WritesTheLowBytesLeastSignificantFirst) {
  // With room for two bytes, the second integer starts at 1 and crosses the buffer end, so growth
  // within a value is covered too.
  eMemoryStream memory(2);
  memory.WriteInt(1, 0x11223344);
  memory.WriteInt(2, 0x11223344);
  memory.WriteInt(3, 0x11223344);
  memory.WriteInt(4, 0x11223344);
  EXPECT_EQ(Contents(memory), Bytes({0x44, 0x44, 0x33, 0x44, 0x33, 0x22, 0x44, 0x33, 0x22, 0x11}));
}

TEST(StreamSeek, OriginsAndBadPositions) {
  char data[] = "0123456789";
  eBufferStream stream(data, 10);
  stream.Seek(0, 2);
  EXPECT_EQ(stream.GetPosition(), 10);
  // From origin 2 the offset counts backwards: 10 - 5 = 5. A positive offset therefore stays
  // inside the data, unlike with fseek.
  stream.Seek(5, 2);
  EXPECT_EQ(stream.GetPosition(), 5);
  stream.Seek(2, 1);
  EXPECT_EQ(stream.GetPosition(), 7);
  stream.Skip(-3);
  EXPECT_EQ(stream.GetPosition(), 4);
  EXPECT_FALSE(stream.HasFlags(eStream::PastEnd));

  // Past the end: lenient records it and reads nothing from there.
  stream.Seek(12, 0);
  EXPECT_TRUE(stream.HasFlags(eStream::PastEnd));
  char target[2] = {'x', 'x'};
  stream.Read(target, 2);
  EXPECT_EQ(std::string(target, 2), "xx");

  // Before the start: refused, the cursor stays.
  eBufferStream again(data, 10);
  again.Seek(3, 0);
  again.Seek(-1, 0);
  EXPECT_TRUE(again.HasFlags(eStream::PastEnd));
  EXPECT_EQ(again.GetPosition(), 3);

  eMemoryStream strict(16);
  strict.Write("abcd", 4);
  // Position 5 lies inside the buffer of 16 but past the four bytes written, and the length is
  // what counts.
  EXPECT_THAT(RaisedMessage([&] { strict.Seek(5, 0); }), HasSubstr("Invalid seek location!"));
  EXPECT_THAT(RaisedMessage([&] { strict.Seek(-1, 0); }), HasSubstr("Invalid seek location!"));
}

TEST(StreamDescribe, NamesTheStreamAndItsWindow) {
  char data[8] = {};
  eBufferStream buffer(data, 8, 4);
  EXPECT_EQ(buffer.Describe(), "BufferStream(off:0, ptr:0, end:8, eos:4, buff:8)");
  eMemoryStream memory(16);
  memory.Write("abc", 3);
  // The text starts with both class names run together; ptr and eos are 3 after the write, while
  // end and buff give the capacity.
  EXPECT_EQ(memory.Describe(), "MemoryStreamBufferStream(off:0, ptr:3, end:16, eos:3, buff:16)");

  // Moving the window past the data is always an error, and says where.
  buffer.Seek(6, 0);
  // The lenient seek did move the cursor to 6, past the data end at 4 though within the buffer.
  // PlaceBuffer raises here even without SetStrict.
  EXPECT_THAT(RaisedMessage([&] { buffer.PlaceBuffer(); }),
              HasSubstr("Stream.PlaceBuffer: BufferStream(off:0, ptr:6, end:8, eos:4, buff:8)"));
}

TEST(StreamString, ShortAndLongFormsWithoutTheTable) {
  struct eCase {
    size_t length;
    std::string head;
  };
  // Lengths below 64 take one byte. Longer ones take two: 0xC0 plus the upper six bits, then the
  // lower eight, so 300 = 0x12C becomes C1 2C. The largest 14-bit length, 16383, fills both bytes.
  const eCase cases[] = {
      {0, Bytes({0x00})},        {1, Bytes({0x01})},         {63, Bytes({0x3F})},
      {64, Bytes({0xC0, 0x40})}, {300, Bytes({0xC1, 0x2C})}, {16383, Bytes({0xFF, 0xFF})},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'w');
    eMemoryStream memory(16);
    memory.WriteString(text);
    EXPECT_EQ(Contents(memory), c.head + text);
    memory.Seek(0, 0);
    EXPECT_EQ(memory.ReadString(), text);
    EXPECT_EQ(memory.GetPosition(), memory.GetLength());
  }

  // A string ends at its first zero byte.
  eMemoryStream memory(16);
  // The length 5 is needed to get the zero byte into the std::string at all; the stream then
  // writes length 2.
  memory.WriteString(std::string("ab\0cd", 5));
  EXPECT_EQ(Contents(memory), Bytes({0x02}) + "ab");
}

TEST(StreamString, TableWritesEachStringOnceThenItsIndex) {
  eMemoryStream writer(16);
  writer.SetFlags(eStream::StringTable);
  writer.WriteString("ab");
  writer.WriteString("ab");
  writer.WriteString("x");  // one byte: always the short form
  writer.WriteString("cd");
  writer.WriteString("ab");
  writer.WriteString(std::string(70, 'L'));
  writer.WriteString(std::string(70, 'L'));
  // A new string is 0x40 plus its two-byte length, a repeated one 0x80 plus its index. Indices
  // follow first appearance: "ab" is 0, "cd" 1 and the long string 2, since "x" in its short form
  // takes none.
  EXPECT_EQ(Contents(writer), Bytes({0x40, 0x02}) + "ab" + Bytes({0x80, 0x00}) + Bytes({0x01}) + "x" +
                                  Bytes({0x40, 0x02}) + "cd" + Bytes({0x80, 0x00}) + Bytes({0x40, 0x46}) +
                                  std::string(70, 'L') + Bytes({0x80, 0x02}));

  // A reader takes every form whatever its own flags.
  std::string copy = Contents(writer);
  eBufferStream reader(copy.data(), static_cast<int32_t>(copy.size()));
  const std::vector<std::string> expected = {"ab", "ab", "x", "cd", "ab", std::string(70, 'L'), std::string(70, 'L')};
  // The order matters: the reader builds its table from the new strings it meets, so an index
  // resolves only after its string was read.
  for (const std::string& text : expected) EXPECT_EQ(reader.ReadString(), text);
  EXPECT_FALSE(reader.HasFlags(eStream::PastEnd));
}

TEST(StreamString, RefusesWhatTheEncodingCannotHold) {
  eMemoryStream memory(16);
  // 16384 is one more than 14 bits can hold.
  EXPECT_THAT(RaisedMessage([&] { memory.WriteString(std::string(16384, 'a')); }),
              HasSubstr("Cannot write a string of 16384 bytes"));

  eMemoryStream table(16);
  table.SetFlags(eStream::StringTable);
  // Each of these has at least two bytes and so takes a table slot; one-byte strings would leave
  // the table unfilled.
  for (int i = 0; i < eStream::MaxTableStrings; ++i) table.WriteString("s" + std::to_string(i));
  table.WriteString("s0");  // known strings still go by index
  EXPECT_THAT(RaisedMessage([&] { table.WriteString("one too many"); }),
              HasSubstr("Cannot write more than 16384 different strings"));

  // A corrupt file cannot reach outside the table, strict or not.
  std::string corrupt = Bytes({0x40, 0x01}) + "a" + Bytes({0x80, 0x01});
  eBufferStream lenient(corrupt.data(), static_cast<int32_t>(corrupt.size()));
  EXPECT_EQ(lenient.ReadString(), "a");
  // After "a" the table holds one entry, so index 1 is the first invalid one.
  EXPECT_THAT(RaisedMessage([&] { lenient.ReadString(); }), HasSubstr("Invalid string table index 1 in BufferStream"));
  std::string none = Bytes({0x80, 0x00});
  eBufferStream empty(none.data(), 2);
  EXPECT_THAT(RaisedMessage([&] { empty.ReadString(); }), HasSubstr("Invalid string table index 0"));
}

TEST(StreamString, TruncatedStringIsZeroFilledWhenLenient) {
  std::string data = Bytes({0x05}) + "ab";
  eBufferStream lenient(data.data(), static_cast<int32_t>(data.size()));
  // The declared length of 5 is kept: two bytes come from the data and the missing three are
  // zeros.
  EXPECT_EQ(lenient.ReadString(), std::string("ab\0\0\0", 5));
  EXPECT_TRUE(lenient.HasFlags(eStream::PastEnd));
}

TEST(StreamLines, ReadLineDropsLineEndsAndStopsAtTheDataEnd) {
  struct eCase {
    std::string data;
    std::vector<std::string> lines;
    std::vector<int32_t> positions;
  };
  // Positions count the dropped line ends: in the third case "b" ends at 4, but the cursor goes to
  // 5, past both "\r" and "\n".
  const eCase cases[] = {
      {"abc\r\n", {"abc"}, {5}},
      {"abc", {"abc"}, {3}},
      {"a\nb\r\n\nlast", {"a", "b", "", "last"}, {2, 5, 6, 10}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.data);
    std::string data = c.data;
    eBufferStream stream(data.data(), static_cast<int32_t>(data.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // The old content must be replaced, even by the empty line of the third case.
      std::string line = "junk";
      stream.ReadLine(line);
      EXPECT_EQ(line, c.lines[i]);
      EXPECT_EQ(stream.GetPosition(), c.positions[i]);
    }
    EXPECT_EQ(stream.LineLength(), 0);
    EXPECT_FALSE(stream.HasFlags(eStream::PastEnd));
  }
}

TEST(StreamCopy, CopiesAllThatRemainsOrACount) {
  std::string data = "header:payload";
  eBufferStream source(data.data(), static_cast<int32_t>(data.size()));
  source.Seek(7, 0);
  eMemoryStream all(4);
  // Without a count, copying starts at the source's cursor, here just behind the colon, and
  // returns the destination.
  EXPECT_EQ(&all.WriteFrom(source), &all);
  EXPECT_EQ(Contents(all), "payload");
  EXPECT_EQ(source.GetPosition(), 14);

  source.Seek(0, 0);
  eMemoryStream part(4);
  source.CopyTo(part, 6);
  EXPECT_EQ(Contents(part), "header");
  // The source advances by the count only and stops before the colon.
  EXPECT_EQ(source.GetPosition(), 6);
}

}  // namespace
