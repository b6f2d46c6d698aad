/*
 * Table-driven checks of how a typed file name becomes an accepted one: it first takes an
 * extension from a space-separated list, then must stay under the root. AcceptTypedName joins both
 * steps and edits the name in place, even when it ends up refusing it.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/browser/file_names.h"

namespace FileNamesTests {

using SceneEditor::ApplyExtension;
using SceneEditor::IsNameUnderRoot;

TEST(FileNames, ATypedNameTakesTheFirstExtensionUnlessItHasAnAllowedOne) {
  struct eCase {
    const char* typed;
    const char* exts;
    const char* result;
  };
  // An extension must match whole and in the last path part: "x.ab" matches neither entry and
  // becomes "x.ab.a", and the dot in "d.b/x" belongs to the directory.
  const eCase cases[] = {
      {"x", ".a .b", "x.a"},        {"x.b", ".a .b", "x.b"},   {"x.a", ".a .b", "x.a"},
      {"x.c", ".a .b", "x.c.a"},    {"x", "", "x"},            {"x.c", "", "x.c"},
      {"d.b/x", ".a .b", "d.b/x.a"}, {"x.ab", ".a .b", "x.ab.a"}, {"x.", ".a .b", "x..a"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string name = c.typed;
    ApplyExtension(name, c.exts);
    EXPECT_EQ(name, c.result);
  }
}

// A typed name never leads out of the picker's root.
TEST(FileNames, NamesThatLeaveTheRootAreRefused) {
  struct eCase {
    const char* name;
    bool accepted;
  };
  const eCase cases[] = {
      {"x", true},          {"a/b/x.map", true},  {"a/..x", true},     {"x..y", true},
      {"", false},          {"../x", false},      {"/x", false},       {"\\x", false},
      {"c:x", false},       {"a/../../x", false}, {"a/../x", false},   {"a\\..\\..\\x", false},
      {"..", false},        {"a/..", false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNameUnderRoot(c.name), c.accepted);
  }
  // The explicit length keeps the zero byte in the string; built from the bare literal it would
  // end at "a".
  EXPECT_FALSE(IsNameUnderRoot(std::string("a\0b", 3)));
}

// An extension list that is no plain extension cannot carry a name out.
TEST(FileNames, ANameIsCheckedAgainAfterItTookItsExtension) {
  struct eCase {
    const char* typed;
    std::string exts;
    bool accepted;
    const char* result;
  };
  const eCase cases[] = {
      {"x", ".map", true, "x.map"},
      {"../x", ".map", false, "../x"},
      {"x", "/../../y", false, "x/../../y"},
      {".p_map", std::string(".\0m", 3), false, nullptr},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string name = c.typed;
    EXPECT_EQ(SceneEditor::AcceptTypedName(name, c.exts), c.accepted);
    // A null result marks a row where just the verdict counts.
    if (c.result) {
      EXPECT_EQ(name, c.result);
    }
  }
}

}  // namespace FileNamesTests
