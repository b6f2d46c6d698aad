#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "io/repository.h"
#include "io/resource_name.h"
#include "io/tests/zip_test_support.h"
#include "io/zip_storage.h"
#include "io/zip_stream.h"
#include "platform/posix_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/stream_modes.h"
#include "testsupport/temp_folder.h"
#include "testsupport/zip_writer.h"

namespace {

using TestSupport::eZipWriter;
using TestSupport::PatternedBytes;
constexpr auto kStored = eZipWriter::eMethod::Stored;
using IoTests::kRead;
constexpr uint16_t kStrictRead = IO::eStream::ModeRead | IO::eStream::Strict;

// A temporary folder for packs, and a repository emptied afterwards.
class Zip : public ::testing::Test {
 protected:
  ~Zip() override { IO::Repository::Clear(); }

  // The first member of the pack (or the one with the name) as the directory
  // walk reports it.
  static IO::eZipMember Member(const tRef<IO::eZipInfo>& archive, const std::string& name) {
    IO::eZipMember found;
    archive->ForEachMember([&](const IO::eZipMember& member) {
      if (member.name == name) found = member;
    });
    return found;
  }

  static tRef<IO::eZipInfo> Open(const std::string& path) {
    return tRef<IO::eZipInfo>(new IO::eZipInfo(path), kAdoptRef);
  }

  static std::string ReadAll(IO::eStream& stream, int32_t n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    stream.Read(bytes.data(), n);
    return bytes;
  }

  std::vector<std::string> KeysBelow(const std::string& folder) const {
    std::vector<std::string> keys;
    for (const auto& [key, storage] : IO::Repository::GetTable()) {
      if (key.rfind(folder, 0) == 0) keys.push_back(key);
    }
    return keys;
  }

  TestSupport::eTempFolder folder_;
};

TEST_F(Zip, MembersAreKeyedInLowerCaseWithSlashesUnderTheKeysFolder) {
  eZipWriter writer;
  writer.Add("Textures\\Tree.EBM", "tree");
  writer.Add("Sub/", "", kStored);
  writer.Add("Sub\\Inner/", "", kStored);
  writer.Add("Sub/A.Set", "a set", kStored);
  writer.Add("./sub//b.set", "b set");
  const std::string pack = writer.Save(folder_ / "Maps/X.pak");

  IO::Repository::MountZip(pack, "resource/maps/x.pak");
  EXPECT_EQ(KeysBelow("resource/maps/"), (std::vector<std::string>{"resource/maps/sub/a.set", "resource/maps/sub/b.set",
                                                                   "resource/maps/textures/tree.ebm"}));
  const IO::eStorage& tree = *IO::Repository::GetTable().at("resource/maps/textures/tree.ebm");
  EXPECT_EQ(tree.GetSize(), 4u);
  EXPECT_EQ(tree.Describe(), "zip: " + folder_.Path() + "/Maps/");
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open("/maps/sub/a.set", kStrictRead);
  EXPECT_EQ(ReadAll(*stream, 5), "a set");
}

TEST_F(Zip, NamesThatLeaveThePacksTreeAreRefused) {
  const struct {
    const char* name;
    const char* normalised;  // null: refused
  } cases[] = {
      {"A/./B//C.set", "a/b/c.set"},   {"a/../B.set", "b.set"},
      {"a\\b\\..\\c", "a/c"},          {"dir/", "dir/"},
      {"../evil.set", nullptr},        {"a/../../evil.set", nullptr},
      {"/etc/passwd", nullptr},        {"\\\\server\\x", nullptr},
      {"C:\\windows\\x.dll", nullptr}, {"a/b/../../..", nullptr},
  };
  for (const auto& c : cases) {
    std::string normalised;
    const bool accepted = IO::NormaliseMemberName(c.name, normalised);
    EXPECT_EQ(accepted, c.normalised != nullptr) << c.name;
    if (accepted) {
      EXPECT_EQ(normalised, c.normalised) << c.name;
    }
  }

  eZipWriter writer;
  writer.Add("../../outside.set", "no");
  writer.Add("inside.set", "yes");
  const std::string pack = writer.Save(folder_ / "evil.pak");
  CoreTests::eFreshLog log;
  IO::Repository::MountZip(pack, "resource/evil/evil.pak");
  EXPECT_EQ(KeysBelow("resource/"), std::vector<std::string>{"resource/evil/inside.set"});
  EXPECT_NE(log.Content().find("Pack member '../../outside.set' in " + pack + " is refused"), std::string::npos)
      << log.Content();
}

// The directory is read in one piece where minizip says it lies; bytes
// before the archive (a program that unpacks it) move it, and then minizip
// walks it. Both walks report the same members.
TEST_F(Zip, APackBehindOtherBytesListsTheSameMembers) {
  eZipWriter writer;
  for (int i = 0; i < 40; ++i) {
    writer.Add("Dir" + std::to_string(i % 3) + "/File" + std::to_string(i) + ".set", PatternedBytes(100 + i * 7),
               i % 2 ? kStored : eZipWriter::eMethod::Deflated);
  }
  const std::string plain = writer.Save(folder_ / "plain.pak");
  const std::string behind = folder_ / "behind.pak";
  {
    std::ofstream file(behind, std::ios::binary);
    // Starting with "PK", as every pack that is not enciphered does.
    file << "PK" << std::string(298, 'x') << writer.Bytes();
  }
  const auto listed = [](const tRef<IO::eZipInfo>& archive) {
    std::vector<std::string> members;
    archive->ForEachMember([&](const IO::eZipMember& m) {
      members.push_back(m.name + " " + std::to_string(m.index) + " " + std::to_string(m.method) + " " +
                        std::to_string(m.crc) + " " + std::to_string(m.compressedSize) + " " + std::to_string(m.size) +
                        " " + std::to_string(m.dosDate) + " " + std::to_string(m.flags));
    });
    return members;
  };
  const std::vector<std::string> members = listed(Open(plain));
  ASSERT_EQ(members.size(), 40u);
  EXPECT_EQ(members.front(), "Dir0/File0.set 0 8 " + std::to_string(writer.Members()[0].crc) + " " +
                                 std::to_string(writer.Members()[0].compressedSize) + " 100 " +
                                 std::to_string(Member(Open(plain), "Dir0/File0.set").dosDate) + " 0");
  EXPECT_EQ(listed(Open(behind)), members);
  IO::Repository::MountZip(behind, "resource/behind.pak");
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open("/dir1/file7.set", kStrictRead);
  ASSERT_TRUE(stream);
  EXPECT_EQ(ReadAll(*stream, 149), PatternedBytes(149));
}

// A directory entry may keep its sizes in a zip64 extra field, with all
// ones in the 32-bit fields; the directory walk then reports the sizes
// given there.
TEST_F(Zip, SizesInAZip64ExtraFieldAreTheMembersSizes) {
  eZipWriter writer;
  writer.Add("first.set", PatternedBytes(700), kStored);
  writer.Add("second.set", PatternedBytes(900, 2));
  std::string bytes = writer.Bytes();
  const auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  };
  const auto put = [&](size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  const size_t end = bytes.size() - 22;
  const size_t entry = le32(end + 16);  // the first member's directory entry
  const uint32_t compressedSize = le32(entry + 20);
  const uint32_t size = le32(entry + 24);
  const size_t nameLength = static_cast<uint8_t>(bytes[entry + 28]);
  std::string extra(20, '\0');
  bytes.insert(entry + 46 + nameLength, extra);
  put(entry + 46 + nameLength, 0x0001, 2);
  put(entry + 46 + nameLength + 2, 16, 2);
  put(entry + 46 + nameLength + 4, size, 8);
  put(entry + 46 + nameLength + 12, compressedSize, 8);
  put(entry + 20, UINT32_MAX, 4);
  put(entry + 24, UINT32_MAX, 4);
  put(entry + 30, 20, 2);
  put(end + 20 + 12, le32(end + 20 + 12) + 20, 4);  // the directory's size, in the end record moved back by 20
  const std::string pack = folder_ / "zip64.pak";
  {
    std::ofstream file(pack, std::ios::binary);
    file << bytes;
  }
  const IO::eZipMember first = Member(Open(pack), "first.set");
  EXPECT_EQ(first.size, 700u);
  EXPECT_EQ(first.compressedSize, 700u);
  EXPECT_EQ(Member(Open(pack), "second.set").size, 900u);
}

TEST_F(Zip, StoredAndDeflatedMembersReadBackByteForByte) {
  const struct {
    const char* name;
    size_t size;
    eZipWriter::eMethod method;
  } cases[] = {
      {"empty", 0, kStored},
      {"tiny", 5, eZipWriter::eMethod::Deflated},
      {"stored-large", 100000, kStored},
      {"deflated-large", 100000, eZipWriter::eMethod::Deflated},
      {"exact-window", 32768, eZipWriter::eMethod::Deflated},
  };
  eZipWriter writer;
  for (const auto& c : cases) writer.Add(c.name, PatternedBytes(c.size, static_cast<uint32_t>(c.size)), c.method);
  const std::string pack = writer.Save(folder_ / "a.pak");
  const tRef<IO::eZipInfo> archive = Open(pack);
  EXPECT_FALSE(archive->IsEnciphered());
  for (const auto& c : cases) {
    IO::eZipStream stream(Member(archive, c.name), kStrictRead);
    EXPECT_EQ(stream.GetLength(), static_cast<int32_t>(c.size));
    // A member held whole (all of these) is its own buffer.
    EXPECT_EQ(stream.GetBufferSize(), static_cast<int32_t>(c.size)) << c.name;
    EXPECT_EQ(ReadAll(stream, static_cast<int32_t>(c.size)), PatternedBytes(c.size, static_cast<uint32_t>(c.size)))
        << c.name;
    EXPECT_EQ(stream.Describe().rfind("ZipStream(off:", 0), 0u);
  }
}

TEST_F(Zip, ALargeMemberIsDecodedOnceWhenOpened) {
  const std::string content = PatternedBytes(100000, 7);
  eZipWriter writer;
  writer.Add("big.set", content);
  writer.Add("small.set", "small");
  const tRef<IO::eZipInfo> archive = Open(writer.Save(folder_ / "a.pak"));

  IO::eZipStream small(Member(archive, "small.set"), kRead);
  EXPECT_EQ(small.GetDecoded(), 5);  // decoded whole by the constructor

  IO::eZipStream big(Member(archive, "big.set"), kRead);
  EXPECT_EQ(big.GetBufferSize(), 100000);
  EXPECT_EQ(big.GetDecoded(), 100000);
  EXPECT_EQ(ReadAll(big, 70000), content.substr(0, 70000));
  EXPECT_EQ(ReadAll(big, 30000), content.substr(70000));
  EXPECT_FALSE(big.HasFlags(IO::eStream::PastEnd));
}

// Skips, seeks forward and back, before and after a window, and past the
// end, on a member held whole and on one too large to hold (decoded window
// by window, again from the start when it moves back).
TEST_F(Zip, SkipAndSeekReachEveryPlaceOfALargeMember) {
  const std::string held = PatternedBytes(100000, 8);
  std::string streamed(IO::eZipStream::WholeLimit + 100000, 'k');
  for (size_t i = 0; i < streamed.size(); i += 4099) streamed[i] = static_cast<char>('a' + i % 23);
  eZipWriter writer;
  writer.Add("held.set", held);
  writer.Add("streamed.set", streamed);
  const tRef<IO::eZipInfo> archive = Open(writer.Save(folder_ / "a.pak"));
  for (const std::string* content : {&held, static_cast<const std::string*>(&streamed)}) {
    const std::string name = content == &held ? "held.set" : "streamed.set";
    const auto size = static_cast<int32_t>(content->size());
    IO::eZipStream stream(Member(archive, name), kRead);
    EXPECT_EQ(stream.GetDecoded(), content == &held ? size : 32768) << name;

    stream.Skip(1300);
    EXPECT_EQ(stream.GetPosition(), 1300);
    EXPECT_EQ(ReadAll(stream, 10), content->substr(1300, 10)) << name;
    stream.Skip(40000);  // over a window boundary
    EXPECT_EQ(ReadAll(stream, 10), content->substr(41310, 10)) << name;

    stream.Seek(size - 10000, 0);  // forward past the window
    EXPECT_EQ(ReadAll(stream, 10), content->substr(size - 10000, 10)) << name;
    stream.Seek(20, 0);  // back before the window
    EXPECT_EQ(ReadAll(stream, 10), content->substr(20, 10)) << name;
    stream.Skip(-10);
    EXPECT_EQ(ReadAll(stream, 10), content->substr(20, 10)) << name;
    EXPECT_FALSE(stream.HasFlags(IO::eStream::PastEnd)) << name;

    stream.Seek(size - 10, 0);
    stream.Skip(1000);
    EXPECT_EQ(stream.GetPosition(), size) << name;
    EXPECT_TRUE(stream.HasFlags(IO::eStream::PastEnd)) << name;
  }
}

TEST_F(Zip, TwoMembersOfOneArchiveReadAlternatelyDeliverTheirOwnBytes) {
  const std::string first = PatternedBytes(90000, 9);
  const std::string second = PatternedBytes(80000, 10);
  eZipWriter writer;
  writer.Add("first.set", first);
  writer.Add("second.set", second, kStored);
  writer.Add("third.set", PatternedBytes(50000, 11));
  const std::string pack = writer.Save(folder_ / "a.pak");
  IO::Repository::MountZip(pack, "resource/two/a.pak");

  std::unique_ptr<IO::eStream> a = IO::Repository::Open("/two/first.set", kStrictRead);
  std::unique_ptr<IO::eStream> b = IO::Repository::Open("/two/second.set", kStrictRead);
  std::string gotA, gotB;
  for (int32_t piece = 7001; gotA.size() < first.size() || gotB.size() < second.size(); piece += 1000) {
    const auto takeA = std::min<int32_t>(piece, static_cast<int32_t>(first.size() - gotA.size()));
    const auto takeB = std::min<int32_t>(piece, static_cast<int32_t>(second.size() - gotB.size()));
    gotA += ReadAll(*a, takeA);
    gotB += ReadAll(*b, takeB);
  }
  EXPECT_EQ(gotA, first);
  EXPECT_EQ(gotB, second);
}

TEST_F(Zip, AnOpenMemberKeepsItsArchiveWhenItsEntryIsGone) {
  const std::string content = PatternedBytes(70000, 12);
  eZipWriter writer;
  writer.Add("a.set", content);
  IO::Repository::MountZip(writer.Save(folder_ / "a.pak"), "resource/gone/a.pak");
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open("/gone/a.set", kStrictRead);
  IO::Repository::Clear();  // the last entry of the archive
  EXPECT_EQ(ReadAll(*stream, 70000), content);
}

// The entries of a pack share one counted reference to it: a pack may hold
// as many members as its directory can list.
TEST_F(Zip, APackWithTheMostMembersItsDirectoryListsMounts) {
  eZipWriter writer;
  constexpr int kMembers = 65534;  // 0xFFFF would mark a zip64 directory
  for (int i = 0; i < kMembers; ++i) writer.Add("m" + std::to_string(i), "x", kStored);
  IO::Repository::MountZip(writer.Save(folder_ / "many.pak"), "resource/");
  EXPECT_EQ(KeysBelow("resource/").size(), static_cast<size_t>(kMembers));
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open("/m65533", kStrictRead);
  EXPECT_EQ(ReadAll(*stream, 1), "x");
}

// Once the count fills its 16 bits, zip tools write it to the 64-bit end
// records and leave 0xFFFF in the plain one; some older ones only leave
// 0xFFFF there however many members follow.
TEST_F(Zip, PacksWhoseCountFillsSixteenBitsMountEveryMember) {
  struct eCase {
    int members;
    bool plainEndOnly;  // no 64-bit records: the count says 0xFFFF
  } const cases[] = {{65535, false}, {65536, false}, {65535, true}, {65537, true}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.members) + (c.plainEndOnly ? " plain" : " zip64"));
    eZipWriter writer;
    for (int i = 0; i < c.members; ++i) writer.Add("m" + std::to_string(i), "x", kStored);
    std::string bytes = writer.Bytes();
    if (c.plainEndOnly) bytes.erase(bytes.size() - 22 - 76, 76);  // the two 64-bit records before the end record
    const std::string path = folder_.Write("many.pak", bytes);
    size_t count = 0;
    Open(path)->ForEachMember([&](const IO::eZipMember&) { ++count; });
    EXPECT_EQ(count, static_cast<size_t>(c.members));
    IO::Repository::MountZip(path, "resource/");
    EXPECT_EQ(KeysBelow("resource/").size(), static_cast<size_t>(c.members));
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open("/m" + std::to_string(c.members - 1), kStrictRead);
    EXPECT_EQ(ReadAll(*stream, 1), "x");
    stream.reset();
    IO::Repository::Clear();
  }

  // Without the 64-bit records the directory's end is where the end records
  // begin: a damaged entry there is no end, and the pack is refused.
  eZipWriter writer;
  for (int i = 0; i < 65537; ++i) writer.Add("m" + std::to_string(i), "x", kStored);
  std::string bytes = writer.Bytes();
  bytes.erase(bytes.size() - 22 - 76, 76);
  bytes[bytes.rfind("PK\x01\x02")] = 'X';
  const std::string damaged = folder_.Write("damaged.pak", bytes);
  EXPECT_EQ(CoreTests::RaisedMessage([&] {
              IO::Repository::MountZip(damaged, "resource/");
            }).rfind("Cant open pak - " + damaged + ": the directory entry after member 65536 is damaged", 0),
            0u);
}

TEST_F(Zip, EntriesCloneAndTellTheLooseFileThatStandsForThem) {
  eZipWriter writer;
  writer.Add("a.set", "a");
  writer.Add("m.set", "m");
  const std::string base = folder_.Path() + "/Game/";
  IO::Repository::MountZip(writer.Save(base + "resource.pak"), "resource/");
  IO::Repository::MountZip(writer.Save(base + "Resource/Maps/x.pak"), "resource/maps/x.pak");

  const IO::eStorage& top = *IO::Repository::GetTable().at("resource/a.set");
  EXPECT_EQ(top.GetFileName("resource/a.set"), base + "resource/a.set");
  // A pack inside the tree: its members' files lie beside it, not below a
  // second copy of its folder.
  const IO::eStorage& nested = *IO::Repository::GetTable().at("resource/maps/m.set");
  EXPECT_EQ(nested.GetFileName("resource/maps/m.set"), base + "resource/maps/m.set");
  EXPECT_FALSE(nested.IsDisposable());

  std::unique_ptr<IO::eStorage> copy = nested.Clone();
  copy->CopyFrom(nested);
  EXPECT_EQ(copy->GetSize(), 1u);
  EXPECT_EQ(copy->Describe(), nested.Describe());
  IO::Repository::Clear();
  std::unique_ptr<IO::eStream> stream = copy->Open(kStrictRead);
  EXPECT_EQ(ReadAll(*stream, 1), "m");
}

TEST_F(Zip, APackThatCannotBeOpenedIsRefusedWithItsName) {
  eZipWriter writer;
  writer.Add("a.set", PatternedBytes(1000, 13));
  const std::string whole = writer.Bytes();
  const std::string truncated = folder_.Write("truncated.pak", whole.substr(0, whole.size() - 30));
  const std::string empty = folder_.Write("empty.pak", "");
  const std::string missing = folder_ / "missing.pak";
  for (const std::string& path : {truncated, empty, missing}) {
    EXPECT_EQ(CoreTests::RaisedMessage([&] {
                IO::Repository::MountZip(path, "resource/");
              }).rfind("Cant open pak - " + path + " (", 0),
              0u)
        << path;
  }
  EXPECT_TRUE(KeysBelow("resource/").empty());
}

TEST_F(Zip, APackLargerThanAStreamCanAddressSaysSo) {
  eZipWriter writer;
  writer.Add("a.set", "a");
  const std::string path = writer.Save(folder_ / "huge.pak");
  // A sparse file: it takes no room, only its length counts.
  {
    Platform::eFile file;
    ASSERT_TRUE(file.Open(path, Platform::eFile::Read | Platform::eFile::Write));
    ASSERT_TRUE(file.SetLength((int64_t{1} << 31) + 22));
  }
  const std::string message = CoreTests::RaisedMessage([&] { IO::Repository::MountZip(path, "resource/"); });
  EXPECT_EQ(message.rfind("Cant open pak - " + path + ": it is larger than 2 GiB", 0), 0u) << message;
}

TEST_F(Zip, AnArchiveWithoutFilesMountsNothing) {
  eZipWriter writer;
  writer.Add("folder/", "", kStored);
  IO::Repository::MountZip(writer.Save(folder_ / "folders.pak"), "resource/");
  IO::Repository::MountZip(eZipWriter().Save(folder_ / "nothing.pak"), "resource/");
  EXPECT_TRUE(KeysBelow("resource/").empty());
}

// Damage in a member: a strict stream raises naming it; a lenient one warns
// and holds no data, whether the damage shows as corrupt deflate data or only
// as a bad CRC-32, and wherever in the member it lies.
TEST_F(Zip, DamagedMembersAreNeverReadAsGoodData) {
  const std::string content = PatternedBytes(100000, 14);
  eZipWriter writer;
  const auto small = writer.Add("small.set", content.substr(0, 20000), kStored);
  const auto large = writer.Add("large.set", content, kStored);
  const auto late = writer.Add("late.set", content);
  const auto early = writer.Add("early.set", content);
  std::string bytes = writer.Bytes();
  bytes[small.dataOffset + 5000] ^= 0x20;  // a changed byte: only the CRC tells
  bytes[large.dataOffset + 99000] ^= 0x20;
  bytes[late.dataOffset + late.compressedSize / 2] ^= 0x55;  // deflate data damaged past the first window
  bytes[early.dataOffset] = static_cast<char>(0xFF);         // an invalid block type at the start
  const tRef<IO::eZipInfo> archive = Open(folder_.Write("damaged.pak", bytes));

  for (const char* name : {"small.set", "large.set", "late.set", "early.set"}) {
    const std::string message =
        CoreTests::RaisedMessage([&] { IO::eZipStream stream(Member(archive, name), kStrictRead); });
    EXPECT_EQ(message.rfind("Damaged pack member " + std::string(name) + " in " + archive->GetPath() + ": ", 0), 0u)
        << message;

    CoreTests::eFreshLog log;
    IO::eZipStream stream(Member(archive, name), kRead);
    std::string got(100, '\0');
    stream.Read(got.data(), 100);
    EXPECT_TRUE(stream.HasFlags(IO::eStream::PastEnd)) << name;
    EXPECT_EQ(stream.GetPosition(), 0) << name;
    EXPECT_EQ(stream.GetLength(), 0) << name;
    EXPECT_NE(log.Content().find("Damaged pack member " + std::string(name)), std::string::npos) << log.Content();
  }
}

// Intact members in a form the reader does not decode (a zip password, a
// method other than stored and deflated) say what they are, not that they
// are damaged.
TEST_F(Zip, MembersOfAnUnsupportedKindSayWhatTheyAre) {
  eZipWriter writer;
  const auto locked = writer.Add("locked.set", "secret", kStored);
  const auto other = writer.Add("other.set", "compressed another way", kStored);
  std::string bytes = writer.Bytes();
  // The flags and the method stand in the local header (at 6 and 8) and in
  // the member's directory entry (at 8 and 10).
  auto patch = [&bytes](const eZipWriter::eMember& member, size_t local, size_t central, uint16_t value) {
    bytes[member.headerOffset + local] = static_cast<char>(value & 0xFF);
    bytes[member.headerOffset + local + 1] = static_cast<char>(value >> 8);
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
      uint32_t offset = 0;
      for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<uint8_t>(bytes[at + 42 + i]);
      if (offset != member.headerOffset) continue;
      bytes[at + central] = static_cast<char>(value & 0xFF);
      bytes[at + central + 1] = static_cast<char>(value >> 8);
    }
  };
  patch(locked, 6, 8, 0x1);
  patch(other, 8, 10, 12);
  const tRef<IO::eZipInfo> archive = Open(folder_.Write("kinds.pak", bytes));
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"locked.set", "it is enciphered with a zip password"},
      {"other.set", "its compression method is 12; members must be stored (0) or deflated (8)"},
  };
  for (const auto& c : cases) {
    const std::string message =
        CoreTests::RaisedMessage([&] { IO::eZipStream stream(Member(archive, c.name), kStrictRead); });
    EXPECT_EQ(message.rfind(
                  "Pack member " + std::string(c.name) + " in " + archive->GetPath() + " cannot be read: " + c.why, 0),
              0u)
        << message;
    CoreTests::eFreshLog log;
    IO::eZipStream stream(Member(archive, c.name), kRead);
    EXPECT_EQ(stream.GetLength(), 0) << c.name;
    EXPECT_NE(log.Content().find(c.why), std::string::npos) << log.Content();
    EXPECT_EQ(log.Content().find("Damaged"), std::string::npos) << log.Content();
  }
}

}  // namespace
