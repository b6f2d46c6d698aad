/*
 * Checks how a command line becomes keys below "cmdline", which tokens are warned about, and how
 * the viewer switch picks a start resource and a working folder. Parser tests pass a line directly
 * or set the process command line, then compare a text dump of the key tree. Viewer tests follow a
 * fixed order: set the process command line, call CheckViewerMode, then PrepareViewerPaths, which
 * works on what the check found. Log checks count lines in the fixture's log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/key_tree.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"
#include "platform/process.h"
#include "startup/command_line.h"
#include "startup/tests/startup_test_support.h"

namespace {

using StartupTests::CountOf;

// The subtree "cmdline" as "name=value" entries, children as "name/child=value".
std::string DumpCommandLine() {
  // Needs a "cmdline" node, as after a parse, since the pointer is not checked. Only two levels
  // are written, which is as deep as the parser's numbered values go.
  std::string dump;
  const eRegistry::eNode* root = eRegistry::eKey("cmdline").GetNode();
  for (const auto& option : root->children) {
    if (!dump.empty()) dump += '|';
    dump += option->name + "=" + option->value;
    for (const auto& child : option->children) dump += "|" + option->name + "/" + child->name + "=" + child->value;
  }
  return dump;
}

class CommandLine : public StartupTests::eGameFolderTest {};

TEST_F(CommandLine, TokensBecomeKeysBelowCmdline) {
  struct eCase {
    const char* line;
    const char* keys;
    std::vector<const char*> warnings;  // tokens warned about, in order
  };
  // The first value after a switch becomes its value and later ones become children numbered from
  // 0: "-b x y z" gives b=x, b/0=y, b/1=z. Values before the first switch belong to nothing and
  // are warned about.
  const eCase cases[] = {
      {"", "", {}},
      {"kestrand", "", {}},
      {"kestrand -a -b x y z", "a=|b=x|b/0=y|b/1=z", {}},
      {"kestrand x -a", "a=", {"x"}},
      // A quoted program path with blanks goes whole, and the blanks after it.
      {"\"/opt/my games/kestrand\"   -edit map", "edit=map", {}},
      // Without the closing quote nothing is taken off.
      {"\"/opt/my games/kestrand -a", "a=", {"\"/opt/my", "games/kestrand"}},
      // A repeated option starts over with an empty value; its children stay.
      {"kestrand -a 1 2 -a", "a=|a/0=2", {}},
      {"kestrand -a 1 2 -a 3", "a=3|a/0=2", {}},
      // Names compare without regard to case.
      {"kestrand -Level x -level y", "Level=y", {}},
      {"kestrand\t-a\tb", "a=b", {}},
      // Quotes are no grouping: they stay in the tokens.
      {"kestrand -level \"a b\"", "level=\"a|level/0=b\"", {}},
      // A switch that would name no key, or a nested one, is refused with
      // its values.
      {"kestrand - x -a/b y -c", "c=", {"-", "x", "-a/b", "y"}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The log grows over all cases, so only the text added after this point is counted. The key
    // tree is shared too: the fourth case expects no trace of the third's "b", so each parse must
    // start the subtree afresh.
    const std::string before = log_.Content();
    Core::ParseCommandLine(c.line);
    EXPECT_EQ(DumpCommandLine(), c.keys);
    EXPECT_EQ(eRegistry::eKey("cmdline").GetNode()->value, Core::GetModulePath());
    const std::string added = log_.Content().substr(before.size());
    int expected = 0;
    // The closing quote in the pattern keeps "-" from matching "-a/b". Tokens within one case must
    // differ, or the count of 1 would fail.
    for (const char* token : c.warnings) {
      const std::string warning = std::string("Wrong command line parameter \"") + token + "\"";
      EXPECT_EQ(CountOf(added, warning), 1) << warning;
      ++expected;
    }
    // The total catches warnings about tokens the case does not list.
    EXPECT_EQ(CountOf(added, "Wrong command line parameter"), expected);
  }
}

// The line is read twice, by CheckViewerMode and by the parse after the clear. The keys must come
// back, but the warning must not.
TEST_F(CommandLine, AWrongTokenIsWarnedAboutOnceHoweverOftenTheKeysAreRebuilt) {
  Platform::SetCommandLine("kestrand stray -edit");
  EXPECT_FALSE(Core::CheckViewerMode());
  eRegistry::GetRoot().Clear();  // as every rebuild of the key tree does
  Core::ParseCommandLine();
  EXPECT_TRUE(eRegistry::eKey("cmdline/edit").Exists());
  EXPECT_EQ(CountOf(log_.Content(), "Wrong command line parameter \"stray\""), 1);
}

TEST_F(CommandLine, TheProgramPathIsLowerCaseWithSlashes) {
  const std::string path = Core::GetModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path, Platform::ToLowerCopy(Platform::GetModulePath()));
  EXPECT_EQ(path.find('\\'), std::string::npos);
}

// The second call must see the new line, so the answer may not be kept from the first.
TEST_F(CommandLine, TheViewerSwitchIsFoundFromTheProcessCommandLine) {
  Platform::SetCommandLine("kestrand -edit");
  EXPECT_FALSE(Core::CheckViewerMode());
  Platform::SetCommandLine("kestrand -view");
  EXPECT_TRUE(Core::CheckViewerMode());
}

// The last part is a round trip: the quotes added around the program name let the parser take it
// off whole, so "games/kestrand" does not turn up as a stray token.
TEST_F(CommandLine, TheBuiltCommandLineQuotesOnlyAProgramNameWithBlanks) {
  const char* plain[] = {"/usr/bin/kestrand", "-a", "b"};
  EXPECT_EQ(Platform::BuildCommandLine(3, plain), "/usr/bin/kestrand -a b");
  const char* blanks[] = {"/opt/my games/kestrand", "-view", "x.ply"};
  const std::string line = Platform::BuildCommandLine(3, blanks);
  EXPECT_EQ(line, "\"/opt/my games/kestrand\" -view x.ply");
  Core::ParseCommandLine(line);
  EXPECT_EQ(DumpCommandLine(), "view=x.ply");
}

// --- The viewer's paths -----------------------------------------------------------

TEST_F(CommandLine, AViewerNameWithAFolderIsTheStartResourceAsItIs) {
  Platform::SetCommandLine("kestrand -view Models\\Tank.PLY");
  ASSERT_TRUE(Core::CheckViewerMode());
  Core::PrepareViewerPaths();
  EXPECT_EQ(Core::GetViewerStartResource(), "models/tank.ply");
  EXPECT_EQ(Core::GetStartDirectory(), "");
  EXPECT_EQ(Platform::GetCurrentDirectory(), folder_.Path());
}

// The game folder is the one above "Resource", found in any case. The bare name gains the path
// from there to the current folder, in lower case, and the working folder moves up to "Game".
TEST_F(CommandLine, ABareViewerNameInsideAGameTreeWorksFromTheGameFolder) {
  const std::string models = folder_.Path() + "/Game/Resource/Models";
  ASSERT_TRUE(Platform::MakeDirectories(models));
  ASSERT_TRUE(Platform::SetCurrentDirectory(models));
  Platform::SetCommandLine("kestrand -view Tank.ply");
  ASSERT_TRUE(Core::CheckViewerMode());
  Core::PrepareViewerPaths();
  EXPECT_EQ(Core::GetViewerStartResource(), "resource/models/tank.ply");
  EXPECT_EQ(Core::GetStartDirectory(), models);
  // The game folder keeps its case: the file system's names are exact.
  EXPECT_EQ(Platform::GetCurrentDirectory(), folder_.Path() + "/Game");
  Core::RestoreStartDirectory();
  EXPECT_EQ(Platform::GetCurrentDirectory(), models);
}

TEST_F(CommandLine, AViewerFileThatIsNotThereIsWarnedAbout) {
  folder_.Write("Models/Tank.PLY", "");
  struct eCase {
    const char* line;
    const char* warning;  // null: none
  } const cases[] = {
      {"kestrand -view Models\\Tank.PLY", nullptr},
      {"kestrand -view nothere.xyz", "The file to view does not exist: \"nothere.xyz\""},
      {"kestrand -view", "The switch -view names no file to view"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string before = log_.Content();
    Platform::SetCommandLine(c.line);
    ASSERT_TRUE(Core::CheckViewerMode());
    Core::PrepareViewerPaths();
    const std::string added = log_.Content().substr(before.size());
    if (c.warning) {
      EXPECT_EQ(CountOf(added, c.warning), 1) << added;
    } else {
      // An existing file must add nothing at all to the log, even though its name is written in
      // mixed case with a backslash.
      EXPECT_EQ(added, "");
    }
  }
}

TEST_F(CommandLine, ABareViewerNameOutsideAGameTreeChangesNothing) {
  Platform::SetCommandLine("kestrand -view tank.ply");
  ASSERT_TRUE(Core::CheckViewerMode());
  Core::PrepareViewerPaths();
  EXPECT_EQ(Core::GetViewerStartResource(), "");
  EXPECT_EQ(Core::GetStartDirectory(), "");
  // With no start directory recorded, restoring must leave the current folder alone.
  Core::RestoreStartDirectory();
  EXPECT_EQ(Platform::GetCurrentDirectory(), folder_.Path());
}

}  // namespace
