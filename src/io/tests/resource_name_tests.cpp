/*
 * Checks how resource names are normalised, cut into parts, mapped to disk paths and repository
 * keys, matched against masks and written to a stream. Names are lowered and given forward slashes
 * on assignment, so the later steps work on that one spelling. The prefix then picks the root: "/"
 * the resource folder, "//" the bare disk path, "@" the user folder, and no prefix the current
 * folder. That current folder is shared state in IO::System, so tests that push one rely on scope
 * to pop it again before other relative names are resolved.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/log_message.h"
#include "io/file_system.h"
#include "io/memory_stream.h"
#include "io/resource_name.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"
#include "platform/user_folder.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/temp_folder.h"

namespace {

using CoreTests::RaisedMessage;
using testing::HasSubstr;

// Pushes a current folder for the scope, as the data reader does per file.
struct eCurrentFolder {
  // Relative names resolve against the pushed folder until the destructor pops it, so these
  // objects have to end in the reverse order of their creation, as nested scopes do.
  explicit eCurrentFolder(const std::string& folder) { IO::System::PushPath(folder); }
  ~eCurrentFolder() { IO::System::PopPath(); }
};

// Covers construction from a literal and from a std::string, assignment, and Assign with a null
// pointer, which gives an empty name.
TEST(ResourceName, IsLowerCaseWithForwardSlashesAfterEveryAssignment) {
  EXPECT_EQ(eResourceName("Textures\\Tree.EBM").str(), "textures/tree.ebm");
  EXPECT_EQ(eResourceName(std::string("A\\B/C")).str(), "a/b/c");
  eResourceName name;
  name = "X\\Y.SET";
  EXPECT_EQ(name.str(), "x/y.set");
  name.Assign(nullptr);
  EXPECT_TRUE(name.empty());
  // Letters of the data files' code page are lowered too.
  EXPECT_EQ(eResourceName("\xC4RGER").str(), "\xE4rger");
}

// One name refilled from bytes of every kind, shorter and longer in turn,
// holds what a name made afresh from them holds.
TEST(ResourceName, AssigningBytesIntoANameGivesWhatANewNameOfThemHolds) {
  // The NUL in the alphabet makes the length count: a refill that stopped at the first zero byte
  // would differ from a name built from the whole std::string.
  const char alphabet[] = {'a', 'Z', 'q', '\\', '/', '.', '\0', '\xC4', '\xE4', '\xFF', '@', ' ', 'M'};
  // The fixed seed gives the same texts on every run, so the round number in a failure is enough
  // to reproduce it.
  std::mt19937 random(23);
  eResourceName reused;
  for (int round = 0; round < 500; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % std::size(alphabet)];
    reused.Assign(std::string_view(text));
    EXPECT_EQ(reused.str(), eResourceName(text).str()) << round;
  }
}

// The names' mapping, eight bytes at a time and most of the last few with
// the last eight, against the mapping byte by byte, in place and copied:
// any length, any place in the buffer, words with and without bytes of the
// upper half, and the bytes around the letters.
TEST(ResourceName, NormalisingBytesMapsEachByteAsTheTableDoes) {
  // '@' and '[' lie just outside 'A' to 'Z', and '`' and '{' just outside 'a' to 'z', so a range
  // test that is off by one shows up. 0x7F and 0x80 do the same for the border of the upper half.
  const unsigned char alphabet[] = {'a', 'z', 'A', 'Z', '@', '[', '`', '{', '\\', '/', '.', 0, 0x7F, 0x80, 0xC4, 0xDE, 0xFF, '0'};
  // The plain byte-by-byte rule: the upper half goes through the platform's table, 'A' to 'Z' move
  // up by 32, a backslash becomes a slash, and the rest stays. For example 'Z' (0x5A) becomes
  // 0x7A, while '[' (0x5B) is unchanged.
  const auto reference = [](unsigned char c) {
    if (c >= 0x80) return static_cast<char>(Platform::ToLowerChar(c));
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + ('a' - 'A'));
    return static_cast<char>(c == '\\' ? '/' : c);
  };
  std::mt19937 random(29);
  for (int round = 0; round < 2000; ++round) {
    // With at no more than 7 and count no more than 40, the range ends at 47 or earlier, so at
    // least one byte behind it is left to show a write past the end.
    std::string buffer(48, '\0');
    for (char& c : buffer) c = static_cast<char>(alphabet[random() % std::size(alphabet)]);
    // Offsets 0 to 7 place the start at every position within an eight-byte word, and counts 0 to
    // 40 give every remainder after whole words, including the empty range.
    const size_t at = random() % 8;
    const size_t count = random() % 41;
    std::string expected = buffer;
    for (size_t i = at; i < at + count; ++i) expected[i] = reference(static_cast<unsigned char>(expected[i]));
    // Copied into another buffer first, whose bytes around stay.
    std::string copy(48, '#');
    // The copying form has to run first, because the in-place call below overwrites the bytes it
    // reads from.
    eResourceName::NormalizeBytes(buffer.data() + at, copy.data() + at, count);
    const std::string around(48, '#');
    ASSERT_EQ(copy, around.substr(0, at) + expected.substr(at, count) + around.substr(at + count))
        << "round " << round << " at " << at << " count " << count;
    // Comparing the whole buffer, not just the range, also proves that the bytes before and after
    // it are untouched.
    eResourceName::NormalizeBytes(buffer.data() + at, count);
    ASSERT_EQ(buffer, expected) << "round " << round << " at " << at << " count " << count;
  }
}

// The extension starts at the last dot behind the last slash: "a/b.c.d" gives ".d" and base "b.c",
// whereas the dot in "a.b/c" belongs to the folder and leaves the extension empty.
TEST(ResourceName, PartsCutFolderBaseExtensionAndFileName) {
  struct eCase {
    const char* name;
    // Indexed by the part number given to GetPart: folder, base, extension, folder with base, base
    // with extension. The order has to follow that numbering.
    const char* parts[5];
  };
  const eCase cases[] = {
      {"a/b.c.d", {"a/", "b", ".d", "a/b.c", "b.c.d"}},
      {"abc", {"", "abc", "", "abc", "abc"}},
      {"textures/tree.ebm", {"textures/", "tree", ".ebm", "textures/tree", "tree.ebm"}},
      {"dir/", {"dir/", "", "", "dir/", ""}},
      {"a.b/c", {"a.b/", "c", "", "a.b/c", "c"}},
  };
  for (const eCase& c : cases) {
    for (int part = 0; part < 5; ++part) {
      SCOPED_TRACE(std::string(c.name) + " part " + std::to_string(part));
      EXPECT_EQ(eResourceName(c.name).GetPart(part), c.parts[part]);
    }
  }
  // Disk paths keep their case.
  EXPECT_EQ(eResourceName::GetPartOf("/Home/Game/Resource.PAK", eResourceName::PartFolder), "/Home/Game/");
  EXPECT_EQ(eResourceName::GetPartOf("/Home/Game/Resource.PAK", eResourceName::PartExtension), ".PAK");
}

// The way back is not always the starting name: "plain.set" maps to the same disk path as
// "//plain.set", and FromFileName returns the "//" form for whatever lies outside the resource
// folder.
TEST(ResourceName, MapsToDiskPathsAndBack) {
  struct eCase {
    const char* name;
    const char* file;
    const char* back;  // FromFileName of the file
  };
  const eCase cases[] = {
      {"/set/a.set", "resource/set/a.set", "/set/a.set"}, {"/", "resource/", "/"},
      {"//log/x.txt", "log/x.txt", "//log/x.txt"},        {"//", "", "//"},
      {"plain.set", "plain.set", "//plain.set"},
  };
  // The form that fills a name again starts from a longer one each time.
  eResourceName reused;
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eResourceName(c.name).ToFileName(), c.file);
    EXPECT_EQ(eResourceName::FromFileName(c.file).str(), c.back);
    reused = "/a/much/longer/name/than/any/of/the/cases.set";
    eResourceName::FromFileName(c.file, reused);
    EXPECT_EQ(reused.str(), c.back);
  }
  // Only the folder "resource/" is game data, not a name that merely begins
  // with the word.
  EXPECT_EQ(eResourceName::FromFileName("resources/a.set").str(), "//resources/a.set");
  // The folder without its trailing slash counts as the resource root itself, just like
  // "resource/".
  EXPECT_EQ(eResourceName::FromFileName("resource").str(), "/");
  eResourceName::FromFileName("resource/Set\\B.SET", reused);
  EXPECT_EQ(reused.str(), "/set/b.set") << "normalised";
}

// The slash after "@" is optional. Only the part behind the prefix is lowered; the user folder is
// put in front unchanged, since lowering it could name another folder on a case-sensitive disk.
// The repository key leaves the user folder out.
TEST(ResourceName, UserFolderNamesKeepTheFolderAsTheSystemSpellsIt) {
  const std::string user = Platform::GetUserFolder();
  for (const char* name : {"@/profiles/p.set", "@profiles/p.set", "@Profiles\\P.SET"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(eResourceName(name).ToFileName(), user + "profiles/p.set");
    EXPECT_EQ(eResourceName(name).GetRepositoryKey(), "profiles/p.set");
  }
}

TEST(ResourceName, RepositoryKeysOfGameModAndMapFiles) {
  struct eCase {
    const char* name;
    const char* key;
  };
  // A mod's file gets the key of the game file it stands for, so "mods/m1/resource/set/a.set" and
  // "/set/a.set" share one key, while a mod file outside its resource folder keeps its path. Map
  // files go under "resource/map/multi/" with the map's name, and a "resource/" inside the map
  // folder is dropped.
  const eCase cases[] = {
      {"/set/a.set", "resource/set/a.set"},
      {"/", "resource/"},
      {"mods/m1/resource/set/a.set", "resource/set/a.set"},
      {"//mods/m1/resource/set/a.set", "resource/set/a.set"},
      {"mods/m1/readme.set", "mods/m1/readme.set"},
      {"maps/m2/map.scn", "resource/map/multi/m2/map.scn"},
      {"maps/a/resource/b.scn", "resource/map/multi/a/b.scn"},
      {"//log/x.txt", "log/x.txt"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eResourceName(c.name).GetRepositoryKey(), c.key);
  }
}

TEST(ResourceName, RelativeNamesResolveAgainstTheFileBeingRead) {
  EXPECT_EQ(eResourceName("x.set").ToFileName(), "x.set");
  {
    eCurrentFolder reading("resource/set/ui/");
    EXPECT_EQ(eResourceName("x.set").ToFileName(), "resource/set/ui/x.set");
    // Each leading "../" takes one component off the current folder: one removes "ui/", and three
    // use up "resource/set/ui/" exactly, leaving "x.set".
    EXPECT_EQ(eResourceName("../x.set").ToFileName(), "resource/set/x.set");
    EXPECT_EQ(eResourceName("../../../x.set").ToFileName(), "x.set");
    EXPECT_EQ(eResourceName("x.set").GetRepositoryKey(), "resource/set/ui/x.set");
    // Names of the other forms ignore the current folder.
    EXPECT_EQ(eResourceName("/x.set").ToFileName(), "resource/x.set");
  }
  // The inner scope has popped its folder, so the name resolves as it did at the start.
  EXPECT_EQ(eResourceName("x.set").ToFileName(), "x.set");
}

TEST(ResourceName, NamesThatLeaveTheirRootAreRefused) {
  // Each name climbs above its root or turns absolute once its prefix is removed. "/a/../../x.set"
  // goes down one level and up two; "///etc/passwd" leaves "/etc/passwd" behind the "//".
  const char* refused[] = {
      "/../x.set",  "/a/../../x.set", "//../x.set", "///etc/passwd", "//a/../../x",
      "@/../x.set", "@//etc/passwd",  "@../../x",   "../x.set",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_THAT(RaisedMessage([&] { (void)eResourceName(name).ToFileName(); }),
                HasSubstr(std::string("Resource name leaves its root folder - ") + name));
    EXPECT_THAT(RaisedMessage([&] { (void)eResourceName(name).GetRepositoryKey(); }),
                HasSubstr("Resource name leaves its root folder"));
  }
  // Climbing inside the root is fine.
  EXPECT_EQ(eResourceName("/a/../x.set").ToFileName(), "resource/a/../x.set");
  {
    // This folder is two components deep, so the third "../" has nothing left to remove.
    eCurrentFolder reading("resource/set/");
    EXPECT_THAT(RaisedMessage([] { (void)eResourceName("../../../x").ToFileName(); }),
                HasSubstr("leaves its root folder - ../../../x"));
  }
  // A file read from the user folder may name its neighbours there, not
  // what lies above the user folder.
  const std::string user = Platform::GetUserFolder();
  ASSERT_FALSE(user.empty());
  // Stays pushed to the end of the test. One "../" from "profiles/" reaches the user folder
  // itself, and a second would go above it.
  eCurrentFolder reading(user + "profiles/");
  EXPECT_EQ(eResourceName("../x.set").ToFileName(), user + "x.set");
  EXPECT_THAT(RaisedMessage([] { (void)eResourceName("../../x.set").ToFileName(); }),
              HasSubstr("leaves its root folder"));
}

// Empty components behind a run of "../" once made the joined path absolute
// ("data/" and "..//x" gave "/x"): every current folder refuses them when
// they would climb to the root, and names holding a NUL byte (which the
// system would cut short) are refused in every form.
TEST(ResourceName, EmptyComponentsAndNulBytesCannotLeaveTheRoot) {
  const std::string user = Platform::GetUserFolder();
  ASSERT_FALSE(user.empty());
  struct eCase {
    std::string folder;
    std::vector<std::string> refused;
    std::vector<std::pair<std::string, std::string>> accepted;  // name, disk path
  };
  // What matters is whether a component remains in front of the empty one. "resource/set/" with
  // "..//x" still has "resource/" and gives "resource//x", but a second "../" would leave "/x".
  // Empty components behind an ordinary name, as in "a//x", are kept as they are.
  const std::vector<eCase> cases = {
      {"", {"..//x", "..///x", "../..//x"}, {{"a//x", "a//x"}, {".//x", ".//x"}}},
      {"data/", {"..//x", "..///x", "../..//x", "../../..//x"}, {{"../x", "x"}, {"a//x", "data/a//x"}}},
      {"data", {"..//x", "..///x"}, {}},
      {"resource/set/", {"../..//x", "../..///etc/passwd", "../../..//x"}, {{"..//x", "resource//x"}}},
      {user + "profiles/", {"../..//x", "../../..//x", "..///../x"}, {{"../x", user + "x"}}},
  };
  for (const eCase& c : cases) {
    eCurrentFolder reading(c.folder);
    for (const std::string& name : c.refused) {
      SCOPED_TRACE("'" + c.folder + "' + '" + name + "'");
      std::string path;
      // TryToFileName reports a refusal by returning false, where GetRepositoryKey raises an
      // error, so the two need different checks.
      EXPECT_FALSE(eResourceName(name).TryToFileName(path)) << path;
      EXPECT_THAT(RaisedMessage([&] { (void)eResourceName(name).GetRepositoryKey(); }),
                  HasSubstr("Resource name leaves its root folder"));
    }
    for (const auto& [name, disk] : c.accepted) {
      SCOPED_TRACE("'" + c.folder + "' + '" + name + "'");
      EXPECT_EQ(eResourceName(name).ToFileName(), disk);
    }
  }
  using namespace std::string_literals;
  // The s suffix keeps the bytes behind the NUL; as plain literals these texts would be cut at the
  // NUL before the name saw them.
  for (const std::string& name : {"x\0/../../y"s, "/a\0b"s, "//a\0b"s, "@a\0b"s, "a\0b"s}) {
    SCOPED_TRACE(name.size());
    std::string path;
    EXPECT_FALSE(eResourceName(name).TryToFileName(path));
    EXPECT_THAT(RaisedMessage([&] { (void)eResourceName(name).GetRepositoryKey(); }),
                HasSubstr("Resource name leaves its root folder"));
  }
}

TEST(ResourceName, MaskMatchingWithStars) {
  struct eCase {
    const char* mask;
    const char* name;
    bool match;
  };
  // A mask has to cover the whole name, and a star may stand for nothing. In "a*bc*d" against
  // "abxbcd" the first 'b' is not followed by 'c', so matching has to try again from the later
  // "bc". "ab*b" fails on "ab" because the single 'b' cannot serve twice.
  const eCase cases[] = {
      {"*.set", "a.set", true}, {"*.set", "a.sets", false}, {"a*b*c", "aXbYc", true},
      {"*", "", true},          {"ab", "abc", false},       {"ab", "ab", true},
      {"", "", true},           {"a*", "a", true},          {"*a", "", false},
      {"ab*b", "ab", false},    {"a*b", "ab", true},        {"**x", "yx", true},
      {"*b*", "abc", true},     {"a*c", "abcbc", true},     {"a*bc*d", "abxbcd", true},
      {"a*b*c", "acb", false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " ~ " + c.name);
    EXPECT_EQ(eResourceName(c.name).MatchMask(c.mask), c.match);
  }
}

TEST(ResourceName, FilterIncludesAndExcludes) {
  struct eCase {
    const char* filter;
    const char* name;
    bool match;
  };
  // Masks before the '|' include, those behind it exclude, and ';' separates them. "test.set"
  // matches "*.set" but is dropped by "test*". An empty include list matches nothing, and an empty
  // exclude list drops nothing.
  const eCase cases[] = {
      {"*.set;*.def|test*", "a.def", true},
      {"*.set;*.def|test*", "a.set", true},
      {"*.set;*.def|test*", "test.set", false},
      {"*.set;*.def|test*", "a.txt", false},
      {"|*", "a.set", false},
      {"", "a.set", false},
      {"*.SET", "a.set", true},  // masks compare in lower case
      {"*.set|", "a.set", true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " ~ " + c.name);
    EXPECT_EQ(eResourceName(c.name).MatchFilter(c.filter), c.match);
  }
}

TEST(ResourceName, TrimRootRemovesTheRootOrWarns) {
  eResourceName name("resource/set/a.set");
  name.TrimRoot("resource/");
  EXPECT_EQ(name.str(), "set/a.set");
  CoreTests::eWarnings log;
  // A root the name does not begin with leaves the name unchanged and logs a warning.
  name.TrimRoot("maps/");
  EXPECT_EQ(name.str(), "set/a.set");
  // Stops the test here if nothing was logged, since back() on an empty list is undefined.
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_THAT(log.Lines().back(), HasSubstr("Cannot trim root \"maps/\" from path \"set/a.set\""));
}

TEST(ResourceName, ValidCharactersAndFixedNames) {
  // Taking the characters as unsigned char keeps 0xE4 at 228; as a signed char it would be
  // negative.
  for (unsigned char c : std::string("az09[](){}@$%^-+._ !\xE4")) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_TRUE(eResourceName::IsValidChar(c));
  }
  // Both slashes are refused, so the check suits a single path component and not a whole path.
  for (unsigned char c : std::string("/\\:*?\"<>|#\t")) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_FALSE(eResourceName::IsValidChar(c));
  }
  EXPECT_STREQ(eResourceName::GetResourceRoot(), "resource/");
  EXPECT_STREQ(eResourceName::GetResourcePack(), "resource.pak");
  EXPECT_EQ(eResourceName::NoOrigin().str(), "no origin");
}

// The expected bytes are a length and then the text without a terminator: "/set/a.set" has ten
// characters, hence 0x0A in front. The name is written in its normalised form.
TEST(ResourceName, IsWrittenToAStreamAsAString) {
  IO::eMemoryStream stream(16, 0);
  stream << eResourceName("/Set/A.set");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength())),
            "\x0A/set/a.set");
}

TEST(UserRoot, IsThePlatformUserFolderAndExistsOnDisk) {
  // Has to come before the first GetUserRoot call, which creates the folder, and before the
  // removal below, which deletes the whole tree.
  if (!std::getenv("KESTRAND_DOCUMENTS_DIR")) GTEST_SKIP() << "runs only with a test documents folder";
  const std::string root = eResourceName::GetUserRoot();
  EXPECT_EQ(root, Platform::GetUserFolder());
  // An empty root ends the test here, before back() is called on it and before it is handed to
  // RemoveTree.
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.back(), '/');
  EXPECT_TRUE(Platform::DirectoryExists(root));
  // Asked again after the folder went away, it is made again.
  TestSupport::RemoveTree(root);
  // The path alone would not show that the folder was made again, so its presence on disk is
  // checked separately.
  EXPECT_EQ(eResourceName::GetUserRoot(), root);
  EXPECT_TRUE(Platform::DirectoryExists(root));
}

}  // namespace
